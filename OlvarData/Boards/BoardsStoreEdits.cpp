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
#include "OlvarData/Rows/OptimisticRows.h"
#include "OlvarData/Rows/PermissionRefusal.h"

#include "Platform/BackendClient/BackendError.h"

#include <QJsonArray>
#include <QUuid>

#include <stdexcept>

namespace {

// The time is UTC, so the text ends in Z and sorts the same on each device. The format decides the
// precision: Qt::ISODate stops at whole seconds, Qt::ISODateWithMs adds milliseconds.
QString isoNow(Qt::DateFormat format)
{
    return QDateTime::currentDateTimeUtc().toString(format);
}

// Lowest position among the cards that `counts` accepts, or 0 when it accepts none. Callers take 1
// off to put a card on top: positions 5, 3 and 9 give 3, so the new card gets 2; an empty column
// gives 0, so its first card gets -1. Positions may therefore be negative.
qint64 lowestPosition(const QList<PlannerCard> &cards, const std::function<bool(const PlannerCard &)> &counts)
{
    // An empty optional stands for "no card yet". Starting from 0 instead would make a column at 3
    // and 8 report 0, a position none of its cards has.
    std::optional<qint64> lowest;
    for (const PlannerCard &card : cards) {
        if (counts(card) && (!lowest || card.position < *lowest))
            lowest = card.position;
    }
    return lowest.value_or(0);
}

} // namespace

// Picks between two sentences for a failed delete: one about rights, one about the connection.
// `noun` goes into the text as it is ("board", "card"). It touches no member, so the sentence
// callback in deleteCard can call it even after the store is gone.
QString BoardsStore::permissionErrorMessage(const std::exception &error, const QString &noun)
{
    const auto *write = dynamic_cast<const PlannerWriteError *>(&error);
    // The dynamic_cast gives null for other error types, so `write` is tested before its kind is
    // read. An error of kind DeletedNothing gets the sentence about rights, not the advice to
    // check the connection.
    const bool refused
        = (write && write->kind() == PlannerWriteError::Kind::DeletedNothing) || PermissionRefusal::is(error);
    if (refused)
        return QStringLiteral("Only the workspace owner, admins and managers can delete a ") + noun
            + QStringLiteral(". Ask the owner or an admin to delete it, or ask the owner to make you a manager.");
    return QStringLiteral("Couldn't delete the ") + noun + QStringLiteral(". Check your connection and try again.");
}

// Empty in the personal scope, when the workspace entry is missing or belongs to another
// workspace, and when the role may edit the planner; addCard then falls back to its general
// sentence. It judges by m_workspace as it stands, which is why addCard rereads the memberships
// first.
std::optional<QString> BoardsStore::addCardRefusal() const
{
    if (!m_organizationID)
        return std::nullopt;
    // A workspace gone from the list is left, and the session says so.
    if (!m_workspace || m_workspace->id != *m_organizationID || m_workspace->canEdit(QStringLiteral("planner")))
        return std::nullopt;
    // Both values go in through one arg call, so a workspace name that itself contains "%2" is not
    // filled in with the role.
    return QStringLiteral("You can't add cards in %1: your role is %2.").arg(m_workspace->name, m_workspace->roleLabel());
}

// Not optimistic: the lists change only after the backend has returned the stored board, so a
// failure leaves boards, active board and cards as they were and only sets lastError.
QCoro::Task<void> BoardsStore::createBoard(QString title)
{
    // The store can be destroyed while a coroutine waits. The QPointer then turns null, so `self`
    // is tested after a co_await before a member is touched; the other coroutines here keep to the
    // same rule.
    QPointer<BoardsStore> self(this);
    title = title.trimmed();
    if (title.isEmpty())
        title = QStringLiteral("My Content Board");
    try {
        const PlannerBoard board = co_await repository().createBoard(m_userID, title, m_organizationID);
        if (!self)
            co_return;
        qCInfo(lcBoards, "createBoard ok: id=%s", qPrintable(board.id));
        // The list is copied after the wait, not before it, so boards that arrived in the meantime
        // are kept.
        QList<PlannerBoard> boards = m_boards;
        boards.append(board);
        // The board enters the list before its id becomes the active one, so that whoever reacts
        // to the new id can find the board. The channels come last because they follow the active
        // board.
        setBoards(std::move(boards));
        setActiveBoardID(board.id);
        persistActiveBoard();
        // A board just created has no cards, so the former board's cards are cleared without a
        // load.
        setCards({});
        subscribeCards();
        subscribeActiveBoard();
    } catch (const std::exception &e) {
        if (!self)
            co_return;
        qCCritical(lcBoards, "createBoard FAILED: %s", e.what());
        setLastError(PermissionRefusal::is(e)
                         ? QStringLiteral("You have view-only access in this workspace, so you can't create boards.")
                         : QStringLiteral("Couldn't create the board."));
    }
}

// True means that the backend deleted the board, also when the store has gone meanwhile. Refusing
// the last board or an unlisted id gives false and leaves lastError alone; a failed request sets
// it.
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
    // Removal goes by id on the list as it is now, since a reload during the wait may have
    // replaced or reordered it.
    QList<PlannerBoard> boards = m_boards;
    boards.removeIf([&](const PlannerBoard &board) { return board.id == id; });
    setBoards(std::move(boards));
    // Both caches are brought in line, since the store fills itself from them when it is made:
    // otherwise the deleted board could show again at the next start.
    saveBoardsCache();
    JSONDiskCache::remove(cardsCacheKey(id));

    // Tested after the wait: if the user has turned to another board meanwhile, that board, its
    // cards and its channels stay untouched. With boards A and B and A active, deleting A makes B
    // active.
    if (m_activeBoardID == id) {
        // The size check at the top does not rule out an empty list here, because the list may
        // have shrunk during the wait.
        setActiveBoardID(m_boards.isEmpty() ? std::nullopt : std::optional<QString>(m_boards.first().id));
        persistActiveBoard();
        // The next board's cached cards bridge the time until loadCards answers. Without a cache
        // this list is empty and still has to be set, or the deleted board's cards would stay on
        // screen.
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

// Tries the server first and shows the card only once it is stored. If that fails, there are two
// ways on: with a network the failure ends in lastError; without one a temporary card is shown and
// its create is queued. A blank title or no active board ends the call silently.
QCoro::Task<void> BoardsStore::addCard(QString title, CardStatus status, std::optional<ContentPlatform> platform,
                                       CardPriority priority)
{
    QPointer<BoardsStore> self(this);
    title = title.trimmed();
    if (title.isEmpty() || !m_activeBoardID)
        co_return;
    // Copied because the active board may change during the waits below, while the card belongs to
    // the board it was asked for on.
    const QString boardID = *m_activeBoardID;
    // The board's default only fills a gap and never overrides a platform the caller chose. It may
    // be unset too; the server call then gets no platform, while the temporary card further down
    // takes Youtube.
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
        // The server is asked for the lowest position, since the loaded cards may be behind. A
        // lowest of 4 stores the new card at 3, above the others.
        const qint64 lowest = co_await repo.lowestCardPosition(boardID);
        const PlannerCard stored
            = co_await repo.insertCard(boardID, m_userID, title, status, lowest - 1, platform, priority, rowId);
        if (!self)
            co_return;
        // A realtime notice can reload the cards before this answer arrives, and then the card is
        // already listed. Without the check it would show twice.
        if (std::none_of(m_cards.cbegin(), m_cards.cend(), [&](const PlannerCard &c) { return c.id == stored.id; })) {
            QList<PlannerCard> cards = m_cards;
            cards.prepend(stored);
            setCards(std::move(cards));
        }
        co_return;
    } catch (...) {
        // C++ allows no co_await inside a catch block, and the handling below has to wait for the
        // membership reread. The exception is therefore kept and examined outside.
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // Reported as a real failure only if both signs agree: the error is not an offline one and the
    // monitor sees a network. If either points to a lost network, the card is queued.
    if (!OfflineErrors::isOffline(failure) && NetworkMonitor::shared().isOnline()) {
        bool refused = false;
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception &e) {
            refused = PermissionRefusal::is(e);
        } catch (...) { }
        if (refused && m_organizationID && m_workspaceReread) {
            // A copy of the callback, so that the callable outlives its own coroutine even if the
            // store is destroyed or given another callback during the wait.
            const WorkspaceReread reread = m_workspaceReread;
            co_await reread();
            if (!self)
                co_return;
        }
        const std::optional<QString> refusal = refused ? addCardRefusal() : std::nullopt;
        setLastError(refusal.value_or(QStringLiteral("Couldn't add the card.")));
        co_return;
    }

    // Taken from the listed board the card goes to; it stays empty when that board is no longer in
    // the list.
    std::optional<QString> organizationID;
    for (const PlannerBoard &board : m_boards) {
        if (board.id == boardID) {
            organizationID = board.organizationId;
            break;
        }
    }
    const QString now = isoNow(Qt::ISODate);
    // Without the server the position comes from the loaded cards of every status: 2 and 7 give 1,
    // no cards at all give -1.
    const PlannerCard temp = PlannerCard::temp(
        PendingOps::makeTempID(), boardID, m_userID,
        organizationID, title, status, lowestPosition(m_cards, [](const PlannerCard &) { return true; }) - 1,
        platform.value_or(ContentPlatform::Youtube), priority, now, now);
    // Queued before it is shown, because an edit or delete of a temporary card looks for its
    // record in the queue, and the card can be picked as soon as it is listed.
    PendingOps::shared().enqueue(PendingOp::card(temp).withRowId(rowId));
    QList<PlannerCard> cards = m_cards;
    cards.prepend(temp);
    setCards(std::move(cards));
}

// Builds the edit twice, as a JSON patch for the backend and as a RowEdit for the loaded card, and
// sends both through sendCardEdit. If the refusal is a script lock, the method calls itself once
// more without the script and holds the script on this device.
QCoro::Task<WriteOutcome> BoardsStore::updateCard(PlannerCard card, CardEdit edit)
{
    QPointer<BoardsStore> self(this);
    std::optional<QList<QString>> savedTagIds;
    if (edit.savedTagIds)
        savedTagIds = PlannerTaxonomy::normalizedSavedTagIDs(*edit.savedTagIds);

    QJsonObject patch;
    RowEdit<PlannerCard> change;
    // One call fills both forms of a column, so that what shows at once, and is undone on refusal,
    // matches what is sent. `value` has the field's type, `wire` is its JSON form.
    const auto column = [&patch, &change](const char *name, auto field, const auto &value, const QJsonValue &wire) {
        patch.insert(QLatin1String(name), wire);
        change.set(field, value);
    };
    if (edit.title)
        column("title", &PlannerCard::title, *edit.title, *edit.title);
    if (edit.status)
        column("status", &PlannerCard::status, *edit.status, edit.status->rawValue);
    if (edit.priority)
        column("priority", &PlannerCard::priority, *edit.priority, toRaw(*edit.priority));
    if (edit.platform)
        column("platform", &PlannerCard::platform, *edit.platform, toRaw(*edit.platform));
    if (edit.contentType)
        column("content_type", &PlannerCard::contentType, *edit.contentType, toRaw(*edit.contentType));
    if (edit.script)
        column("script", &PlannerCard::script, *edit.script, *edit.script);
    if (edit.shootNotes)
        column("shoot_notes", &PlannerCard::shootNotes, *edit.shootNotes, *edit.shootNotes);
    // Caption and hashtags are optional fields of the card, hence the wrapping. An emptied caption
    // is sent as an empty string, not as null.
    if (edit.caption)
        column("caption", &PlannerCard::caption, std::optional<QString>(*edit.caption), *edit.caption);
    if (edit.hashtags)
        column("hashtags", &PlannerCard::hashtags, std::optional<QString>(*edit.hashtags), *edit.hashtags);
    // The JSON for both tag fields is made in cardTaxonomyPatch and merged in here; the loaded
    // card's tags are set separately just below. A new tag field needs both steps.
    const QJsonObject taxonomy = cardTaxonomyPatch(edit.tags, edit.savedTagIds);
    for (auto it = taxonomy.begin(); it != taxonomy.end(); ++it)
        patch.insert(it.key(), it.value());
    if (edit.tags)
        change.set(&PlannerCard::tags, *edit.tags);
    if (savedTagIds)
        change.set(&PlannerCard::savedTagIds, *savedTagIds);
    // Also where the second call ends when a locked edit held nothing but a script: the rest is
    // empty, so the outcome is done without another request.
    if (patch.isEmpty())
        co_return WriteOutcome::done();

    // The script the edit starts from: a held script is only saved later if the server still has it.
    QString baseScript = card.script;
    // The loaded copy wins over the caller's, which may be older. This has to happen before
    // sending, since the optimistic step puts the new script into the loaded card and the old text
    // could no longer be read there.
    for (const PlannerCard &loaded : m_cards) {
        if (loaded.id == card.id)
            baseScript = loaded.script;
    }
    // A script another editor holds is refused on its own: the rest of the edit goes again.
    const auto lockMessage = std::make_shared<std::optional<QString>>();
    const bool withScript = edit.script.has_value();
    // Runs only on failure and has two results: the sentence for the user and, through the shared
    // pointer, the lock message that the code after the wait reads. The pointer is shared so that
    // the callback does not depend on this coroutine's frame.
    const OptimisticEdit::Sentence sentence = [lockMessage, withScript](std::exception_ptr failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception &error) {
            // Only an edit with a script is examined for a lock. The second call carries none, so
            // it cannot take the lock path again and the recursion ends after one step.
            if (withScript)
                *lockMessage = ScriptLinkLock::lockMessage(error);
            if (!*lockMessage)
                qCCritical(lcBoards, "updateCard FAILED err=%s", error.what());
        } catch (...) { }
        return QStringLiteral("Couldn't save the card.");
    };
    const QString id = card.id;
    const WriteOutcome outcome = co_await sendCardEdit(id, patch, change, sentence);
    if (!self || outcome.isDone())
        co_return outcome;
    // No lock, so the whole edit was refused and the ordinary sentence is shown.
    if (!*lockMessage) {
        setLastError(outcome.refusal());
        co_return outcome;
    }

    qCInfo(lcBoards, "updateCard script locked id=%s", qPrintable(card.id));
    // With a title and a script in the edit, the title goes alone in this second request and the
    // script is held.
    CardEdit rest = edit;
    rest.script.reset();
    const WriteOutcome restOutcome = co_await updateCard(card, rest);
    // Held whatever became of the rest, so a refused title does not lose the script. The outcome
    // returned speaks of the rest only; the held script is announced by its own notice.
    if (self)
        holdLockedScript(card.id, *edit.script, **lockMessage, baseScript);
    co_return restOutcome;
}

// For a loaded card `edit` is not read: the optimistic change is expected in m_cards already, so
// the whole current card replaces its queued record. Call it only after that change.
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

// Only the id changes, so edits made while the card had its temporary id stay. Nothing happens
// when the card is not loaded.
void BoardsStore::adoptCreated(const QString &tempID, const QString &realID)
{
    changeCard(tempID, [&realID](PlannerCard &card) { card.id = realID; });
}

// The common path of single-card edits: updateCard calls it directly, the other ones through
// sendCardPatch. It ties together how the loaded row is changed, how a queued create is changed
// and how a stored row is written.
QCoro::Task<WriteOutcome> BoardsStore::sendCardEdit(QString id, QJsonObject patch, RowEdit<PlannerCard> edit,
                                                     OptimisticEdit::Sentence sentence)
{
    const OptimisticEdit::RowAccess<PlannerCard> access{
        [this](const QString &rowID, const std::function<void(PlannerCard &)> &fn) { changeCard(rowID, fn); },
        [this](const QString &rowID, const std::function<void(PlannerCard &)> &fn) {
            // requeueCard takes a RowEdit, so the plain function is wrapped in one. Its undo step
            // is empty because this edit is only ever applied to the queued record.
            RowEdit<PlannerCard> queued;
            queued.alter(fn, [](PlannerCard &) { });
            return requeueCard(rowID, queued);
        },
    };
    const BoardsRepository repo = repository();
    // Holds copies of the repository and the patch, not the store, and takes the id as an
    // argument, because a temporary id may have become a real one by the time it runs.
    const OfflineIdentity::Write write = [repo, patch](QString realID) -> QCoro::Task<void> {
        co_await repo.updateCard(realID, patch);
    };
    const std::optional<RowWrite> lasting = BoardsRepository::cardUpdateWrite(patch).about(OptimisticEdit::titleIn(m_cards, id));
    co_return co_await OptimisticEdit::editRow<PlannerCard>(this, id, edit, access, write, sentence, m_pendingEdits,
                                                            lasting);
}

// For edits with one fixed failure sentence. A refusal goes to lastError here, so callers must not
// set it again. Script locks are not handled on this path; an edit of the script belongs in
// updateCard.
QCoro::Task<bool> BoardsStore::sendCardPatch(PlannerCard card, QJsonObject patch, RowEdit<PlannerCard> edit,
                                             QString failureText)
{
    QPointer<BoardsStore> self(this);
    const QString id = card.id;
    const OptimisticEdit::Sentence sentence = OptimisticEdit::always(failureText);
    const WriteOutcome outcome = co_await sendCardEdit(id, patch, edit, sentence);
    if (self && !outcome)
        setLastError(outcome.refusal());
    co_return outcome.isDone();
}

QCoro::Task<bool> BoardsStore::updateDueDate(PlannerCard card, std::optional<QString> dueDate)
{
    // Clearing the date needs an explicit null: a column left out of the patch keeps its stored
    // value.
    const QJsonObject patch{
        {QStringLiteral("due_date"), dueDate ? QJsonValue(*dueDate) : QJsonValue(QJsonValue::Null)}};
    RowEdit<PlannerCard> change;
    change.set(&PlannerCard::dueDate, dueDate);
    const QString failure = QStringLiteral("Couldn't update the due date.");
    const bool saved = co_await sendCardPatch(card, patch, change, failure);
    co_return saved;
}

// Sends the complete list, not a difference, so links missing from `links` are gone afterwards and
// an empty list clears them all.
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

// Puts the card on top of the column it moves to; a move to its own status does nothing.
QCoro::Task<void> BoardsStore::moveCard(PlannerCard card, CardStatus status)
{
    if (status == card.status)
        co_return;
    // Only loaded cards of the new status count: positions 3 and 8 there give 2, an empty column
    // gives -1.
    const qint64 position = lowestPosition(m_cards, [&](const PlannerCard &c) { return c.status == status; }) - 1;
    RowEdit<PlannerCard> change;
    // Status and position travel as one edit, so the card never stands in the new column with its
    // old position, and a refusal takes both back together.
    change.set(&PlannerCard::status, status).set(&PlannerCard::position, position);
    const QJsonObject patch{{QStringLiteral("status"), status.rawValue}, {QStringLiteral("position"), position}};
    co_await sendCardPatch(card, patch, change, QStringLiteral("Couldn't move the card."));
}

// One drag can change the positions of several cards. reorderWrites decides which; no writes means
// the order already fits, and nothing is sent.
QCoro::Task<WriteOutcome> BoardsStore::reorderCard(PlannerCard moved, PlannerCard target)
{
    const QList<BoardColumnRules::PositionWrite> writes = BoardColumnRules::reorderWrites(m_cards, moved.id, target);
    if (writes.isEmpty())
        co_return WriteOutcome::done();
    QPointer<BoardsStore> self(this);
    OptimisticEdit::RowEdits<PlannerCard> edits;
    QHash<QString, QJsonObject> patches;
    for (const BoardColumnRules::PositionWrite &write : writes) {
        RowEdit<PlannerCard> change;
        change.set(&PlannerCard::position, write.position).set(&PlannerCard::status, target.status);
        edits.append({write.cardID, change});
        QJsonObject patch{{QStringLiteral("position"), write.position}};
        // Locally each row is given the target's status, but only the dragged card sends it. If it
        // gets position 4 and a neighbour 5, the neighbour's patch holds the position alone.
        if (write.moved)
            patch.insert(QStringLiteral("status"), target.status.rawValue);
        patches.insert(write.cardID, patch);
    }
    // Each card's position goes where the card is: to its stored row, or into its queued create
    // (or after it, while it is on its way).
    const BoardsRepository repo = repository();
    // Works from `edits` and `patches` and ignores the ids it is handed. The rows are sent one
    // after the other, each by the way that fits its state at that moment.
    const OfflineIdentity::WriteOfRows write = [self, repo, patches, edits](QList<QString>) -> QCoro::Task<void> {
        for (const auto &[id, change] : edits) {
            const QJsonObject patch = patches.value(id);
            // Resolved just before each send: a create may land while an earlier row is waiting,
            // and its card then takes the direct update.
            const QString real = OfflineIdentity::shared().resolve(id);
            if (!PendingOps::isTempID(real)) {
                co_await repo.updateCard(real, patch);
                continue;
            }
            const RowEdit<PlannerCard> queued = change;
            const std::function<bool()> requeue = [self, real, queued] { return self && self->requeueCard(real, queued); };
            const OfflineIdentity::Write one = [repo, patch](QString realID) -> QCoro::Task<void> {
                co_await repo.updateCard(realID, patch);
            };
            co_await OfflineIdentity::shared().send(real, requeue, one);
        }
    };
    const auto change = [this](const QString &id, const std::function<void(PlannerCard &)> &fn) { changeCard(id, fn); };
    const OptimisticEdit::Sentence sentence = OptimisticEdit::always(QStringLiteral("Couldn't reorder the card."));
    // All rows form one optimistic edit with one outcome and one sentence, so the user sees a
    // single failure for the drag.
    const WriteOutcome outcome
        = co_await OptimisticEdit::editRows<PlannerCard>(this, edits, change, write, sentence, m_pendingEdits);
    if (self && !outcome)
        setLastError(outcome.refusal());
    co_return outcome;
}

// Publishing also archives: the card takes the archived status and both stamps. The time is read
// once, so the two stamps, and the loaded card and the patch, carry the same text.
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

// The card returns to the idea status, whatever it had before publishing, since no earlier status
// is kept here. Explicit nulls clear both stamps; the position stays.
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

// Prefers the loaded copy, which includes edits shown but not yet confirmed. A failed request
// gives an empty result without touching lastError, so the caller has to tell the user.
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

// Takes the card off the list at once through removeRows and reports a refusal in lastError. True
// means the delete went through.
QCoro::Task<bool> BoardsStore::deleteCard(PlannerCard card)
{
    QPointer<BoardsStore> self(this);
    // The caller may still hold a card with its temporary id after the create has landed; the list
    // then knows it under the real one.
    const QString id = OfflineIdentity::shared().resolve(card.id);
    // Reached through the QPointer, so a late answer finds an empty list and changes nothing once
    // the store is gone.
    const OptimisticEdit::RowList<PlannerCard> list{
        [self] { return self ? self->m_cards : QList<PlannerCard>(); },
        [self](QList<PlannerCard> cards) {
            if (self)
                self->setCards(std::move(cards));
        },
    };
    // A card made offline is taken out of the queue, or deleted again once its create lands.
    const BoardsRepository repo = repository();
    const std::function<QCoro::Task<void>()> send = [repo, id]() -> QCoro::Task<void> {
        const std::function<bool()> requeue = [id] { return PendingOps::shared().remove(id); };
        const OfflineIdentity::Write write
            = [repo](QString realID) -> QCoro::Task<void> { co_await repo.deleteCard(realID); };
        co_await OfflineIdentity::shared().send(id, requeue, write);
    };
    const OptimisticEdit::Sentence sentence = [](std::exception_ptr failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception &e) {
            qCCritical(lcBoards, "deleteCard FAILED: %s", e.what());
            return permissionErrorMessage(e, QStringLiteral("card"));
        } catch (...) {
            return permissionErrorMessage(std::runtime_error("unknown error"), QStringLiteral("card"));
        }
    };
    // Marked before the request leaves and unmarked after the answer, for success and refusal
    // alike; a way out that skipped the removal would leave the card marked as being deleted.
    m_removingCards.insert(id);
    const std::function<bool(const PlannerCard &)> picked = [id](const PlannerCard &each) { return each.id == id; };
    const WriteOutcome outcome = co_await OptimisticEdit::removeRows<PlannerCard>(this, list, picked, send, sentence);
    if (!self)
        co_return outcome.isDone();
    m_removingCards.remove(id);
    if (!outcome) {
        setLastError(outcome.refusal());
        co_return false;
    }
    qCInfo(lcBoards, "deleteCard ok: id=%s", qPrintable(id));
    // The cache key is the active board's, so it is rewritten only if the deleted card was on that
    // board; after a switch during the wait, m_cards belongs to another one.
    if (m_activeBoardID && card.boardId == *m_activeBoardID) {
        QList<PlannerCard> stored = m_cards;
        // Cards with temporary ids stay out of the cache, since the offline queue keeps them: of
        // two stored cards and one queued, two are saved.
        stored.removeIf([](const PlannerCard &c) { return PendingOps::isTempID(c.id); });
        JSONDiskCache::save(stored, cardsCacheKey(*m_activeBoardID));
    }
    co_return true;
}
