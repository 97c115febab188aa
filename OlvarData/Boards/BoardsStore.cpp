#include "OlvarData/Boards/BoardsStore.h"

#include "OlvarData/ObservableField.h"

#include "OlvarData/Backend/OlvarSupabase.h"
#include "OlvarData/Cache/JSONDiskCache.h"
#include "OlvarData/PendingOps/PendingOps.h"
#include "OlvarData/Realtime/RowChangeFeed.h"
#include "OlvarData/Rows/LenientList.h"

#include "Platform/BackendClient/BackendClient.h"

#include <QLoggingCategory>
#include <QSettings>

namespace {

Q_LOGGING_CATEGORY(lcBoards, "com.olvar.planner.boards")

const QString boardsTable = QStringLiteral("planner_boards");
const QString cardsTable = QStringLiteral("planner_cards");

QString cardsCacheKey(const QString &boardID)
{
    return QStringLiteral("cards_") + boardID;
}

} // namespace

BoardsStore::BoardsStore(std::shared_ptr<OlvarSupabase> supabase, QString userID, std::optional<QString> organizationID,
                         QObject *parent)
    : QObject(parent)
    , m_supabase(std::move(supabase))
    , m_userID(std::move(userID))
    , m_organizationID(std::move(organizationID))
    , m_channelToken(RowChangeFeed::makeChannelToken())
{
    if (auto cached = JSONDiskCache::load<PlannerBoard>(boardsCacheKey())) {
        m_boards = *cached;
    } else if (auto personal = JSONDiskCache::load<PlannerBoard>(QStringLiteral("boards_") + m_userID)) {
        // A workspace seen for the first time starts from the boards of the personal cache that
        // belong to it.
        for (const PlannerBoard &board : *personal) {
            if (!m_organizationID || board.organizationId == m_organizationID
                || (!board.organizationId && board.userId == m_userID))
                m_boards.append(board);
        }
    }

    const QString remembered = QSettings().value(activeBoardDefaultsKey()).toString();
    const bool rememberedListed
        = std::any_of(m_boards.cbegin(), m_boards.cend(), [&](const PlannerBoard &b) { return b.id == remembered; });
    if (!remembered.isEmpty() && (m_boards.isEmpty() || rememberedListed))
        m_activeBoardID = remembered;
    else if (!m_boards.isEmpty())
        m_activeBoardID = m_boards.first().id;

    if (m_activeBoardID)
        m_cards = cachedCards(*m_activeBoardID);
}

BoardsStore::~BoardsStore() = default;

QString BoardsStore::boardsCacheKey() const
{
    QString key = QStringLiteral("boards_") + m_userID;
    if (m_organizationID)
        key += QLatin1Char('_') + *m_organizationID;
    return key;
}

QString BoardsStore::activeBoardDefaultsKey() const
{
    QString key = QStringLiteral("olvar.activeBoard.") + m_userID;
    if (m_organizationID)
        key += QLatin1Char('.') + *m_organizationID;
    return key;
}

QList<PlannerCard> BoardsStore::cachedCards(const QString &boardID) const
{
    QList<PlannerCard> cards;
    for (const PlannerCard &card :
         JSONDiskCache::load<PlannerCard>(cardsCacheKey(boardID)).value_or(QList<PlannerCard>())) {
        if (!PendingOps::isTempID(card.id))
            cards.append(card.decodingHTMLEntities());
    }
    cards.append(PendingOps::shared().pendingCards(boardID));
    return cards;
}

void BoardsStore::setRealtimeStarted(bool started)
{
    if (assignIfChanged(m_realtimeStarted, started))
        emit realtimeStartedChanged();
}

void BoardsStore::setBoards(QList<PlannerBoard> boards)
{
    if (assignIfChanged(m_boards, std::move(boards)))
        emit boardsChanged();
}

void BoardsStore::setActiveBoardID(std::optional<QString> id)
{
    if (assignIfChanged(m_activeBoardID, std::move(id)))
        emit activeBoardIDChanged();
}

void BoardsStore::setCards(QList<PlannerCard> cards)
{
    if (assignIfChanged(m_cards, std::move(cards)))
        emit cardsChanged();
}

void BoardsStore::setLastError(std::optional<QString> error)
{
    if (assignIfChanged(m_lastError, std::move(error)))
        emit lastErrorChanged();
}

void BoardsStore::persistActiveBoard()
{
    QSettings settings;
    if (m_activeBoardID)
        settings.setValue(activeBoardDefaultsKey(), *m_activeBoardID);
    else
        settings.remove(activeBoardDefaultsKey());
}

QCoro::Task<void> BoardsStore::listBoards()
{
    QPointer<BoardsStore> self(this);
    QList<PlannerBoard> answer;
    try {
        PostgrestQuery query = m_supabase->client()->from(boardsTable).select();
        if (m_organizationID)
            query.anyOf({QueryCondition::eq(QStringLiteral("organization_id"), *m_organizationID),
                         QueryCondition::allOf({QueryCondition::is(QStringLiteral("organization_id"), IsValue::Null),
                                                QueryCondition::eq(QStringLiteral("user_id"), m_userID)})});
        query.order(QStringLiteral("created_at"), SortDirection::Ascending, NullsOrder::Last);
        const RestResponse response = co_await query.execute();
        answer = LenientList::decode<PlannerBoard>(response.json());
    } catch (const std::exception &e) {
        if (!self)
            co_return;
        qCCritical(lcBoards, "listBoards FAILED: %s", e.what());
        self->setLastError(QStringLiteral("Couldn't load boards."));
        co_return;
    }
    if (!self)
        co_return;

    if (answer.isEmpty() && !m_boards.isEmpty() && !m_supabase->hasFreshSession()) {
        qCCritical(lcBoards, "listBoards empty w/o valid session — keeping %lld cached board(s)",
                   qlonglong(m_boards.size()));
    } else {
        setBoards(answer);
        JSONDiskCache::save(m_boards, boardsCacheKey());
        qCInfo(lcBoards, "listBoards ok: %lld board(s) for user=%s", qlonglong(m_boards.size()), qPrintable(m_userID));
    }

    const auto listed = [this](const std::optional<QString> &id) {
        return id
            && std::any_of(m_boards.cbegin(), m_boards.cend(), [&](const PlannerBoard &b) { return b.id == *id; });
    };
    if (!listed(m_activeBoardID)) {
        const QString remembered = QSettings().value(activeBoardDefaultsKey()).toString();
        std::optional<QString> next;
        if (listed(remembered))
            next = remembered;
        else if (!m_boards.isEmpty())
            next = m_boards.first().id;
        setActiveBoardID(next);
        if (next || m_supabase->hasFreshSession())
            persistActiveBoard();
    }

    co_await loadCards();
    if (!self)
        co_return;
    subscribeCards();
    subscribeActiveBoard();
    subscribeBoards();
    setLastError(std::nullopt);
    m_lastLoadedAt = QDateTime::currentDateTimeUtc();
    emit lastLoadedAtChanged();
}

QCoro::Task<void> BoardsStore::loadCards()
{
    QPointer<BoardsStore> self(this);
    if (!m_activeBoardID) {
        setCards({});
        co_return;
    }
    const QString boardID = *m_activeBoardID;
    QList<PlannerCard> answer;
    try {
        const RestResponse response = co_await m_supabase->client()
                                          ->from(cardsTable)
                                          .select()
                                          .eq(QStringLiteral("board_id"), boardID)
                                          .order(QStringLiteral("position"))
                                          .execute();
        answer = LenientList::decode<PlannerCard>(response.json());
    } catch (const std::exception &e) {
        if (!self)
            co_return;
        qCCritical(lcBoards, "loadCards FAILED err=%s", e.what());
        self->setLastError(QStringLiteral("Couldn't load cards."));
        co_return;
    }
    if (!self || m_activeBoardID != boardID)
        co_return;
    if (answer.isEmpty() && !m_cards.isEmpty() && !m_supabase->hasFreshSession()) {
        qCCritical(lcBoards, "listCards empty w/o valid session — keeping %lld cached card(s)",
                   qlonglong(m_cards.size()));
        co_return;
    }
    JSONDiskCache::save(answer, cardsCacheKey(boardID));
    QList<PlannerCard> cards;
    for (const PlannerCard &card : answer)
        cards.append(card.decodingHTMLEntities());
    cards.append(PendingOps::shared().pendingCards(boardID));
    setCards(std::move(cards));
}

RowChangeFeed *BoardsStore::makeFeed(const QString &name, const QString &table, const QString &filter,
                                     bool reloadsCards)
{
    QPointer<BoardsStore> self(this);
    auto reload = [self, reloadsCards]() -> QCoro::Task<void> {
        if (!self)
            co_return;
        if (reloadsCards)
            co_await self->loadCards();
        else
            co_await self->listBoards();
    };
    auto *feed = new RowChangeFeed(m_supabase->client(), name, table, filter, reload, this);
    feed->start();
    return feed;
}

void BoardsStore::subscribeBoards()
{
    if (!m_realtimeStarted || m_boardsFeed)
        return;
    m_boardsFeed = makeFeed(QStringLiteral("planner_boards_") + m_userID + QLatin1Char('_') + m_channelToken,
                            boardsTable, PostgresChangeFilter::eqFilter(QStringLiteral("user_id"), m_userID), false);
    if (m_organizationID && !m_orgBoardsFeed)
        m_orgBoardsFeed = makeFeed(
            QStringLiteral("planner_boards_org_") + *m_organizationID + QLatin1Char('_') + m_channelToken, boardsTable,
            PostgresChangeFilter::eqFilter(QStringLiteral("organization_id"), *m_organizationID), false);
}

void BoardsStore::subscribeActiveBoard()
{
    if (!m_realtimeStarted || m_activeBoardChannelID == m_activeBoardID)
        return;
    delete m_activeBoardFeed;
    m_activeBoardFeed = nullptr;
    m_activeBoardChannelID = m_activeBoardID;
    if (!m_activeBoardID)
        return;
    ++m_activeBoardChannelSeq;
    m_activeBoardFeed
        = makeFeed(QStringLiteral("planner_board_active_") + *m_activeBoardID + QLatin1Char('_') + m_channelToken
                       + QLatin1Char('_') + QString::number(m_activeBoardChannelSeq),
                   boardsTable, PostgresChangeFilter::eqFilter(QStringLiteral("id"), *m_activeBoardID), false);
}

void BoardsStore::subscribeCards()
{
    if (!m_realtimeStarted || m_cardsChannelBoardID == m_activeBoardID)
        return;
    delete m_cardsFeed;
    m_cardsFeed = nullptr;
    m_cardsChannelBoardID = m_activeBoardID;
    if (!m_activeBoardID)
        return;
    ++m_cardsChannelSeq;
    m_cardsFeed
        = makeFeed(QStringLiteral("planner_cards_board_") + *m_activeBoardID + QLatin1Char('_') + m_channelToken
                       + QLatin1Char('_') + QString::number(m_cardsChannelSeq),
                   cardsTable, PostgresChangeFilter::eqFilter(QStringLiteral("board_id"), *m_activeBoardID), true);
}

void BoardsStore::stopRealtime()
{
    for (RowChangeFeed **feed : {&m_boardsFeed, &m_orgBoardsFeed, &m_activeBoardFeed, &m_cardsFeed}) {
        delete *feed;
        *feed = nullptr;
    }
    m_activeBoardChannelID.reset();
    m_cardsChannelBoardID.reset();
    setRealtimeStarted(false);
}
