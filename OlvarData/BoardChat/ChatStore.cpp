/*
 * Holds one board's chat in memory and reconciles it with the backend. load reads the messages,
 * then looks up the authors, card titles and reactions for the listed messages, and the workspace
 * members; the realtime feed calls it again when rows change. send, remove, togglePin and
 * toggleReaction alter the shown state before their request goes out and settle it when the answer
 * comes, while edit and resolveApproval swap in the stored row. All of them share m_messages,
 * which may change during any await, so they work on a fresh copy afterwards and hand it to
 * setMessages. Coroutines hold a QPointer because the store can be destroyed while they are
 * suspended.
 */
#include "OlvarData/BoardChat/ChatStore.h"

#include "OlvarData/BoardChat/UnsentChatMessages.h"

#include "OlvarData/BoardChat/ChatRepository.h"
#include "OlvarData/Boards/BoardsRepository.h"
#include "OlvarData/ObservableField.h"
#include "OlvarData/PendingOps/OfflineIdentity.h"
#include "OlvarData/PendingOps/PendingOps.h"
#include "OlvarData/Realtime/RowChangeFeed.h"
#include "OlvarData/Rows/StoreRowList.h"
#include "OlvarData/Team/WorkspaceRepository.h"

#include "OlvarData/Backend/OlvarSupabase.h"
#include "OlvarCore/Text/UnicodeText.h"

#include "Platform/BackendClient/BackendClient.h"
#include "Platform/BackendClient/PostgresChange.h"

#include <QPointer>
#include <QSet>
#include <QUuid>

#include <algorithm>

namespace {

// Marks rows that exist only on screen. Ids made by send are UUIDs, which start with a hex digit,
// so a stored id from there cannot be taken for a temporary one. load, remove and togglePin all
// branch on this prefix.
const QString temporaryPrefix = QStringLiteral("temp-");

void removeAllWithID(QList<PlannerBoardChatMessage> &messages, const QString &id)
{
    messages.removeIf([&](const PlannerBoardChatMessage &message) { return message.id == id; });
}

bool containsID(const QList<PlannerBoardChatMessage> &messages, const QString &id)
{
    return std::any_of(messages.cbegin(), messages.cend(),
                       [&](const PlannerBoardChatMessage &message) { return message.id == id; });
}

// Ids the maps lack, each once, in the order the messages name them.
QStringList missingIDs(const QList<std::optional<QString>> &named, const QString &skip, const auto &known)
{
    QStringList ids;
    // The set answers whether an id was already taken, while the list keeps the order.
    QSet<QString> seen;
    for (const std::optional<QString> &id : named) {
        // Passes over empty optionals, the skipped id, known ids and repeats. Named a, none, b, a,
        // me with me skipped and b known gives just a.
        if (!id || *id == skip || known.contains(*id) || seen.contains(*id))
            continue;
        seen.insert(*id);
        ids.append(*id);
    }
    return ids;
}

// Adds and overwrites entries but never removes one, because the answer covers only the ids that
// were asked for. Target {a:1, b:2} with answer {b:3, c:4} becomes {a:1, b:3, c:4} and returns
// true; merging the same answer again returns false, so the caller emits no signal.
template<typename Map>
bool mergeInto(Map &target, const Map &answer)
{
    bool changed = false;
    for (auto it = answer.cbegin(); it != answer.cend(); ++it) {
        auto existing = target.find(it.key());
        if (existing == target.end()) {
            target.insert(it.key(), it.value());
            changed = true;
        } else if (!(*existing == it.value())) {
            *existing = it.value();
            changed = true;
        }
    }
    return changed;
}

} // namespace

// Only stores its arguments and asks the backend for nothing; the lists stay empty until load
// runs.
ChatStore::ChatStore(std::shared_ptr<OlvarSupabase> supabase, QString boardID, std::optional<QString> organizationID,
                     QString userID, QObject *parent)
    : QObject(parent)
    , m_supabase(std::move(supabase))
    , m_boardID(std::move(boardID))
    , m_organizationID(std::move(organizationID))
    , m_userID(std::move(userID))
{ }

ChatStore::~ChatStore() = default;

bool ChatStore::isTemporaryID(const QString &id)
{
    return id.startsWith(temporaryPrefix);
}

// Takes a whole new list: callers copy m_messages, finish their changes on the copy and pass it
// in. Listeners therefore get one signal per finished change and never see a half-made list. An
// unchanged list emits nothing.
void ChatStore::setMessages(QList<PlannerBoardChatMessage> messages)
{
    if (assignIfChanged(m_messages, std::move(messages)))
        emit messagesChanged();
}

void ChatStore::setReactions(ChatReactionMap reactions)
{
    if (assignIfChanged(m_reactionsByMessage, std::move(reactions)))
        emit reactionsByMessageChanged();
}

void ChatStore::setLoading(bool loading)
{
    if (assignIfChanged(m_isLoading, loading))
        emit isLoadingChanged();
}

void ChatStore::setLastError(std::optional<QString> error)
{
    if (assignIfChanged(m_lastError, std::move(error)))
        emit lastErrorChanged();
}

void ChatStore::replaceStored(const PlannerBoardChatMessage &stored)
{
    QList<PlannerBoardChatMessage> next = m_messages;
    const auto found = std::find_if(next.begin(), next.end(),
                                    [&](const PlannerBoardChatMessage &existing) { return existing.id == stored.id; });
    // The row may have been deleted or dropped by a reload while the request was on its way. The
    // stored row is then ignored, since adding it would bring a removed message back.
    if (found == next.end())
        return;
    *found = stored;
    setMessages(std::move(next));
}

// MARK: views

QList<PlannerBoardChatMessage> ChatStore::rootMessages() const
{
    QList<PlannerBoardChatMessage> roots;
    for (const PlannerBoardChatMessage &message : m_messages) {
        if (message.isRoot())
            roots.append(message);
    }
    return roots;
}

// Finds direct replies only: a reply to a reply belongs to its own parent's thread. Messages still
// being sent are included, as they carry their parent id too.
QList<PlannerBoardChatMessage> ChatStore::replies(const QString &messageID) const
{
    QList<PlannerBoardChatMessage> thread;
    for (const PlannerBoardChatMessage &message : m_messages) {
        if (message.parentMessageId == messageID)
            thread.append(message);
    }
    // Stable, so replies with equal creation times keep the order they have in the list.
    std::stable_sort(thread.begin(), thread.end(), [](const PlannerBoardChatMessage &a, const PlannerBoardChatMessage &b) {
        return a.createdAt < b.createdAt;
    });
    return thread;
}

// Counts with the same test as replies, so the number matches the length of that list.
qsizetype ChatStore::replyCount(const QString &messageID) const
{
    return std::count_if(m_messages.cbegin(), m_messages.cend(),
                         [&](const PlannerBoardChatMessage &message) { return message.parentMessageId == messageID; });
}

std::optional<PlannerBoardChatMessage> ChatStore::message(const QString &id) const
{
    for (const PlannerBoardChatMessage &message : m_messages) {
        if (message.id == id)
            return message;
    }
    return std::nullopt;
}

QList<PlannerBoardChatMessage> ChatStore::pinnedMessages() const
{
    QList<PlannerBoardChatMessage> pinned;
    for (const PlannerBoardChatMessage &message : m_messages) {
        if (message.isRoot() && message.isPinned())
            pinned.append(message);
    }
    std::stable_sort(pinned.begin(), pinned.end(), [](const PlannerBoardChatMessage &a, const PlannerBoardChatMessage &b) {
        // Both dereferences rely on the filter above: isPinned has to imply that pinnedAt holds a
        // value. Anyone changing isPinned must keep that true.
        return *a.pinnedAt > *b.pinnedAt;
    });
    return pinned;
}

bool ChatStore::isMine(const PlannerBoardChatMessage &message) const
{
    return message.userId == m_userID;
}

QString ChatStore::authorName(const PlannerBoardChatMessage &message) const
{
    // Has to come before the lookup: loadAuthors never asks for the user's own id, so without this
    // check the user's messages would read "Member".
    if (isMine(message))
        return QStringLiteral("You");
    const auto author = m_authors.constFind(message.userId);
    return author == m_authors.constEnd() ? QStringLiteral("Member") : author->name;
}

QString ChatStore::cardTitle(const QString &cardID) const
{
    // The fallback also shows while loadCardTitles is still waiting, and after it failed.
    return m_cardTitles.value(cardID, QStringLiteral("Card"));
}

QList<ChatReactionGroup> ChatStore::reactions(const QString &messageID) const
{
    return m_reactionsByMessage.value(messageID);
}

QList<WorkspaceMember> ChatStore::mentionSuggestions(const QString &query) const
{
    // The query is normalised once, outside the loop, and then matched anywhere in the name: " An"
    // becomes "an" and finds both "Anna" and "Hans".
    const QString needle = UnicodeText::lowercased(UnicodeText::trimmedSpacesAndTabs(query));
    QList<WorkspaceMember> suggestions;
    for (const WorkspaceMember &member : m_members) {
        if (member.id == m_userID)
            continue;
        if (needle.isEmpty() || UnicodeText::lowercased(member.name).contains(needle))
            suggestions.append(member);
    }
    return suggestions;
}

// MARK: load

QCoro::Task<void> ChatStore::load()
{
    QPointer<ChatStore> self(this);
    setLoading(true);
    // m_feed is null when realtime is not running, which is why this is a static call taking the
    // pointer.
    co_await RowChangeFeed::readyToRead(m_feed);
    if (!self)
        co_return;
    // Taken before the first read starts, because the answer may predate a delete made while that
    // read is under way. The overlay below applies it to the answer.
    const PendingEdits<PlannerBoardChatMessage>::Reload reload = m_pendingEdits.reload();
    QList<PlannerBoardChatMessage> answer;
    bool fetched = false;
    // A message whose send landed while the read was on its way may be missing from the answer,
    // which would take it off the screen: the chat is then read again, a few times at most.
    for (int read = 1;; ++read) {
        // Noted anew before each read. If it is 2 here and 3 once the answer is in, a send was
        // stored in between and the answer may lack it.
        const quint64 landed = m_sendsLanded;
        try {
            const ChatRepository repository(m_supabase->client());
            answer = co_await repository.messages(m_boardID);
            fetched = true;
        } catch (const std::exception &) {
        }
        if (!self)
            co_return;
        // With a limit of 3, sends landing during reads 1 and 2 cause reads 2 and 3, and the third
        // answer is used even if another send landed meanwhile. A failed first read ends the loop
        // at once, without a retry.
        if (!fetched || m_sendsLanded == landed || read == maxReadsWhileSending)
            break;
    }
    // The messages already on screen stay, and the lookups below are not tried.
    if (!fetched) {
        setLastError(QStringLiteral("Couldn't load the chat."));
        setLoading(false);
        co_return;
    }
    m_hasLoaded = true;
    // Ids in the answer belong to stored rows, so an id kept for resending them has done its work.
    // Once it is forgotten, the same text sent again gets a new id and becomes a message of its
    // own.
    QList<QString> shownIDs;
    for (const PlannerBoardChatMessage &message : std::as_const(answer))
        shownIDs.append(message.id);
    UnsentChatMessages::forgetShown(m_userID, m_boardID, shownIDs);
    // An empty answer from a session about to lapse says nothing about the chat: keep what shows.
    const bool keepShown = answer.isEmpty() && !m_messages.isEmpty() && !m_supabase->hasFreshSession();
    // Skips only the replacement of the list; the lookups below still run, for the messages that
    // stay on screen.
    if (!keepShown) {
        reload.overlay(answer);
        // Messages still being sent stay at the end until their own send swaps or drops them; a
        // reload that dropped one would read as the user deleting it.
        for (const PlannerBoardChatMessage &message : std::as_const(m_messages)) {
            // The answer may already hold the stored row of a message whose send has not resumed
            // yet. Both then show for a moment, until send takes the temporary one away.
            if (isTemporaryID(message.id))
                answer.append(message);
        }
        setMessages(std::move(answer));
    }

    // Authors, card titles and reactions take their ids from m_messages, so these steps must
    // follow setMessages.
    co_await loadAuthors();
    if (!self)
        co_return;
    co_await loadCardTitles();
    if (!self)
        co_return;
    co_await loadMembers();
    if (!self)
        co_return;
    co_await reloadReactions();
    if (!self)
        co_return;
    // The lookups swallow their own failures, so reaching this point means that the messages
    // themselves were read.
    setLastError(std::nullopt);
    setLoading(false);
}

QCoro::Task<void> ChatStore::loadAuthors()
{
    QPointer<ChatStore> self(this);
    QList<std::optional<QString>> named;
    for (const PlannerBoardChatMessage &message : std::as_const(m_messages))
        named.append(message.userId);
    // Known authors are not asked for again, so a reload that brings no new author makes no
    // request here.
    const QStringList ids = missingIDs(named, m_userID, m_authors);
    if (ids.isEmpty())
        co_return;
    try {
        const WorkspaceRepository repository(m_supabase->client());
        const ChatAuthorMap answer = co_await repository.memberProfiles(ids);
        // Merges into the map as it is now, not as it was before the await, so entries that
        // another load added meanwhile survive.
        if (self && mergeInto(m_authors, answer))
            emit authorsChanged();
    } catch (const std::exception &) {
    }
}

QCoro::Task<void> ChatStore::loadCardTitles()
{
    QPointer<ChatStore> self(this);
    QList<std::optional<QString>> named;
    // Messages without a card add an empty optional, which missingIDs passes over.
    for (const PlannerBoardChatMessage &message : std::as_const(m_messages))
        named.append(message.relatedCardId);
    const QStringList ids = missingIDs(named, QString(), m_cardTitles);
    if (ids.isEmpty())
        co_return;
    try {
        const BoardsRepository repository(m_supabase->client());
        const ChatCardTitleMap answer = co_await repository.cardTitles(ids);
        if (self && mergeInto(m_cardTitles, answer))
            emit cardTitlesChanged();
    } catch (const std::exception &) {
    }
}

QCoro::Task<void> ChatStore::loadMembers()
{
    QPointer<ChatStore> self(this);
    // A list that has been filled is kept for the life of the store. An empty one, after a failure
    // or an empty answer, is asked for again by the next load. Without an organization there is no
    // workspace to ask about.
    if (!m_members.isEmpty() || !m_organizationID)
        co_return;
    try {
        const WorkspaceRepository repository(m_supabase->client());
        QList<WorkspaceMember> answer = co_await repository.members(*m_organizationID);
        if (self && assignIfChanged(m_members, std::move(answer)))
            emit membersChanged();
    } catch (const std::exception &) {
    }
}

QCoro::Task<void> ChatStore::reloadReactions()
{
    QPointer<ChatStore> self(this);
    QStringList ids;
    ids.reserve(m_messages.size());
    for (const PlannerBoardChatMessage &message : std::as_const(m_messages))
        ids.append(message.id);
    if (ids.isEmpty()) {
        // Clears the groups of messages that are gone, without a request.
        setReactions({});
        co_return;
    }
    try {
        const ChatRepository repository(m_supabase->client());
        const QList<ReactionRow> rows = co_await repository.reactions(ids);
        // Replaces the whole map instead of merging, so reactions that were taken back disappear
        // as well. After a failure the old map stays.
        if (self)
            setReactions(ChatReactions::grouped(rows, m_userID));
    } catch (const std::exception &) {
    }
}

// MARK: writes

QCoro::Task<WriteOutcome> ChatStore::send(QString text, std::optional<QString> parentMessageID,
                                          std::optional<QString> relatedCardID, bool requestApproval,
                                          QList<ChatMention> mentions)
{
    QPointer<ChatStore> self(this);
    const QString trimmed = UnicodeText::trimmed(text);
    // Blank text alone is nothing to send and counts as done, but a card or an approval request is
    // enough on its own: "  " with a card goes out with an empty body.
    if (trimmed.isEmpty() && !relatedCardID && !requestApproval)
        co_return WriteOutcome::done();

    // The row's id is made here: a message sent again after its answer was lost keeps the id of
    // the first send, so the backend stores it once.
    const QString signature = QStringList{trimmed, parentMessageID.value_or(QString()), relatedCardID.value_or(QString()),
                                          requestApproval ? QStringLiteral("approval") : QString()}
                                  .join(QChar(0x1f));
    // The signature joins text, parent, card and approval flag with a control character. "hi" as a
    // root message and "hi" as a reply therefore have different signatures and do not pick up each
    // other's kept id. An empty result means none is kept, so a new one is made.
    QString rowID = UnsentChatMessages::keptID(m_userID, m_boardID, signature);
    if (rowID.isEmpty())
        rowID = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
    // The same UUID in upper case behind the prefix: a row id starting 3f0a gives temp-3F0A. This
    // id names the row on screen and the entry in OfflineIdentity until the send ends.
    const QString temporaryID = temporaryPrefix + rowID.toUpper();
    PlannerBoardChatMessage pending;
    pending.id = temporaryID;
    pending.boardId = m_boardID;
    pending.organizationId = m_organizationID;
    pending.userId = m_userID;
    pending.bodyText = trimmed;
    pending.messageType = requestApproval ? QStringLiteral("approval_request") : QStringLiteral("text");
    pending.relatedCardId = relatedCardID;
    pending.parentMessageId = parentMessageID;
    if (requestApproval)
        pending.approvalStatus = ChatApprovalStatus::Pending;
    pending.createdAt = ChatRepository::now();
    QList<PlannerBoardChatMessage> withPending = m_messages;
    withPending.append(pending);
    setMessages(std::move(withPending));

    // Worked out before the await, so that the branch for a destroyed store can still return it.
    const QString failure = m_organizationID ? QStringLiteral("Couldn't send your message.")
                                             : QStringLiteral("No workspace found for chat.");
    OfflineIdentity &identity = OfflineIdentity::shared();
    // Must come before the request, so that a remove made during the send finds the temporary id
    // registered. Each way out below then ends it with either finishCreate or abandonCreate.
    identity.beginCreate(temporaryID);
    std::optional<PlannerBoardChatMessage> stored;
    bool unanswered = false;
    try {
        const ChatRepository repository(m_supabase->client());
        stored = co_await repository.sendMessage(rowID, m_boardID, m_organizationID, m_userID, trimmed, mentions,
                                                 parentMessageID, relatedCardID, requestApproval);
    } catch (...) {
        // Only a refusal settles that the message was not accepted. After any other failure the
        // row may have been stored, which is why its id has to be kept for the next try.
        unanswered = PendingOps::classify(std::current_exception()) != PendingOps::Failure::Refused;
    }
    // Kept on disk, not in this chat: a chat opened anew, or the next run, sends it under this id.
    if (unanswered)
        UnsentChatMessages::keep(m_userID, m_boardID, signature, rowID);
    else
        UnsentChatMessages::forget(m_userID, m_boardID, signature);
    // There is no list left to update, but OfflineIdentity is shared beyond this store and must
    // still hear the outcome, because a delete may be waiting on the temporary id.
    if (!self) {
        if (stored)
            identity.finishCreate(temporaryID, stored->id);
        else
            identity.abandonCreate(temporaryID);
        co_return stored ? WriteOutcome::done() : WriteOutcome::refused(failure);
    }
    // Starts from the current list, not from withPending: reloads and other sends may have changed
    // it during the await.
    QList<PlannerBoardChatMessage> next = m_messages;
    // Deleted while it was being sent: it goes as soon as it is stored, and does not show again.
    const bool deletedMeanwhile = !containsID(next, temporaryID);
    // Swaps the temporary row for the stored one, called X here. [A, temp-X] becomes [A, X]; if a
    // reload came first, [A, X, temp-X] also becomes [A, X]; if the user deleted the message
    // meanwhile, X is left out and only [A] remains.
    removeAllWithID(next, temporaryID);
    if (stored && deletedMeanwhile)
        removeAllWithID(next, stored->id);
    // A realtime reload may have brought the stored row first.
    else if (stored && !containsID(next, stored->id))
        next.append(*stored);
    setMessages(std::move(next));
    if (stored) {
        // Raised with no await since the list was swapped, so a load that resumes later sees both
        // the new row and the new count, and reads again.
        ++m_sendsLanded;
        identity.finishCreate(temporaryID, stored->id);
    } else {
        identity.abandonCreate(temporaryID);
    }
    // A failed send of a message the user has already deleted needs no error: it is gone, as they
    // wanted.
    if (stored || deletedMeanwhile)
        co_return WriteOutcome::done();
    setLastError(failure);
    co_return WriteOutcome::refused(failure);
}

QCoro::Task<void> ChatStore::edit(PlannerBoardChatMessage message, QString body)
{
    QPointer<ChatStore> self(this);
    const QString trimmed = UnicodeText::trimmed(body);
    // Blank text does not delete the message, and unchanged text saves a request.
    if (trimmed.isEmpty() || trimmed == message.bodyText)
        co_return;
    std::optional<PlannerBoardChatMessage> stored;
    try {
        const ChatRepository repository(m_supabase->client());
        stored = co_await repository.editMessage(message.id, trimmed);
    } catch (const std::exception &) {
    }
    if (!self)
        co_return;
    // The list was not touched before the answer, so there is nothing to roll back.
    if (!stored) {
        setLastError(QStringLiteral("Couldn't edit the message."));
        co_return;
    }
    replaceStored(*stored);
}

QCoro::Task<WriteOutcome> ChatStore::remove(PlannerBoardChatMessage message)
{
    QPointer<ChatStore> self(this);
    const QString id = message.id;
    // The lambdas below capture the repository and the id by value and not the store, so the
    // request does not depend on the store staying alive.
    const ChatRepository repository(m_supabase->client());
    const std::function<QCoro::Task<void>()> send = [repository, id]() -> QCoro::Task<void> {
        if (!isTemporaryID(id)) {
            co_await repository.deleteMessage(id);
            co_return;
        }
        // A message still being sent is deleted as soon as it is stored; one that never went
        // is gone with its row on screen.
        const std::function<bool()> requeue = [] { return false; };
        // The real id is not known here, so the write takes it as an argument, to be supplied once
        // send has linked it to the temporary one through finishCreate.
        const OfflineIdentity::Write write
            = [repository](QString realID) -> QCoro::Task<void> { co_await repository.deleteMessage(realID); };
        co_await OfflineIdentity::shared().send(id, requeue, write, ChatRepository::deletionWrite());
    };
    // Matches by id alone, so the row is found even if its text, pin or approval changed after the
    // caller took its copy.
    const std::function<bool(const PlannerBoardChatMessage &)> picked
        = [id](const PlannerBoardChatMessage &each) { return each.id == id; };
    const OptimisticEdit::Sentence sentence = OptimisticEdit::always(QStringLiteral("Couldn't delete the message."));
    const OptimisticEdit::RowList<PlannerBoardChatMessage> list
        = OptimisticEdit::listOf<PlannerBoardChatMessage, ChatStore>(this, &ChatStore::m_messages, &ChatStore::setMessages);
    // Handing over m_pendingEdits ties this delete to load: a reload answered before the delete
    // lands overlays it and does not bring the row back.
    const WriteOutcome outcome = co_await OptimisticEdit::removeRows<PlannerBoardChatMessage>(
        this, list, picked, send, sentence, m_pendingEdits);
    // The outcome is returned even when the store is gone; only lastError needs the store.
    if (self && !outcome)
        setLastError(outcome.refusal());
    co_return outcome;
}

QCoro::Task<void> ChatStore::togglePin(PlannerBoardChatMessage message)
{
    QPointer<ChatStore> self(this);
    // A message still being sent has no stored row to pin, so the call does nothing.
    if (isTemporaryID(message.id))
        co_return;
    const bool wasPinned = message.pinnedAt.has_value();
    QList<PlannerBoardChatMessage> next = m_messages;
    // The outer optional tells whether the message was in the list at all. The inner two hold its
    // earlier pin time and user, and are both empty when it was not pinned.
    std::optional<std::pair<std::optional<QString>, std::optional<QString>>> before;
    for (PlannerBoardChatMessage &existing : next) {
        if (existing.id != message.id)
            continue;
        before = std::pair(existing.pinnedAt, existing.pinnedByUserId);
        existing.pinnedAt = wasPinned ? std::nullopt : std::optional<QString>(ChatRepository::now());
        existing.pinnedByUserId = wasPinned ? std::nullopt : std::optional<QString>(m_userID);
        break;
    }
    setMessages(std::move(next));

    bool saved = false;
    try {
        const ChatRepository repository(m_supabase->client());
        // The direction comes from the message passed in, as does the change made to the list
        // above, so screen and request agree.
        co_await repository.setPinned(message.id, !wasPinned, m_userID);
        saved = true;
    } catch (const std::exception &) {
    }
    if (!self || saved)
        co_return;
    // Only the pin goes back; other changes that arrived meanwhile stay.
    if (before) {
        QList<PlannerBoardChatMessage> restored = m_messages;
        for (PlannerBoardChatMessage &existing : restored) {
            if (existing.id == message.id) {
                existing.pinnedAt = before->first;
                existing.pinnedByUserId = before->second;
                break;
            }
        }
        setMessages(std::move(restored));
    }
    setLastError(QStringLiteral("Couldn't update the pin."));
}

QCoro::Task<void> ChatStore::toggleReaction(PlannerBoardChatMessage message, QString emoji)
{
    QPointer<ChatStore> self(this);
    // Works out both the groups to show and whether this is an add or a removal, from the
    // reactions on screen at this moment. The request below must follow toggle.removal to match
    // what was shown.
    const ChatReactions::Toggle toggle = ChatReactions::toggled(m_reactionsByMessage.value(message.id), emoji);
    ChatReactionMap next = m_reactionsByMessage;
    next.insert(message.id, toggle.groups);
    setReactions(std::move(next));

    bool saved = false;
    try {
        const ChatRepository repository(m_supabase->client());
        if (toggle.removal)
            co_await repository.removeReaction(message.id, m_userID, emoji);
        else
            co_await repository.addReaction(message.id, m_userID, emoji);
        saved = true;
    } catch (const std::exception &) {
    }
    if (!self || saved)
        co_return;
    // Unlike a pin, a failed reaction is not rolled back by hand. The groups also hold other
    // people's reactions, which may have changed meanwhile, so all of them are read again.
    co_await reloadReactions();
    if (self)
        setLastError(QStringLiteral("Couldn't update the reaction."));
}

QString ChatStore::approvalFailureText(const QString &errorDescription)
{
    const QString words = UnicodeText::lowercased(errorDescription);
    // Checked before "member", because a refusal may contain both: "members cannot approve your
    // own request" has to give the sentence about one's own request. Text with neither, or no text
    // at all, gets the general sentence at the end.
    if (words.contains(QLatin1String("your own")))
        return QStringLiteral("You can't approve your own request.");
    if (words.contains(QLatin1String("member")))
        return QStringLiteral("Only workspace members can resolve this.");
    return QStringLiteral("Couldn't update the approval.");
}

QCoro::Task<void> ChatStore::resolveApproval(PlannerBoardChatMessage message, ChatApprovalStatus decision)
{
    QPointer<ChatStore> self(this);
    std::optional<PlannerBoardChatMessage> stored;
    QString failure;
    try {
        const ChatRepository repository(m_supabase->client());
        stored = co_await repository.resolveApproval(message.id, decision, std::nullopt);
    } catch (const std::exception &error) {
        // Copied here because the exception, and the text it owns, may be gone after the catch
        // block.
        failure = QString::fromUtf8(error.what());
    }
    if (!self)
        co_return;
    if (!stored) {
        setLastError(approvalFailureText(failure));
        co_return;
    }
    replaceStored(*stored);
}

// MARK: realtime

void ChatStore::startRealtime()
{
    // A second call keeps the running feed, so the board is not followed twice.
    if (m_feed)
        return;
    QPointer<ChatStore> self(this);
    m_feed = new RowChangeFeed(
        m_supabase->client(), QStringLiteral("board_chat_") + m_boardID, QStringLiteral("planner_board_chat"),
        PostgresChangeFilter::eqFilter(QStringLiteral("board_id"), m_boardID),
        [self]() -> QCoro::Task<void> {
            // The feed may call this at any time, so the guard is tested before the store is used.
            if (self)
                co_await self->load();
        },
        this);
    // True when a load has finished or is under way at this moment, false for a store that has not
    // been read yet.
    m_feed->start(m_hasLoaded || m_isLoading);
}

void ChatStore::stopRealtime()
{
    delete m_feed;
    // startRealtime and load both look at this pointer, so it must not keep pointing at the
    // deleted feed. A repeated stop then deletes null, which does nothing.
    m_feed = nullptr;
}
