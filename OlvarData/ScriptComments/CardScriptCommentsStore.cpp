/*
 * Holds one card's comments, share and link editors in memory and signals when one of them
 * changes. Reads and writes are coroutines that go through a repository made for the call; after a
 * wait they check a QPointer to the store before touching a member, since the store may be gone by
 * then. Realtime notices bring no data into the list: they start a timer, and its end runs load()
 * again. The set of deleted ids ties remove() to load(), so a slow read can't bring a deleted
 * comment back. Refused writes leave their sentence in lastError, while failed reads of comments
 * or share are logged.
 */
#include "OlvarData/ScriptComments/CardScriptCommentsStore.h"

#include "OlvarData/Backend/OlvarSupabase.h"
#include "OlvarData/Backend/RestRows.h"
#include "OlvarData/ObservableField.h"
#include "OlvarData/Realtime/RowChangeFeed.h"
#include "OlvarData/Rows/OptimisticRows.h"
#include "OlvarData/ScriptComments/ScriptCommentsRepository.h"

#include "OlvarCore/Script/ScriptCommentRules.h"
#include "Platform/BackendClient/BackendClient.h"
#include "Platform/BackendClient/BackendError.h"
#include "Platform/BackendClient/PostgresChange.h"
#include "Platform/BackendClient/RealtimeChannel.h"
#include "Platform/BackendClient/RealtimeClient.h"

#include <QLoggingCategory>
#include <QTimer>

Q_LOGGING_CATEGORY(lcScriptComments, "com.olvar.planner.script-comments")

namespace {

constexpr int reloadDelayMs = 400;

} // namespace

// Loads and subscribes nothing by itself; the owner calls load(), loadShare() and startRealtime().
// The channel token is drawn once here, so channelName() stays the same through any later stop and
// start.
CardScriptCommentsStore::CardScriptCommentsStore(std::shared_ptr<OlvarSupabase> supabase, QString cardID,
                                                 std::optional<QString> organizationID, std::optional<QString> userID,
                                                 QObject *parent)
    : QObject(parent)
    , m_supabase(std::move(supabase))
    , m_cardID(std::move(cardID))
    , m_organizationID(std::move(organizationID))
    , m_userID(std::move(userID))
    , m_channelToken(RowChangeFeed::makeChannelToken())
{ }

CardScriptCommentsStore::~CardScriptCommentsStore()
{
    // Done while the members are still whole: leaving the channel needs the client that m_supabase
    // holds.
    stopRealtime();
}

QString CardScriptCommentsStore::channelName() const
{
    return QStringLiteral("planner_script_comments_") + m_cardID + QLatin1Char('_') + m_channelToken;
}

// True from startRealtime() on, before the server has confirmed anything. The pointer is a
// QPointer, so this also turns false when the channel object is destroyed elsewhere.
bool CardScriptCommentsStore::isRealtimeRunning() const
{
    return m_channel != nullptr;
}

bool CardScriptCommentsStore::isRealtimeSubscribed() const
{
    return m_channel && m_channel->state() == RealtimeChannel::State::Joined;
}

QList<ScriptCommentThread> CardScriptCommentsStore::threads() const
{
    return ScriptCommentRules::threads(m_comments);
}

QList<ScriptCommentThread> CardScriptCommentsStore::threadsResolved(bool resolved) const
{
    QList<ScriptCommentThread> result = threads();
    // The root alone decides where a thread belongs; the flags of its replies are not looked at.
    // The threads are built anew from the comments on each call, so the removal touches a private
    // list.
    result.removeIf([resolved](const ScriptCommentThread &thread) { return thread.root.resolved != resolved; });
    return result;
}

qint64 CardScriptCommentsStore::openCount() const
{
    return ScriptCommentRules::openCount(m_comments);
}

std::optional<QUrl> CardScriptCommentsStore::shareURL() const
{
    // A link needs a share row that is active and has a token. What the link lets people do plays
    // no part here.
    if (!m_share || !m_share->isActive || m_share->token.isEmpty())
        return std::nullopt;
    return ScriptCommentRules::shareURL(m_supabase->config().apiBaseURL, m_share->token);
}

void CardScriptCommentsStore::setLastError(std::optional<QString> error)
{
    // Setting the same sentence twice in a row signals once, so a repeated failure shows again
    // only if the sentence was cleared in between.
    if (assignIfChanged(m_lastError, std::move(error)))
        emit lastErrorChanged();
}

void CardScriptCommentsStore::setComments(QList<ScriptComment> comments)
{
    if (assignIfChanged(m_comments, std::move(comments)))
        emit commentsChanged();
}

// Replaces the comment with the same id, or appends it. Matching by id keeps a posted comment
// single when a realtime reload has already brought it in. Appending suits a new comment because
// the backend lists them oldest first. The change is made on a copy, so that setComments() still
// has the old list to compare with.
void CardScriptCommentsStore::putComment(const ScriptComment &comment)
{
    QList<ScriptComment> next = m_comments;
    const auto found
        = std::find_if(next.begin(), next.end(), [&](const ScriptComment &c) { return c.id == comment.id; });
    if (found != next.end())
        *found = comment;
    else
        next.append(comment);
    setComments(std::move(next));
}

void CardScriptCommentsStore::setShare(std::optional<ScriptShare> share)
{
    if (assignIfChanged(m_share, std::move(share)))
        emit shareChanged();
}

void CardScriptCommentsStore::setEditors(QList<ScriptShareEditor> editors)
{
    if (assignIfChanged(m_editors, std::move(editors)))
        emit editorsChanged();
}

// Field and signal must belong together: a wrong pair would change one property and notify the
// bindings of another.
void CardScriptCommentsStore::setFlag(bool &field, bool value, void (CardScriptCommentsStore::*signal)())
{
    if (assignIfChanged(field, value))
        emit(this->*signal)();
}

QCoro::Task<void> CardScriptCommentsStore::load()
{
    QPointer<CardScriptCommentsStore> self(this);
    const ScriptCommentsRepository repository(m_supabase);
    try {
        QList<ScriptComment> answer = co_await repository.listComments(m_cardID);
        if (!self)
            co_return;
        // An empty answer may wipe a list that holds comments only when the session is fresh;
        // otherwise the old list stays. With three comments held and no fresh session, an empty
        // answer leaves the three, while an answer of two replaces them. Over an empty list any
        // answer goes in.
        if (!answer.isEmpty() || m_comments.isEmpty() || m_supabase->hasFreshSession()) {
            // An answer read before a delete from here landed still holds the deleted comment, and
            // a deleted row sends no change notice that would correct it later.
            answer.removeIf([this](const ScriptComment &c) {
                // remove() notes just the id it was given, so the replies of a deleted thread are
                // recognised by their parent.
                return m_deleted.contains(c.id) || (c.parentId && m_deleted.contains(*c.parentId));
            });
            setComments(std::move(answer));
        }
    } catch (const std::exception &error) {
        if (!self)
            co_return;
        qCCritical(lcScriptComments).noquote()
            << QStringLiteral("load failed card=%1: %2").arg(m_cardID, QString::fromUtf8(error.what()));
        // A failed read leaves the comments as they are. Only an error code that means the tables
        // are missing marks the feature unavailable; nothing here takes that mark back, and
        // startRealtime() then opens no channel.
        const auto *backend = dynamic_cast<const BackendError *>(&error);
        if (backend && ScriptCommentRules::isMissingSchema(backend->code()))
            setFlag(m_isUnavailable, true, &CardScriptCommentsStore::isUnavailableChanged);
    }
    // Set after a failure too: it says that a first attempt has ended, not that comments were
    // received.
    setFlag(m_isLoaded, true, &CardScriptCommentsStore::isLoadedChanged);
}

// Reads the share first, then the editors if they matter. A failed share read ends the work before
// shareLoaded is touched; a failed editors read does not.
QCoro::Task<void> CardScriptCommentsStore::loadShare()
{
    QPointer<CardScriptCommentsStore> self(this);
    const ScriptCommentsRepository repository(m_supabase);
    std::optional<ScriptShare> share;
    try {
        std::optional<ScriptShare> answer = co_await repository.fetchShare(m_cardID);
        share = std::move(answer);
    } catch (const std::exception &error) {
        if (!self)
            co_return;
        qCCritical(lcScriptComments).noquote()
            << QStringLiteral("share load failed: %1").arg(QString::fromUtf8(error.what()));
        // The share, the editors and shareLoaded keep their earlier values, so a screen can tell a
        // failed refresh from a share that was never read.
        setFlag(m_shareLoadFailed, true, &CardScriptCommentsStore::shareLoadFailedChanged);
        co_return;
    }
    if (!self)
        co_return;
    setShare(share);
    setFlag(m_shareLoadFailed, false, &CardScriptCommentsStore::shareLoadFailedChanged);
    // Editors are read when the link allows editing, and also when some are already known, so that
    // the list stays current after the link's access has changed. With other access and no known
    // editors, the second request is saved.
    const bool wantsEditors = (share && share->access == QLatin1String("edit")) || !m_editors.isEmpty();
    if (wantsEditors) {
        try {
            QList<ScriptShareEditor> editors = co_await repository.listEditors(m_cardID);
            if (!self)
                co_return;
            setEditors(std::move(editors));
        } catch (const std::exception &) {
            // The failure is dropped: the earlier editors stay, and the share, which was read,
            // still counts as loaded.
            if (!self)
                co_return;
        }
    }
    setFlag(m_shareLoaded, true, &CardScriptCommentsStore::shareLoadedChanged);
}

QCoro::Task<bool> CardScriptCommentsStore::post(QString text, std::optional<QString> parentID)
{
    const std::optional<QString> body = ScriptCommentRules::tidyBody(text);
    if (!body) {
        // tidyBody() gives nothing both for a blank text and for one that is too long; trimming
        // the text again tells which sentence fits.
        if (text.trimmed().isEmpty())
            setLastError(QStringLiteral("Write something first."));
        else
            setLastError(QStringLiteral("A comment can be up to ") + QString::number(ScriptCommentRules::bodyMax)
                         + QStringLiteral(" characters."));
        co_return false;
    }
    QPointer<CardScriptCommentsStore> self(this);
    // Raised after the text has passed, so a rejected text returns without leaving the flag up.
    setFlag(m_isPosting, true, &CardScriptCommentsStore::isPostingChanged);
    const ScriptCommentsRepository repository(m_supabase);
    std::optional<QString> failure;
    try {
        const ScriptComment stored = co_await repository.postComment(m_cardID, *body, parentID, m_organizationID);
        if (!self)
            co_return false;
        putComment(stored);
    } catch (const std::exception &error) {
        // Worded before the check on the store, which is fine because commentErrorMessage() is
        // static and needs none of its members.
        failure = ScriptCommentsRepository::commentErrorMessage(error);
    }
    if (!self)
        co_return false;
    // The sentence is in place before isPosting falls, so a screen that reacts to the flag already
    // finds it. A successful post leaves an older sentence alone.
    if (failure)
        setLastError(failure);
    setFlag(m_isPosting, false, &CardScriptCommentsStore::isPostingChanged);
    co_return !failure.has_value();
}

namespace {

// The sentence for a refused write of a comment: `noRow` when the write reached no row (the user
// lacks the right), else the server's own.
OptimisticEdit::Sentence commentsRefusal(std::shared_ptr<bool> reachedNoRow, QString noRow)
{
    // The flag is shared and read when the sentence is asked for, because the send step sets it
    // long after this function has returned. An exception that is no std::exception also ends in
    // `noRow`.
    return [reachedNoRow, noRow](std::exception_ptr failure) -> QString {
        if (!*reachedNoRow) {
            try {
                std::rethrow_exception(failure);
            } catch (const std::exception &error) {
                return ScriptCommentsRepository::commentErrorMessage(error);
            } catch (...) { }
        }
        return noRow;
    };
}

} // namespace

QCoro::Task<WriteOutcome> CardScriptCommentsStore::setResolved(ScriptComment comment, bool resolved)
{
    const QString id = comment.id;
    // A comment that has left the list meanwhile, by a delete or a reload, counts as done, and no
    // request is sent.
    if (std::none_of(m_comments.cbegin(), m_comments.cend(), [&id](const ScriptComment &c) { return c.id == id; }))
        co_return WriteOutcome::done();
    RowEdit<ScriptComment> edit;
    edit.set(&ScriptComment::resolved, resolved);
    QPointer<CardScriptCommentsStore> self(this);
    // Finds the comment by id at each call instead of keeping a position or a copy, since a reload
    // may replace the list between showing the edit and putting it back. If the comment has gone
    // by then, nothing happens, so a refused edit can't add it again.
    const OptimisticEdit::RowChange<ScriptComment> change = [self, id](const std::function<void(ScriptComment &)> &fn) {
        if (!self)
            return;
        const auto current = std::find_if(self->m_comments.cbegin(), self->m_comments.cend(),
                                          [&id](const ScriptComment &c) { return c.id == id; });
        if (current == self->m_comments.cend())
            return;
        ScriptComment changed = *current;
        fn(changed);
        self->putComment(changed);
    };
    const ScriptCommentsRepository repository(m_supabase);
    // Shared with the send step, which runs in its own coroutine frame, so that the server's row
    // can be read here afterwards.
    const auto stored = std::make_shared<std::optional<ScriptComment>>();
    // No row changed: the user may not resolve comments on this card.
    const auto reachedNoRow = std::make_shared<bool>(false);
    const std::function<QCoro::Task<void>()> send = [repository, id, resolved, stored, reachedNoRow]() -> QCoro::Task<void> {
        std::optional<ScriptComment> answer = co_await repository.setResolved(id, resolved);
        *stored = std::move(answer);
        *reachedNoRow = !*stored;
        // An update that matches no row is no error to the backend. Throwing turns it into a
        // failure, so that the optimistic step puts the old value back.
        if (*reachedNoRow)
            throw RestRows::noRowReached();
    };
    const OptimisticEdit::Sentence sentence
        = commentsRefusal(reachedNoRow, QStringLiteral("Only teammates who can edit this card can resolve comments."));
    const WriteOutcome outcome = co_await OptimisticEdit::run<ScriptComment>(this, edit, change, send, sentence);
    if (!self)
        co_return outcome;
    // The server's row replaces the edited one, bringing along whatever else changed in it.
    if (outcome && *stored)
        putComment(**stored);
    if (!outcome)
        setLastError(outcome.refusal());
    co_return outcome;
}

QCoro::Task<WriteOutcome> CardScriptCommentsStore::remove(ScriptComment comment)
{
    const QString id = comment.id;
    // Noted before the request goes out, so that a load that ends while the delete is under way
    // already leaves the comment out.
    m_deleted.insert(id);
    QPointer<CardScriptCommentsStore> self(this);
    const OptimisticEdit::RowList<ScriptComment> list{
        [self] { return self ? self->m_comments : QList<ScriptComment>(); },
        [self](QList<ScriptComment> comments) {
            if (self)
                self->setComments(std::move(comments));
        },
    };
    const ScriptCommentsRepository repository(m_supabase);
    // No row went: the user may delete only their own comments on this card.
    const auto reachedNoRow = std::make_shared<bool>(false);
    const std::function<QCoro::Task<void>()> send = [repository, id, reachedNoRow]() -> QCoro::Task<void> {
        *reachedNoRow = !co_await repository.deleteComment(id);
        // As in setResolved(), a delete that reached nothing has to be thrown to count as refused.
        if (*reachedNoRow)
            throw RestRows::noRowReached();
    };
    const OptimisticEdit::Sentence sentence = commentsRefusal(
        reachedNoRow, QStringLiteral("You can delete your own comments, or any comment if you can edit this card."));
    // A thread goes with its replies.
    const std::function<bool(const ScriptComment &)> picked
        = [id](const ScriptComment &c) { return c.id == id || c.parentId == id; };
    const WriteOutcome outcome = co_await OptimisticEdit::removeRows<ScriptComment>(this, list, picked, send, sentence);
    // After a success the id stays in m_deleted for the life of the store, because a read begun
    // before the delete may still be on its way.
    if (!self || outcome)
        co_return outcome;
    // The comment still exists on the server, so its id must leave the set, or the next load()
    // would hide it.
    m_deleted.remove(id);
    setLastError(outcome.refusal());
    co_return outcome;
}

namespace {
// A web API refusal carries a sentence for the user; other failures get the caller's.
QString describe(const std::exception &error, const QString &fallback)
{
    if (const auto *api = dynamic_cast<const ScriptCommentsRepository::APIError *>(&error))
        return api->errorDescription();
    return fallback;
}
} // namespace

QCoro::Task<void> CardScriptCommentsStore::updateShare(QString access)
{
    // Without an organization no request is made and no sentence is set.
    if (!m_organizationID)
        co_return;
    QPointer<CardScriptCommentsStore> self(this);
    setFlag(m_isSavingShare, true, &CardScriptCommentsStore::isSavingShareChanged);
    const ScriptCommentsRepository repository(m_supabase);
    std::optional<QString> failure;
    try {
        ScriptShare share = co_await repository.updateShare(m_cardID, access, m_organizationID);
        if (!self)
            co_return;
        setShare(std::move(share));
    } catch (const std::exception &error) {
        failure = describe(error, QStringLiteral("Couldn’t update the link."));
    }
    if (!self)
        co_return;
    // After a failure the share is read again, because the change may have reached the server even
    // though its answer did not arrive. isSavingShare stays up until that read has ended too.
    if (failure) {
        setLastError(failure);
        co_await loadShare();
        if (!self)
            co_return;
    }
    setFlag(m_isSavingShare, false, &CardScriptCommentsStore::isSavingShareChanged);
}

QCoro::Task<void> CardScriptCommentsStore::setEditorRemoved(ScriptShareEditor editor, bool removed)
{
    QPointer<CardScriptCommentsStore> self(this);
    const ScriptCommentsRepository repository(m_supabase);
    std::optional<ScriptShareEditor> stored;
    std::optional<QString> failure;
    try {
        std::optional<ScriptShareEditor> answer = co_await repository.setEditorRemoved(editor.id, removed);
        stored = std::move(answer);
        // An empty answer means that the update reached no row, which is reported as a missing
        // right.
        if (!stored)
            failure = QStringLiteral("Only teammates who can edit this card can change who edits it.");
    } catch (const std::exception &error) {
        failure = describe(error, QStringLiteral("Couldn’t change their access."));
    }
    if (!self)
        co_return;
    if (failure) {
        setLastError(failure);
        co_return;
    }
    QList<ScriptShareEditor> next = m_editors;
    // The entry is replaced by the server's row, not taken out, even when the editor was removed.
    // If a reload has dropped the entry meanwhile, nothing is added.
    for (ScriptShareEditor &entry : next) {
        if (entry.id == stored->id)
            entry = *stored;
    }
    setEditors(std::move(next));
}

QCoro::Task<void> CardScriptCommentsStore::stopSharing()
{
    if (!m_organizationID)
        co_return;
    QPointer<CardScriptCommentsStore> self(this);
    setFlag(m_isSavingShare, true, &CardScriptCommentsStore::isSavingShareChanged);
    const ScriptCommentsRepository repository(m_supabase);
    std::optional<QString> failure;
    try {
        co_await repository.stopSharing(m_cardID, m_organizationID);
    } catch (const std::exception &error) {
        failure = describe(error, QStringLiteral("Couldn’t stop sharing."));
    }
    if (!self)
        co_return;
    // The answer to a stop carries no share back, so the state after it has to be read. If that
    // read fails, the old share stays and shareLoadFailed tells so.
    if (failure)
        setLastError(failure);
    else
        co_await loadShare();
    if (!self)
        co_return;
    setFlag(m_isSavingShare, false, &CardScriptCommentsStore::isSavingShareChanged);
}

void CardScriptCommentsStore::startRealtime()
{
    // A second call while a channel is held does nothing. The other condition counts only once a
    // load() has found the tables missing.
    if (m_channel || m_isUnavailable)
        return;
    RealtimeChannel *channel = m_supabase->client()->realtime()->channel(channelName());
    m_channel = channel;
    QPointer<CardScriptCommentsStore> self(this);
    // Each kind of change gets its own listener, both narrowed to this card's rows.
    for (const PostgresChangeEvent event : {PostgresChangeEvent::Insert, PostgresChangeEvent::Update}) {
        PostgresChangeFilter filter;
        filter.event = event;
        filter.table = QStringLiteral("planner_script_comments");
        filter.filter = PostgresChangeFilter::eqFilter(QStringLiteral("card_id"), m_cardID);
        channel->onPostgresChanges(
            filter,
            [self](const PostgresChange &) {
                if (self)
                    self->scheduleReload();
            },
            this);
    }
    // Comments made before the channel joined, or while the connection was away, reached no
    // channel, and the server may have had to drop some it owed: they are read as a burst of
    // changes would be.
    connect(channel, &RealtimeChannel::joined, this, &CardScriptCommentsStore::scheduleReload);
    connect(channel, &RealtimeChannel::changesMissed, this, &CardScriptCommentsStore::scheduleReload);
    // Joined last, when the listeners and both connections are in place, so that no early notice
    // goes unheard.
    RowChangeFeed::join(channel);
}

void CardScriptCommentsStore::scheduleReload()
{
    // A burst of changes costs one reload, 0.4 seconds after the last of them.
    if (!m_reloadTimer) {
        m_reloadTimer = new QTimer(this);
        m_reloadTimer->setSingleShot(true);
        m_reloadTimer->setInterval(reloadDelayMs);
        // The returned task can be dropped: a QCoro task starts at once and runs on without its
        // handle, and load() handles its own failures.
        connect(m_reloadTimer, &QTimer::timeout, this, [this] { load(); });
    }
    // Starting a running QTimer begins its interval again. Notices at 0, 300 and 600 ms lead to
    // one load at 1000 ms.
    m_reloadTimer->start();
}

void CardScriptCommentsStore::stopRealtime()
{
    // A reload still waiting is cancelled; a load() already under way runs to its end.
    if (m_reloadTimer)
        m_reloadTimer->stop();
    if (!m_channel)
        return;
    // The member is cleared before the channel is removed, so isRealtimeRunning() is already false
    // during the removal and a second call, such as the destructor's after an explicit stop, finds
    // nothing to do.
    QPointer<RealtimeChannel> channel = m_channel;
    m_channel = nullptr;
    RowChangeFeed::remove(m_supabase->client(), channel);
}
