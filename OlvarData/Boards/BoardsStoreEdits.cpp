// Creating and deleting boards; adding, editing, moving, reordering, publishing, restoring and
// deleting cards.
//
// Arguments of the coroutines called here are named locals, never temporaries: g++ 12 destroys a
// temporary passed by value to a coroutine inside a co_await twice.

#include "OlvarData/Boards/BoardsStore.h"

#include "OlvarCore/Rules/BoardColumnRules.h"
#include "OlvarCore/Rules/PlannerTaxonomy.h"
#include "OlvarData/Backend/RestRows.h"
#include "OlvarData/Boards/BoardsLogging.h"
#include "OlvarData/Boards/BoardsRepository.h"
#include "OlvarData/Boards/PlannerWriteError.h"
#include "OlvarData/Boards/ScriptLinkLock.h"
#include "OlvarData/Cache/JSONDiskCache.h"
#include "OlvarData/CardTaxonomy/CardTaxonomyPatch.h"
#include "OlvarData/Network/NetworkMonitor.h"
#include "OlvarData/PendingOps/OfflineErrors.h"
#include "OlvarData/PendingOps/OfflineIdentity.h"
#include "OlvarData/PendingOps/PendingOp.h"
#include "OlvarData/PendingOps/PendingOps.h"
#include "OlvarData/Rows/OptimisticEdit.h"
#include "OlvarData/Rows/RemovedRows.h"

#include "Platform/BackendClient/BackendError.h"

#include <QJsonArray>
#include <QUuid>

namespace {

// The backend refused for want of rights: by code, or by the words row-level security uses.
bool isPermissionRefusal(const std::exception &error)
{
    const auto *backend = dynamic_cast<const BackendError *>(&error);
    return backend
        && (backend->code() == QLatin1String("42501")
            || backend->message().contains(QLatin1String("row-level security"), Qt::CaseInsensitive));
}

QString isoNow(Qt::DateFormat format)
{
    return QDateTime::currentDateTimeUtc().toString(format);
}

qint64 lowestPosition(const QList<PlannerCard> &cards, const std::function<bool(const PlannerCard &)> &counts)
{
    std::optional<qint64> lowest;
    for (const PlannerCard &card : cards) {
        if (counts(card) && (!lowest || card.position < *lowest))
            lowest = card.position;
    }
    return lowest.value_or(0);
}

} // namespace

QString BoardsStore::permissionErrorMessage(const std::exception &error, const QString &noun)
{
    const auto *write = dynamic_cast<const PlannerWriteError *>(&error);
    const bool refused
        = (write && write->kind() == PlannerWriteError::Kind::DeletedNothing) || isPermissionRefusal(error);
    if (refused)
        return QStringLiteral("Only the workspace owner, admins and managers can delete a ") + noun
            + QStringLiteral(". Ask the owner or an admin to delete it, or ask the owner to make you a manager.");
    return QStringLiteral("Couldn't delete the ") + noun + QStringLiteral(". Check your connection and try again.");
}

QCoro::Task<void> BoardsStore::createBoard(QString title)
{
    QPointer<BoardsStore> self(this);
    title = title.trimmed();
    if (title.isEmpty())
        title = QStringLiteral("My Content Board");
    try {
        const PlannerBoard board = co_await repository().createBoard(m_userID, title, m_organizationID);
        if (!self)
            co_return;
        qCInfo(lcBoards, "createBoard ok: id=%s", qPrintable(board.id));
        QList<PlannerBoard> boards = m_boards;
        boards.append(board);
        setBoards(std::move(boards));
        setActiveBoardID(board.id);
        persistActiveBoard();
        setCards({});
        subscribeCards();
        subscribeActiveBoard();
    } catch (const std::exception &e) {
        if (!self)
            co_return;
        qCCritical(lcBoards, "createBoard FAILED: %s", e.what());
        setLastError(isPermissionRefusal(e)
                         ? QStringLiteral("You have view-only access in this workspace, so you can't create boards.")
                         : QStringLiteral("Couldn't create the board."));
    }
}

QCoro::Task<bool> BoardsStore::deleteBoard(QString id)
{
    QPointer<BoardsStore> self(this);
    // The last board stays: every scope keeps one to put cards on.
    if (m_boards.size() < 2 || !boardIsListed(id))
        co_return false;
    try {
        co_await repository().deleteBoard(id);
    } catch (const std::exception &e) {
        if (!self)
            co_return false;
        qCCritical(lcBoards, "deleteBoard FAILED: %s", e.what());
        setLastError(permissionErrorMessage(e, QStringLiteral("board")));
        co_return false;
    }
    if (!self)
        co_return true;
    qCInfo(lcBoards, "deleteBoard ok: id=%s", qPrintable(id));
    QList<PlannerBoard> boards = m_boards;
    boards.removeIf([&](const PlannerBoard &board) { return board.id == id; });
    setBoards(std::move(boards));
    saveBoardsCache();
    JSONDiskCache::remove(cardsCacheKey(id));

    if (m_activeBoardID == id) {
        setActiveBoardID(m_boards.isEmpty() ? std::nullopt : std::optional<QString>(m_boards.first().id));
        persistActiveBoard();
        QList<PlannerCard> cached;
        if (m_activeBoardID) {
            for (const PlannerCard &card :
                 JSONDiskCache::load<PlannerCard>(cardsCacheKey(*m_activeBoardID)).value_or(QList<PlannerCard>()))
                cached.append(card.decodingHTMLEntities());
        }
        setCards(std::move(cached));
        co_await loadCards();
        if (!self)
            co_return true;
        subscribeCards();
        subscribeActiveBoard();
    }
    co_return true;
}

QCoro::Task<void> BoardsStore::addCard(QString title, CardStatus status, std::optional<ContentPlatform> platform,
                                       CardPriority priority)
{
    QPointer<BoardsStore> self(this);
    title = title.trimmed();
    if (title.isEmpty() || !m_activeBoardID)
        co_return;
    const QString boardID = *m_activeBoardID;
    if (!platform) {
        if (const std::optional<PlannerBoard> board = activeBoard(); board && board->settings)
            platform = board->settings->defaultPlatform;
    }

    // The row's id is made here, so that a create whose answer is lost and is queued and sent
    // again lands once.
    const QString rowId = PendingOp::makeRowId();
    std::exception_ptr failure;
    try {
        const BoardsRepository repo = repository();
        const qint64 lowest = co_await repo.lowestCardPosition(boardID);
        const PlannerCard stored
            = co_await repo.insertCard(boardID, m_userID, title, status, lowest - 1, platform, priority, rowId);
        if (!self)
            co_return;
        if (std::none_of(m_cards.cbegin(), m_cards.cend(), [&](const PlannerCard &c) { return c.id == stored.id; })) {
            QList<PlannerCard> cards = m_cards;
            cards.prepend(stored);
            setCards(std::move(cards));
        }
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (!OfflineErrors::isOffline(failure) && NetworkMonitor::shared().isOnline()) {
        setLastError(QStringLiteral("Couldn't add the card."));
        co_return;
    }

    std::optional<QString> organizationID;
    for (const PlannerBoard &board : m_boards) {
        if (board.id == boardID) {
            organizationID = board.organizationId;
            break;
        }
    }
    const QString now = isoNow(Qt::ISODate);
    const PlannerCard temp = PlannerCard::temp(
        PendingOps::makeTempID(), boardID, m_userID,
        organizationID, title, status, lowestPosition(m_cards, [](const PlannerCard &) { return true; }) - 1,
        platform.value_or(ContentPlatform::Youtube), priority, now, now);
    PendingOps::shared().enqueue(PendingOp::card(temp).withRowId(rowId));
    QList<PlannerCard> cards = m_cards;
    cards.prepend(temp);
    setCards(std::move(cards));
}

QCoro::Task<bool> BoardsStore::updateCard(PlannerCard card, CardEdit edit)
{
    QPointer<BoardsStore> self(this);
    std::optional<QList<QString>> savedTagIds;
    if (edit.savedTagIds)
        savedTagIds = PlannerTaxonomy::normalizedSavedTagIDs(*edit.savedTagIds);

    QJsonObject patch;
    if (edit.title)
        patch.insert(QStringLiteral("title"), *edit.title);
    if (edit.status)
        patch.insert(QStringLiteral("status"), edit.status->rawValue);
    if (edit.priority)
        patch.insert(QStringLiteral("priority"), toRaw(*edit.priority));
    if (edit.platform)
        patch.insert(QStringLiteral("platform"), toRaw(*edit.platform));
    if (edit.contentType)
        patch.insert(QStringLiteral("content_type"), toRaw(*edit.contentType));
    if (edit.script)
        patch.insert(QStringLiteral("script"), *edit.script);
    if (edit.shootNotes)
        patch.insert(QStringLiteral("shoot_notes"), *edit.shootNotes);
    if (edit.caption)
        patch.insert(QStringLiteral("caption"), *edit.caption);
    if (edit.hashtags)
        patch.insert(QStringLiteral("hashtags"), *edit.hashtags);
    const QJsonObject taxonomy = cardTaxonomyPatch(edit.tags, edit.savedTagIds);
    for (auto it = taxonomy.begin(); it != taxonomy.end(); ++it)
        patch.insert(it.key(), it.value());
    if (patch.isEmpty())
        co_return true;

    // The script the edit starts from: a held script is only saved later if the server still has it.
    QString baseScript = card.script;
    for (const PlannerCard &loaded : m_cards) {
        if (loaded.id == card.id)
            baseScript = loaded.script;
    }
    RowEdit<PlannerCard> change;
    if (edit.title)
        change.set(&PlannerCard::title, *edit.title);
    if (edit.status)
        change.set(&PlannerCard::status, *edit.status);
    if (edit.priority)
        change.set(&PlannerCard::priority, *edit.priority);
    if (edit.platform)
        change.set(&PlannerCard::platform, *edit.platform);
    if (edit.contentType)
        change.set(&PlannerCard::contentType, *edit.contentType);
    if (edit.script)
        change.set(&PlannerCard::script, *edit.script);
    if (edit.shootNotes)
        change.set(&PlannerCard::shootNotes, *edit.shootNotes);
    if (edit.caption)
        change.set(&PlannerCard::caption, std::optional<QString>(*edit.caption));
    if (edit.hashtags)
        change.set(&PlannerCard::hashtags, std::optional<QString>(*edit.hashtags));
    if (edit.tags)
        change.set(&PlannerCard::tags, *edit.tags);
    if (savedTagIds)
        change.set(&PlannerCard::savedTagIds, *savedTagIds);
    changeCard(OfflineIdentity::shared().resolve(card.id), [&change](PlannerCard &c) { change.apply(c); });

    PendingEdits<PlannerCard> pending = m_pendingEdits;
    const quint64 sending = pending.begin(card.id, change);
    std::optional<QString> lockMessage;
    try {
        co_await sendCardColumns(card.id, patch, change);
        pending.finish(sending, true);
        co_return true;
    } catch (const std::exception &e) {
        pending.finish(sending, false);
        if (!self)
            co_return false;
        if (edit.script)
            lockMessage = ScriptLinkLock::lockMessage(e);
        if (!lockMessage) {
            qCCritical(lcBoards, "updateCard FAILED id=%s err=%s", qPrintable(card.id), e.what());
            setLastError(QStringLiteral("Couldn't save the card."));
        }
    }
    if (!lockMessage) {
        changeCard(OfflineIdentity::shared().resolve(card.id), [&change](PlannerCard &c) { change.revert(c); });
        co_return false;
    }

    qCInfo(lcBoards, "updateCard script locked id=%s", qPrintable(card.id));
    patch.remove(QStringLiteral("script"));
    const auto handOver = [&]() { holdLockedScript(card.id, *edit.script, *lockMessage, baseScript); };
    if (patch.isEmpty()) {
        handOver();
        co_return true;
    }
    try {
        co_await sendCardColumns(card.id, patch, change);
        if (self)
            handOver();
        co_return true;
    } catch (const std::exception &e) {
        if (!self)
            co_return false;
        qCCritical(lcBoards, "updateCard FAILED id=%s err=%s", qPrintable(card.id), e.what());
        handOver();
        setLastError(QStringLiteral("Couldn't save the card."));
        co_return false;
    }
}

bool BoardsStore::requeueCard(const QString &id, const RowEdit<PlannerCard> &edit)
{
    for (const PlannerCard &card : m_cards) {
        if (card.id == id)
            return PendingOps::shared().replaceQueued(PendingOp::card(card));
    }
    // On a board this store does not show: the queued record takes the edit.
    const std::function<void(PlannerCard &)> apply = [&edit](PlannerCard &card) { edit.apply(card); };
    return PendingOps::shared().editQueued(id, apply);
}

void BoardsStore::adoptCreated(const QString &tempID, const QString &realID)
{
    changeCard(tempID, [&realID](PlannerCard &card) { card.id = realID; });
}

QCoro::Task<void> BoardsStore::sendCardColumns(QString id, QJsonObject patch, RowEdit<PlannerCard> edit)
{
    QPointer<BoardsStore> self(this);
    const BoardsRepository repo = repository();
    auto unqueued = std::make_shared<bool>(false);
    const std::function<bool()> requeue = [self, id, edit, unqueued] {
        *unqueued = !self || !self->requeueCard(id, edit);
        return !*unqueued;
    };
    const OfflineIdentity::Write write = [repo, patch](QString realID) -> QCoro::Task<void> {
        co_await repo.updateCard(realID, patch);
    };
    co_await OfflineIdentity::shared().send(id, requeue, write);
    // A card made here that is neither queued nor on its way: the edit reached nothing.
    if (*unqueued)
        throw RestRows::noRowReached();
}

QCoro::Task<bool> BoardsStore::sendCardPatch(PlannerCard card, QJsonObject patch, RowEdit<PlannerCard> edit,
                                             QString failureText)
{
    QPointer<BoardsStore> self(this);
    const OptimisticEdit::RowAccess<PlannerCard> access{
        [this](const QString &id, const std::function<void(PlannerCard &)> &fn) { changeCard(id, fn); },
        [this](const QString &id, const std::function<void(PlannerCard &)> &fn) {
            RowEdit<PlannerCard> edit;
            edit.alter(fn, [](PlannerCard &) { });
            return requeueCard(id, edit);
        },
    };
    const BoardsRepository repo = repository();
    const OfflineIdentity::Write write = [repo, patch](QString realID) -> QCoro::Task<void> {
        co_await repo.updateCard(realID, patch);
    };
    const OptimisticEdit::Sentence sentence = OptimisticEdit::always(failureText);
    const WriteOutcome outcome
        = co_await OptimisticEdit::editRow<PlannerCard>(this, card.id, edit, access, write, sentence, m_pendingEdits);
    if (self && !outcome)
        setLastError(outcome.refusal());
    co_return outcome.isDone();
}

QCoro::Task<bool> BoardsStore::updateDueDate(PlannerCard card, std::optional<QString> dueDate)
{
    const QJsonObject patch{
        {QStringLiteral("due_date"), dueDate ? QJsonValue(*dueDate) : QJsonValue(QJsonValue::Null)}};
    RowEdit<PlannerCard> change;
    change.set(&PlannerCard::dueDate, dueDate);
    const QString failure = QStringLiteral("Couldn't update the due date.");
    const bool saved = co_await sendCardPatch(card, patch, change, failure);
    co_return saved;
}

QCoro::Task<bool> BoardsStore::updateLinks(PlannerCard card, QList<ReferenceLink> links)
{
    QJsonArray array;
    for (const ReferenceLink &link : links)
        array.append(QJsonObject{{QStringLiteral("url"), link.url},
                                 {QStringLiteral("title"), link.title},
                                 {QStringLiteral("added_at"), link.addedAt}});
    const QJsonObject patch{{QStringLiteral("reference_links"), array}};
    RowEdit<PlannerCard> change;
    change.set(&PlannerCard::referenceLinks, links);
    const QString failure = QStringLiteral("Couldn't update the links.");
    const bool saved = co_await sendCardPatch(card, patch, change, failure);
    co_return saved;
}

QCoro::Task<void> BoardsStore::moveCard(PlannerCard card, CardStatus status)
{
    if (status == card.status)
        co_return;
    const qint64 position = lowestPosition(m_cards, [&](const PlannerCard &c) { return c.status == status; }) - 1;
    RowEdit<PlannerCard> change;
    change.set(&PlannerCard::status, status).set(&PlannerCard::position, position);
    const QJsonObject patch{{QStringLiteral("status"), status.rawValue}, {QStringLiteral("position"), position}};
    co_await sendCardPatch(card, patch, change, QStringLiteral("Couldn't move the card."));
}

QCoro::Task<void> BoardsStore::reorderCard(PlannerCard moved, PlannerCard target)
{
    const QList<BoardColumnRules::PositionWrite> writes = BoardColumnRules::reorderWrites(m_cards, moved.id, target);
    if (writes.isEmpty())
        co_return;
    QPointer<BoardsStore> self(this);
    QList<std::pair<QString, RowEdit<PlannerCard>>> edits;
    for (const BoardColumnRules::PositionWrite &write : writes) {
        RowEdit<PlannerCard> change;
        change.set(&PlannerCard::position, write.position).set(&PlannerCard::status, target.status);
        changeCard(write.cardID, [&change](PlannerCard &c) { change.apply(c); });
        edits.append({write.cardID, change});
    }
    for (qsizetype i = 0; i < writes.size(); ++i) {
        const BoardColumnRules::PositionWrite &write = writes.at(i);
        QJsonObject patch{{QStringLiteral("position"), write.position}};
        if (write.moved)
            patch.insert(QStringLiteral("status"), target.status.rawValue);
        try {
            co_await sendCardColumns(write.cardID, patch, edits.at(i).second);
        } catch (const std::exception &) {
            if (!self)
                co_return;
            // Only the positions this reorder set, where the cards still hold them.
            for (const auto &[id, change] : edits)
                changeCard(id, [&change](PlannerCard &c) { change.revert(c); });
            setLastError(QStringLiteral("Couldn't reorder the card."));
            co_return;
        }
        if (!self)
            co_return;
    }
}

QCoro::Task<void> BoardsStore::publishCard(PlannerCard card)
{
    const QString now = isoNow(Qt::ISODateWithMs);
    const QJsonObject patch{{QStringLiteral("status"), CardStatus::archived().rawValue},
                            {QStringLiteral("published_at"), now},
                            {QStringLiteral("archived_at"), now}};
    RowEdit<PlannerCard> change;
    change.set(&PlannerCard::status, CardStatus::archived())
        .set(&PlannerCard::publishedAt, std::optional<QString>(now))
        .set(&PlannerCard::archivedAt, std::optional<QString>(now));
    const QString failure = QStringLiteral("Couldn't publish the card.");
    co_await sendCardPatch(card, patch, change, failure);
}

QCoro::Task<void> BoardsStore::restoreCard(PlannerCard card)
{
    const QJsonObject patch{{QStringLiteral("status"), CardStatus::idea().rawValue},
                            {QStringLiteral("published_at"), QJsonValue(QJsonValue::Null)},
                            {QStringLiteral("archived_at"), QJsonValue(QJsonValue::Null)}};
    RowEdit<PlannerCard> change;
    change.set(&PlannerCard::status, CardStatus::idea())
        .set(&PlannerCard::publishedAt, std::optional<QString>())
        .set(&PlannerCard::archivedAt, std::optional<QString>());
    const QString failure = QStringLiteral("Couldn't restore the card.");
    co_await sendCardPatch(card, patch, change, failure);
}

QCoro::Task<std::optional<PlannerCard>> BoardsStore::fetchCard(QString id)
{
    for (const PlannerCard &card : m_cards) {
        if (card.id == id)
            co_return card;
    }
    try {
        co_return co_await repository().card(id);
    } catch (const std::exception &) {
        co_return std::nullopt;
    }
}

QCoro::Task<bool> BoardsStore::deleteCard(PlannerCard card)
{
    QPointer<BoardsStore> self(this);
    const QString id = OfflineIdentity::shared().resolve(card.id);
    QList<PlannerCard> remaining = m_cards;
    const RemovedRows<PlannerCard> removed = RemovedRows<PlannerCard>::takeID(remaining, id);
    setCards(remaining);
    m_removingCards.insert(id);

    // A card made offline is taken out of the queue, or deleted again once its create lands.
    const BoardsRepository repo = repository();
    const std::function<bool()> requeue = [id] { return PendingOps::shared().remove(id); };
    const OfflineIdentity::Write write = [repo](QString realID) -> QCoro::Task<void> {
        co_await repo.deleteCard(realID);
    };
    try {
        co_await OfflineIdentity::shared().send(id, requeue, write);
    } catch (const std::exception &e) {
        if (!self)
            co_return false;
        m_removingCards.remove(id);
        qCCritical(lcBoards, "deleteCard FAILED: %s", e.what());
        setCards(removed.putBack(m_cards));
        setLastError(permissionErrorMessage(e, QStringLiteral("card")));
        co_return false;
    }
    if (!self)
        co_return true;
    m_removingCards.remove(id);
    qCInfo(lcBoards, "deleteCard ok: id=%s", qPrintable(id));
    if (m_activeBoardID && card.boardId == *m_activeBoardID) {
        QList<PlannerCard> stored = m_cards;
        stored.removeIf([](const PlannerCard &c) { return PendingOps::isTempID(c.id); });
        JSONDiskCache::save(stored, cardsCacheKey(*m_activeBoardID));
    }
    co_return true;
}
