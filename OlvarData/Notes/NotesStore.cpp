#include "OlvarData/Notes/NotesStore.h"
#include "OlvarData/Rows/PlannerTables.h"

#include "OlvarData/ObservableField.h"

#include "OlvarData/Backend/OlvarSupabase.h"
#include "OlvarData/Cache/JSONDiskCache.h"
#include "OlvarData/Notes/NotesRepository.h"
#include "OlvarData/PendingOps/OfflineErrors.h"
#include "OlvarData/PendingOps/OfflineIdentity.h"
#include "OlvarData/PendingOps/OfflineJournal.h"
#include "OlvarData/PendingOps/PendingOp.h"
#include "OlvarData/PendingOps/PendingOps.h"
#include "OlvarData/PendingOps/RefusedEdits.h"
#include "OlvarData/PendingOps/RowWrite.h"
#include "OlvarData/PendingOps/UserRecords.h"
#include "OlvarData/Realtime/RowChangeFeed.h"
#include "OlvarData/Rows/OptimisticRows.h"

#include "Platform/BackendClient/BackendClient.h"

#include <QPointer>
#include <QUuid>

#include <algorithm>

namespace {

using PlannerTables::notesTable;

} // namespace

NotesStore::NotesStore(std::shared_ptr<OlvarSupabase> supabase, QString userID, QObject *parent)
    : QObject(parent)
    , m_supabase(std::move(supabase))
    , m_userID(std::move(userID))
{
    for (const PlannerNote &note : UserRecords::load<PlannerNote>(unsavedCacheKey(), m_userID, "unsaved note text"))
        m_unsaved.insert(note.id, note);
    m_notes = withUnsaved(JSONDiskCache::load<PlannerNote>(cacheKey()).value_or(QList<PlannerNote>()));
    // Lowered for the search from now on, off this thread: long before the list opens.
    m_searchTexts->follow(m_notes);
    countUnsaved();
    // Text that waited for the backend goes as soon as the backend answers again.
    SyncStatus *status = PendingOps::shared().status();
    m_wasOffline = status->offline();
    connect(status, &SyncStatus::changed, this, [this, status] {
        const bool backAgain = m_wasOffline && !status->offline();
        m_wasOffline = status->offline();
        if (backAgain && !m_unsaved.isEmpty() && !m_savingUnsaved)
            saveUnsaved();
    });
}

void NotesStore::countUnsaved() const
{
    // Only the signed-in user's text counts on their sync line.
    if (PendingOps::shared().userID() == m_userID)
        PendingOps::shared().status()->setWaitingIn(QStringLiteral("notes"), int(m_unsaved.size()));
}

QString NotesStore::unsavedCacheKey() const
{
    return QStringLiteral("notes_unsaved_") + m_userID;
}

void NotesStore::setUnsaved(const QString &id, std::optional<PlannerNote> text)
{
    const bool changed = text ? m_unsaved.value(id) != *text || !m_unsaved.contains(id) : m_unsaved.remove(id) > 0;
    if (text)
        m_unsaved.insert(id, *text);
    if (!changed)
        return;
    // On disk before anything says the text waits: typing survives a crash.
    OfflineJournal::save(m_unsaved.values(), unsavedCacheKey());
    countUnsaved();
    emit unsavedChanged();
}

QList<PlannerNote> NotesStore::withUnsaved(QList<PlannerNote> notes) const
{
    for (PlannerNote &note : notes) {
        if (const auto unsaved = m_unsaved.constFind(note.id); unsaved != m_unsaved.cend()) {
            note.title = unsaved->title;
            note.body = unsaved->body;
        }
    }
    return notes;
}

NotesStore::~NotesStore()
{
    if (PendingOps::shared().userID() == m_userID)
        PendingOps::shared().status()->setWaitingIn(QStringLiteral("notes"), 0);
}

QString NotesStore::cacheKey() const
{
    return QStringLiteral("notes_") + m_userID;
}

void NotesStore::setNotes(QList<PlannerNote> notes)
{
    if (!assignIfChanged(m_notes, std::move(notes)))
        return;
    m_searchTexts->follow(m_notes);
    emit notesChanged();
}

void NotesStore::setLoading(bool loading)
{
    if (assignIfChanged(m_isLoading, loading))
        emit isLoadingChanged();
}

QString NotesStore::loadFailure()
{
    return QStringLiteral("Couldn't load your notes.");
}

void NotesStore::setLastError(std::optional<QString> error)
{
    if (assignIfChanged(m_lastError, std::move(error)))
        emit lastErrorChanged();
}

void NotesStore::writeCache() const
{
    JSONDiskCache::save(m_notes, cacheKey());
}

QList<PlannerNote> NotesStore::sorted(QList<PlannerNote> notes)
{
    std::stable_sort(notes.begin(), notes.end(), [](const PlannerNote &a, const PlannerNote &b) {
        if (a.isPinned != b.isPinned)
            return a.isPinned;
        return a.updatedAt > b.updatedAt;
    });
    return notes;
}

QCoro::Task<void> NotesStore::load()
{
    QPointer<NotesStore> self(this);
    setLoading(true);
    co_await RowChangeFeed::readyToRead(m_feed);
    if (!self)
        co_return;
    const NotesRepository repo(m_supabase->client());
    // Saves on their way, or stored after this load was asked for, lie over its answer.
    const PendingEdits<PlannerNote>::Reload reload = m_pendingEdits.reload();
    QList<PlannerNote> answer;
    try {
        answer = co_await repo.list();
    } catch (const std::exception &) {
        if (!self)
            co_return;
        setLastError(loadFailure());
        setLoading(false);
        co_return;
    }
    if (!self)
        co_return;
    // A create whose answer was lost and that the server stored shows now: the next create is a new note.
    if (m_unansweredCreate
        && std::any_of(answer.cbegin(), answer.cend(), [this](const PlannerNote &n) { return n.id == *m_unansweredCreate; }))
        m_unansweredCreate.reset();
    // A reload read before a delete landed must not bring the note back on screen.
    answer.removeIf([this](const PlannerNote &note) { return m_removing.contains(note.id); });
    reload.overlay(answer);
    if (!answer.isEmpty() || m_notes.isEmpty() || m_supabase->hasFreshSession()) {
        // Text the backend does not have yet is not overwritten by what it has.
        setNotes(withUnsaved(answer));
        writeCache();
    }
    setLastError(std::nullopt);
    m_lastLoadedAt = QDateTime::currentDateTimeUtc();
    emit lastLoadedAtChanged();
    setLoading(false);
    // The backend answers again: what could not be saved before goes now.
    co_await saveUnsaved();
}

QCoro::Task<void> NotesStore::saveUnsaved()
{
    QPointer<NotesStore> self(this);
    m_savingUnsaved = true;
    const QList<PlannerNote> waiting = m_unsaved.values();
    for (const PlannerNote &text : waiting) {
        if (!self)
            co_return;
        const bool listed
            = std::any_of(m_notes.cbegin(), m_notes.cend(), [&text](const PlannerNote &n) { return n.id == text.id; });
        if (listed)
            co_await save(text, text.title, text.body);
        else
            co_await keepAsideIfGone(text);
    }
    if (self)
        m_savingUnsaved = false;
}

QCoro::Task<void> NotesStore::keepAsideIfGone(PlannerNote text)
{
    QPointer<NotesStore> self(this);
    const RowWrite write = RowWrite::update(notesTable, QJsonObject{{QStringLiteral("title"), text.title},
                                                                    {QStringLiteral("body"), text.body}});
    std::exception_ptr failure;
    try {
        co_await RowWrite::send(write, m_supabase->client(), text.id);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure && PendingOps::classify(failure) != PendingOps::Failure::Refused)
        co_return; // it waits for the next time the backend answers
    if (failure) {
        // Deleted on another device: the text waits among the changes to review, with the
        // backend's reason, instead of disappearing.
        const QString reason = OfflineErrors::reason(failure);
        const KeptFollowUp change{QUuid::createUuid().toString(QUuid::WithoutBraces), text.id, text.id, write};
        RefusedEdits::setAside(RefusedEdit{change, reason}, m_userID);
    }
    if (m_unsaved.value(text.id) == text)
        setUnsaved(text.id, std::nullopt);
}

QCoro::Task<void> NotesStore::refreshIfStale(double maxAgeSeconds)
{
    if (m_lastLoadedAt.isValid()
        && double(m_lastLoadedAt.msecsTo(QDateTime::currentDateTimeUtc())) / 1000.0 < maxAgeSeconds)
        co_return;
    co_await load();
}

QCoro::Task<std::optional<PlannerNote>> NotesStore::create()
{
    QPointer<NotesStore> self(this);
    const NotesRepository repo(m_supabase->client());
    const QString id = m_unansweredCreate.value_or(PendingOp::makeRowId());
    m_unansweredCreate.reset();
    try {
        const PlannerNote stored = co_await repo.create(id, m_userID, QString(), QString());
        if (!self)
            co_return stored;
        if (std::none_of(m_notes.cbegin(), m_notes.cend(), [&](const PlannerNote &n) { return n.id == stored.id; }))
            setNotes(QList<PlannerNote>{stored} + m_notes);
        writeCache();
        co_return stored;
    } catch (...) {
        if (self && PendingOps::classify(std::current_exception()) != PendingOps::Failure::Refused)
            m_unansweredCreate = id;
    }
    if (self)
        setLastError(QStringLiteral("Couldn't create the note."));
    co_return std::nullopt;
}

QCoro::Task<WriteOutcome> NotesStore::save(PlannerNote note, QString title, QString body)
{
    QPointer<NotesStore> self(this);
    QList<PlannerNote> notes = m_notes;
    std::optional<PlannerNote> text;
    for (PlannerNote &each : notes) {
        if (each.id == note.id) {
            each.title = title;
            each.body = body;
            text = each;
            break;
        }
    }
    setNotes(std::move(notes));
    writeCache();
    if (text)
        setUnsaved(note.id, text);
    RowEdit<PlannerNote> edit;
    edit.set(&PlannerNote::title, title).set(&PlannerNote::body, body);
    PendingEdits<PlannerNote> pending = m_pendingEdits;
    const quint64 serial = pending.begin(note.id, edit);
    const NotesRepository repo(m_supabase->client());
    const QJsonObject patch{{QStringLiteral("title"), title}, {QStringLiteral("body"), body}};
    // Each save of the note waits for the one before it: the backend keeps the last text typed.
    const OfflineIdentity::Write write = [repo, patch](QString id) -> QCoro::Task<void> { co_await repo.update(id, patch); };
    std::exception_ptr failure;
    try {
        co_await OfflineIdentity::shared().send(note.id, [] { return false; }, write);
        pending.finish(serial, true);
        // Saved, unless newer text came meanwhile: that one stays marked until its own save.
        if (self && text && m_unsaved.value(note.id) == *text)
            setUnsaved(note.id, std::nullopt);
        co_return WriteOutcome::done();
    } catch (...) {
        failure = std::current_exception();
    }
    pending.finish(serial, false);
    // Not refused, only not sent: the text is on disk among those waiting, counted on the sync
    // line, and goes as soon as the backend answers again. Nothing is lost, so nothing failed.
    if (text && PendingOps::classify(failure) != PendingOps::Failure::Refused)
        co_return WriteOutcome::done();
    const QString refusal = QStringLiteral("Couldn't save the note.");
    if (self)
        setLastError(refusal);
    co_return WriteOutcome::refused(refusal);
}

QCoro::Task<WriteOutcome> NotesStore::togglePin(PlannerNote note)
{
    QPointer<NotesStore> self(this);
    const bool pinned = !note.isPinned;
    RowEdit<PlannerNote> edit;
    edit.set(&PlannerNote::isPinned, pinned);
    const OptimisticEdit::RowAccess<PlannerNote> access{
        [this](const QString &id, const std::function<void(PlannerNote &)> &fn) {
            QList<PlannerNote> notes = m_notes;
            for (PlannerNote &each : notes) {
                if (each.id == id)
                    fn(each);
            }
            setNotes(sorted(std::move(notes)));
            writeCache();
        },
        // A note is made on the backend before it shows: there is never a queued create to change.
        [](const QString &, const std::function<void(PlannerNote &)> &) { return false; },
    };
    const NotesRepository repo(m_supabase->client());
    const QJsonObject patch{{QStringLiteral("is_pinned"), pinned}};
    const OfflineIdentity::Write write = [repo, patch](QString id) -> QCoro::Task<void> { co_await repo.update(id, patch); };
    // Made offline, the pin waits on disk and reaches the note once the link is back.
    const RowWrite lasting = RowWrite::update(notesTable, patch).about(OptimisticEdit::titleIn(m_notes, note.id));
    const OptimisticEdit::Sentence sentence = OptimisticEdit::always(
        pinned ? QStringLiteral("Couldn't pin the note.") : QStringLiteral("Couldn't unpin the note."));
    const WriteOutcome outcome = co_await OptimisticEdit::editRow<PlannerNote>(this, note.id, edit, access, write,
                                                                              sentence, m_pendingEdits, lasting);
    if (self && !outcome)
        setLastError(outcome.refusal());
    co_return outcome;
}

QCoro::Task<void> NotesStore::remove(PlannerNote note)
{
    QPointer<NotesStore> self(this);
    const QString id = note.id;
    const OptimisticEdit::RowList<PlannerNote> list{
        [self] { return self ? self->m_notes : QList<PlannerNote>(); },
        [self](QList<PlannerNote> notes) {
            if (!self)
                return;
            self->setNotes(std::move(notes));
            self->writeCache();
        },
    };
    const NotesRepository repo(m_supabase->client());
    // Made offline, the delete waits on disk and reaches the note once the link is back; until
    // then reloads leave the note out.
    const RowWrite removal = RowWrite::removal(notesTable).about(OptimisticEdit::titleIn(m_notes, id));
    const std::function<QCoro::Task<void>()> send = [repo, id, removal]() -> QCoro::Task<void> {
        // A note is made on the backend before it shows: there is never a queued create to take back.
        const std::function<bool()> requeue = [] { return false; };
        const OfflineIdentity::Write write = [repo](QString realID) -> QCoro::Task<void> { co_await repo.remove(realID); };
        co_await OfflineIdentity::shared().send(id, requeue, write, removal);
    };
    m_removing.insert(id);
    const std::function<bool(const PlannerNote &)> picked = [id](const PlannerNote &each) { return each.id == id; };
    const OptimisticEdit::Sentence sentence = OptimisticEdit::always(QStringLiteral("Couldn't delete the note."));
    const WriteOutcome outcome
        = co_await OptimisticEdit::removeRows<PlannerNote>(this, list, picked, send, sentence, m_pendingEdits);
    if (!self)
        co_return;
    m_removing.remove(id);
    if (outcome)
        setUnsaved(id, std::nullopt);
    else
        setLastError(outcome.refusal());
}

void NotesStore::startRealtime()
{
    if (m_feed)
        return;
    QPointer<NotesStore> self(this);
    m_feed = new RowChangeFeed(
        m_supabase->client(), QStringLiteral("planner_notes_") + m_userID, notesTable,
        PostgresChangeFilter::eqFilter(QStringLiteral("user_id"), m_userID),
        [self]() -> QCoro::Task<void> {
            if (self)
                co_await self->load();
        },
        this);
    m_feed->start(m_lastLoadedAt.isValid() || m_isLoading);
}

void NotesStore::stopRealtime()
{
    delete m_feed;
    m_feed = nullptr;
}
