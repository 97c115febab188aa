#include "OlvarData/Boards/BoardsStore.h"
#include "OlvarData/Rows/PlannerTables.h"

#include "OlvarData/ObservableField.h"

#include "OlvarCore/Rules/BoardColumnRules.h"
#include "OlvarCore/Settings/ChangedSetting.h"
#include "OlvarData/Backend/OlvarSupabase.h"
#include "OlvarData/Boards/BoardsLogging.h"
#include "OlvarData/Boards/BoardsRepository.h"
#include "OlvarData/Cache/JSONDiskCache.h"
#include "OlvarData/PendingOps/OfflineIdentity.h"
#include "OlvarData/PendingOps/PendingOps.h"
#include "OlvarData/Realtime/RowChangeFeed.h"
#include "OlvarData/Rows/LenientList.h"

#include "Platform/BackendClient/BackendClient.h"

#include <QCoro/QCoroFuture>
#include <QSettings>
#include <QTimer>
#include <QtConcurrentRun>

using namespace PlannerTables;

namespace {

// About 1,200 cards: a bigger cache holds the window's first frames up, so it is decoded on a
// worker thread.
constexpr qint64 cacheDecodedAtOnceBytes = 1 << 20;

// The cards the cache holds for the board, without the queued creates it may have caught. Reads
// nothing but the file: safe on any thread.
QList<PlannerCard> decodedCachedCards(const QString &key)
{
    QList<PlannerCard> cards = JSONDiskCache::load<PlannerCard>(key).value_or(QList<PlannerCard>());
    cards.removeIf([](const PlannerCard &card) { return PendingOps::isTempID(card.id); });
    for (PlannerCard &card : cards)
        card = card.decodingHTMLEntities();
    return cards;
}

// A big board's cache as the worker leaves it: the cards, and the same cards in their columns.
struct CachedBoard
{
    QList<PlannerCard> cards;
    QHash<CardStatus, QList<PlannerCard>> groups;
};

} // namespace

QString BoardsStore::cardsCacheKey(const QString &boardID)
{
    return QStringLiteral("cards_") + boardID;
}

BoardsRepository BoardsStore::repository() const
{
    return BoardsRepository(m_supabase->client());
}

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
        m_cards = firstCards(*m_activeBoardID);
    connect(&OfflineIdentity::shared(), &OfflineIdentity::created, this, &BoardsStore::adoptCreated);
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
    QList<PlannerCard> cards = decodedCachedCards(cardsCacheKey(boardID));
    cards.append(PendingOps::shared().pendingCards(boardID));
    return cards;
}

QList<PlannerCard> BoardsStore::firstCards(const QString &boardID)
{
    // Whatever cache read is still on its way is for a list this one replaces.
    ++m_cacheReadTicket;
    if (JSONDiskCache::byteSize(cardsCacheKey(boardID)) <= cacheDecodedAtOnceBytes)
        return cachedCards(boardID);
    readCachedCards(boardID, m_cacheReadTicket);
    return PendingOps::shared().pendingCards(boardID);
}

QCoro::Task<void> BoardsStore::readCachedCards(QString boardID, quint64 ticket)
{
    QPointer<BoardsStore> self(this);
    const QString key = cardsCacheKey(boardID);
    // The columns are sorted out on the worker too: for thousands of cards that is most of a
    // frame, and the store usually has no card of its own yet to merge them with.
    QFuture<CachedBoard> reading = QtConcurrent::run([key] {
        QList<PlannerCard> cards = decodedCachedCards(key);
        QHash<CardStatus, QList<PlannerCard>> groups = BoardColumnRules::grouped(cards);
        return CachedBoard{std::move(cards), std::move(groups)};
    });
    CachedBoard read = co_await reading;
    // The server's list, or another board's, came first: the cache is older than what shows.
    if (!self || m_cacheReadTicket != ticket || m_activeBoardID != boardID)
        co_return;
    if (m_cards.isEmpty()) {
        setCards(std::move(read.cards), std::move(read.groups));
        co_return;
    }
    QList<PlannerCard> cards = std::move(read.cards);
    // A card that reached the store meanwhile (queued here, made here, heard from the server)
    // stays as the store has it.
    QSet<QString> present;
    for (const PlannerCard &card : std::as_const(m_cards))
        present.insert(card.id);
    cards.removeIf([&](const PlannerCard &card) { return present.contains(card.id); });
    cards.append(m_cards);
    setCards(std::move(cards));
}

bool BoardsStore::boardIsListed(const std::optional<QString> &id) const
{
    return id && std::any_of(m_boards.cbegin(), m_boards.cend(), [&](const PlannerBoard &b) { return b.id == *id; });
}

void BoardsStore::saveBoardsCache() const
{
    JSONDiskCache::save(m_boards, boardsCacheKey());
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

void BoardsStore::setCards(QList<PlannerCard> cards, std::optional<QHash<CardStatus, QList<PlannerCard>>> groups)
{
    // The grouping cache follows every assignment, even of an equal list.
    ++m_cardsRevision;
    if (groups)
        m_groupedCache = GroupedCards{m_cardsRevision, std::move(*groups)};
    if (assignIfChanged(m_cards, std::move(cards)))
        emit cardsChanged();
}

bool BoardsStore::changeCard(const QString &cardID, const std::function<void(PlannerCard &)> &change)
{
    const auto at
        = std::find_if(m_cards.cbegin(), m_cards.cend(), [&](const PlannerCard &card) { return card.id == cardID; });
    if (at == m_cards.cend())
        return false;
    QList<PlannerCard> cards = m_cards;
    change(cards[at - m_cards.cbegin()]);
    setCards(std::move(cards));
    return true;
}

void BoardsStore::setLastError(std::optional<QString> error)
{
    if (assignIfChanged(m_lastError, std::move(error)))
        emit lastErrorChanged();
}

void BoardsStore::setPendingSelfEchoes(int count)
{
    if (assignIfChanged(m_pendingSelfEchoes, std::max(0, count)))
        emit pendingSelfEchoesChanged();
}

void BoardsStore::setScriptLockNotices(ScriptLockNotices notices)
{
    if (assignIfChanged(m_scriptLockNotices, std::move(notices)))
        emit scriptLockNoticesChanged();
}

void BoardsStore::setLastLoadedAt(QDateTime at)
{
    if (assignIfChanged(m_lastLoadedAt, std::move(at)))
        emit lastLoadedAtChanged();
}

void BoardsStore::persistActiveBoard()
{
    // Loading the boards at start-up remembers the board it opened, mostly the one remembered.
    QSettings settings;
    if (m_activeBoardID)
        ChangedSetting::write(settings, activeBoardDefaultsKey(), *m_activeBoardID);
    else
        settings.remove(activeBoardDefaultsKey());
}

QCoro::Task<void> BoardsStore::listBoards()
{
    co_await m_boardsLoad.join([this] { return loadBoards(); });
}

QCoro::Task<void> BoardsStore::listBoardsAfterChange()
{
    co_await m_boardsLoad.joinAfterChange([this] { return loadBoards(); });
}

QCoro::Task<void> BoardsStore::loadBoards()
{
    QPointer<BoardsStore> self(this);
    co_await RowChangeFeed::readyToRead(QList<QPointer<RowChangeFeed>>()
                                        << m_boardsFeed << m_orgBoardsFeed << m_activeBoardFeed);
    if (!self)
        co_return;
    QList<PlannerBoard> answer;
    try {
        answer = co_await repository().boards(m_userID, m_organizationID);
    } catch (const std::exception &e) {
        if (!self)
            co_return;
        qCCritical(lcBoards, "listBoards FAILED: %s", e.what());
        setLastError(QStringLiteral("Couldn't load boards."));
        co_return;
    }
    if (!self)
        co_return;

    if (answer.isEmpty() && !m_boards.isEmpty() && !m_supabase->hasFreshSession()) {
        qCCritical(lcBoards, "listBoards empty w/o valid session — keeping %lld cached board(s)",
                   qlonglong(m_boards.size()));
    } else {
        setBoards(answer);
        saveBoardsCache();
        qCInfo(lcBoards, "listBoards ok: %lld board(s) for user=%s", qlonglong(m_boards.size()), qPrintable(m_userID));
    }

    if (!boardIsListed(m_activeBoardID)) {
        const QString remembered = QSettings().value(activeBoardDefaultsKey()).toString();
        std::optional<QString> next;
        if (boardIsListed(remembered))
            next = remembered;
        else if (!m_boards.isEmpty())
            next = m_boards.first().id;
        setActiveBoardID(next);
        if (next || m_supabase->hasFreshSession())
            persistActiveBoard();
    }

    // The board's channels are in line before its cards are read, which wait for them.
    subscribeCards();
    subscribeActiveBoard();
    subscribeBoards();
    co_await loadCards();
    if (!self)
        co_return;
    setLastError(std::nullopt);
    setLastLoadedAt(QDateTime::currentDateTimeUtc());
}

QCoro::Task<void> BoardsStore::loadCards()
{
    QPointer<BoardsStore> self(this);
    if (!m_activeBoardID) {
        setCards({});
        co_return;
    }
    const QString boardID = *m_activeBoardID;
    co_await RowChangeFeed::readyToRead(m_cardsFeed);
    if (!self || m_activeBoardID != boardID)
        co_return;
    const PendingEdits<PlannerCard>::Reload reload = m_pendingEdits.reload();
    QList<PlannerCard> answer;
    try {
        answer = co_await repository().cards(boardID);
    } catch (const std::exception &e) {
        if (!self)
            co_return;
        qCCritical(lcBoards, "loadCards FAILED err=%s", e.what());
        setLastError(QStringLiteral("Couldn't load cards."));
        co_return;
    }
    if (!self || m_activeBoardID != boardID)
        co_return;
    if (answer.isEmpty() && !m_cards.isEmpty() && !m_supabase->hasFreshSession()) {
        qCCritical(lcBoards, "listCards empty w/o valid session — keeping %lld cached card(s)",
                   qlonglong(m_cards.size()));
        co_return;
    }
    // An answer that predates a delete sent from here does not bring the card back.
    answer.removeIf([this](const PlannerCard &card) { return m_removingCards.contains(card.id); });
    // A big board's cards take a good part of a frame to encode: that is done on the writer's
    // thread, from a shared copy.
    JSONDiskCache::saveEncoded(cardsCacheKey(boardID), [cards = answer]() -> std::optional<QByteArray> {
        try {
            return Json::encode(cards);
        } catch (const Json::EncodeError &) {
            return std::nullopt;
        }
    });
    // Nor does it show the old value of a field edited meanwhile.
    reload.overlay(answer);
    answer.append(PendingOps::shared().pendingCards(boardID));
    ++m_cacheReadTicket;
    setCards(std::move(answer));
    applyHeldScripts();
    startHeldScriptRetry();
}

void BoardsStore::selectBoard(const QString &boardID)
{
    if (m_activeBoardID == boardID)
        return;
    setActiveBoardID(boardID);
    persistActiveBoard();
    setCards(firstCards(boardID));
    // The load starts once the caller has returned, after the channels below are in line.
    QPointer<BoardsStore> self(this);
    QTimer::singleShot(0, this, [self]() {
        if (self)
            self->loadCards();
    });
    subscribeCards();
    subscribeActiveBoard();
}

QCoro::Task<void> BoardsStore::refreshIfStale(double maxAgeSeconds)
{
    // A load under way makes the lists fresh.
    if (!m_boardsLoad.isUnderWay() && m_lastLoadedAt.isValid()
        && m_lastLoadedAt.msecsTo(QDateTime::currentDateTimeUtc()) < maxAgeSeconds * 1000)
        co_return;
    co_await listBoards();
}

std::optional<PlannerBoard> BoardsStore::activeBoard() const
{
    if (!m_activeBoardID)
        return std::nullopt;
    for (const PlannerBoard &board : m_boards) {
        if (board.id == *m_activeBoardID)
            return board;
    }
    return std::nullopt;
}

QList<CardStatus> BoardsStore::activeStatuses() const
{
    return BoardColumnRules::activeStatuses(activeBoard());
}

QList<PlannerCard> BoardsStore::cardsWithStatus(const CardStatus &status)
{
    if (!m_groupedCache || m_groupedCache->revision != m_cardsRevision)
        m_groupedCache = GroupedCards{m_cardsRevision, BoardColumnRules::grouped(m_cards)};
    return m_groupedCache->groups.value(status);
}

QList<PlannerCard> BoardsStore::otherCards() const
{
    return BoardColumnRules::otherCards(m_cards, activeStatuses());
}

qsizetype BoardsStore::unarchivedCardCount() const
{
    return BoardColumnRules::unarchivedCount(m_cards);
}

void BoardsStore::replaceLoadedScript(const QString &cardID, const QString &html)
{
    const auto at
        = std::find_if(m_cards.cbegin(), m_cards.cend(), [&](const PlannerCard &card) { return card.id == cardID; });
    if (at == m_cards.cend() || at->script == html)
        return;
    changeCard(cardID, [&](PlannerCard &card) { card.script = html; });
}

// Realtime.

bool BoardsStore::absorbSelfEcho()
{
    if (m_pendingSelfEchoes < 1)
        return false;
    setPendingSelfEchoes(m_pendingSelfEchoes - 1);
    return true;
}

RowChangeFeed *BoardsStore::makeFeed(const QString &name, const QString &table, const QString &filter, bool boardRows,
                                     std::optional<bool> listReadBefore)
{
    QPointer<BoardsStore> self(this);
    auto reload = [self, boardRows]() -> QCoro::Task<void> {
        if (!self)
            co_return;
        if (boardRows)
            co_await self->listBoardsAfterChange();
        else
            co_await self->loadCards();
    };
    auto *feed = new RowChangeFeed(m_supabase->client(), name, table, filter, reload, this);
    if (boardRows)
        feed->setAbsorb([self]() { return self && self->absorbSelfEcho(); });
    if (listReadBefore)
        feed->start(*listReadBefore);
    else
        feed->start();
    return feed;
}

void BoardsStore::startRealtime()
{
    if (m_realtimeStarted)
        return;
    setRealtimeStarted(true);
    subscribeBoards();
    subscribeActiveBoard();
    subscribeCards();
}

void BoardsStore::subscribeBoards()
{
    if (!m_realtimeStarted || m_boardsFeed)
        return;
    const bool listRead = m_lastLoadedAt.isValid() || m_boardsLoad.isUnderWay();
    m_boardsFeed
        = makeFeed(QStringLiteral("planner_boards_") + m_userID + QLatin1Char('_') + m_channelToken, boardsTable,
                   PostgresChangeFilter::eqFilter(QStringLiteral("user_id"), m_userID), true, listRead);
    if (m_organizationID && !m_orgBoardsFeed)
        m_orgBoardsFeed = makeFeed(
            QStringLiteral("planner_boards_org_") + *m_organizationID + QLatin1Char('_') + m_channelToken, boardsTable,
            PostgresChangeFilter::eqFilter(QStringLiteral("organization_id"), *m_organizationID), true, listRead);
}

void BoardsStore::subscribeActiveBoard()
{
    if (!m_realtimeStarted || m_activeBoardChannelID == m_activeBoardID)
        return;
    // The replaced feed removes its channel from the client as it goes.
    delete m_activeBoardFeed;
    m_activeBoardFeed = nullptr;
    m_activeBoardChannelID = m_activeBoardID;
    if (!m_activeBoardID)
        return;
    ++m_activeBoardChannelSeq;
    // Made once the list has chosen the board, after reading it: its join does not read the list
    // again, whose own feeds hear the board's row as well.
    m_activeBoardFeed = makeFeed(QStringLiteral("planner_board_active_") + *m_activeBoardID + QLatin1Char('_')
                                     + m_channelToken + QLatin1Char('_') + QString::number(m_activeBoardChannelSeq),
                                 boardsTable, PostgresChangeFilter::eqFilter(QStringLiteral("id"), *m_activeBoardID),
                                 true, std::nullopt);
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
    // A load of the lists reads the cards after this; started after one, the join reads them again.
    m_cardsFeed = makeFeed(QStringLiteral("planner_cards_board_") + *m_activeBoardID + QLatin1Char('_')
                               + m_channelToken + QLatin1Char('_') + QString::number(m_cardsChannelSeq),
                           cardsTable, PostgresChangeFilter::eqFilter(QStringLiteral("board_id"), *m_activeBoardID),
                           false, m_lastLoadedAt.isValid() && !m_boardsLoad.isUnderWay());
}

bool BoardsStore::channelsSubscribed() const
{
    for (const RowChangeFeed *feed : {m_boardsFeed, m_orgBoardsFeed, m_activeBoardFeed, m_cardsFeed}) {
        if (feed && !feed->isSubscribed())
            return false;
    }
    return true;
}

void BoardsStore::stopRealtime()
{
    setRealtimeStarted(false);
    for (RowChangeFeed **feed : {&m_boardsFeed, &m_orgBoardsFeed, &m_activeBoardFeed, &m_cardsFeed}) {
        delete *feed;
        *feed = nullptr;
    }
    m_activeBoardChannelID.reset();
    m_cardsChannelBoardID.reset();
}
