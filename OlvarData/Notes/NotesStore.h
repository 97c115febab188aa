#pragma once

#include "OlvarCore/Model/PlannerNote.h"
#include "OlvarData/Notes/NoteSearchTexts.h"
#include "OlvarData/Rows/PendingEdits.h"
#include "OlvarData/Rows/WriteOutcome.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>

class OlvarSupabase;
class RowChangeFeed;

// The signed-in user's notes, the same in every workspace. Filled from the disk cache when made,
// reloaded on demand and on every change of the user's note rows; edits show at once and rewrite
// the cache before the backend answers. Main thread only.
class NotesStore : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QList<PlannerNote> notes READ notes NOTIFY notesChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(QString lastError READ lastErrorText NOTIFY lastErrorChanged)
    Q_PROPERTY(QDateTime lastLoadedAt READ lastLoadedAt NOTIFY lastLoadedAtChanged)

public:
    NotesStore(std::shared_ptr<OlvarSupabase> supabase, QString userID, QObject *parent = nullptr);
    ~NotesStore() override;

    const QString &userID() const { return m_userID; }
    const QList<PlannerNote> &notes() const { return m_notes; }
    bool isLoading() const { return m_isLoading; }
    const std::optional<QString> &lastError() const { return m_lastError; }
    QDateTime lastLoadedAt() const { return m_lastLoadedAt; }
    // Every note's title and body lowered for the search, following each change of the notes
    // (only a changed note is lowered again); shared with the screens that search them.
    const std::shared_ptr<NoteSearchTexts> &searchTexts() const { return m_searchTexts; }
    // The realtime task: present while the notes channel is followed.
    bool hasRealtimeTask() const { return m_feed != nullptr; }

    // The screen clears the sentence once shown.
    void setLastError(std::optional<QString> error);
    // The sentence of a load that failed; the notes shown stay as they were.
    static QString loadFailure();

    QString cacheKey() const;
    QCoro::Task<void> load();
    QCoro::Task<void> refreshIfStale(double maxAgeSeconds);
    // A new empty note, first in the list; nothing when the backend refused it.
    QCoro::Task<std::optional<PlannerNote>> create();
    // Keeps the new text locally even when the backend refuses it, so no typing is lost: a text
    // not saved stays marked unsaved, survives loads and restarts, and is sent again by
    // `saveUnsaved` (which every load that reaches the backend runs). A text that only waits for
    // the backend is done: it is kept, and counts on the sync line; only a refusal is told.
    QCoro::Task<WriteOutcome> save(PlannerNote note, QString title, QString body);
    // Whether the note holds text the backend does not have yet.
    bool isUnsaved(const QString &id) const { return m_unsaved.contains(id); }
    // Each text whose note is gone is kept aside among the changes to review, with the reason.
    QCoro::Task<void> saveUnsaved();
    // Kept on disk while the backend cannot be reached, like every edit of a stored row.
    QCoro::Task<WriteOutcome> togglePin(PlannerNote note);
    QCoro::Task<void> remove(PlannerNote note);
    void startRealtime();
    void stopRealtime();

signals:
    void notesChanged();
    void unsavedChanged();
    void isLoadingChanged();
    void lastErrorChanged();
    void lastLoadedAtChanged();

private:
    QString lastErrorText() const { return m_lastError.value_or(QString()); }
    void setNotes(QList<PlannerNote> notes);
    void writeCache() const;
    QString unsavedCacheKey() const;
    void setUnsaved(const QString &id, std::optional<PlannerNote> text);
    // Tells the sync line how many notes hold text the backend does not have.
    void countUnsaved() const;
    // Text of a note that a load no longer lists: sent once more, and kept aside among the
    // changes to review with the backend's reason when it reaches no row.
    QCoro::Task<void> keepAsideIfGone(PlannerNote text);
    // The notes with the texts not saved yet laid over them.
    QList<PlannerNote> withUnsaved(QList<PlannerNote> notes) const;
    // Pinned notes first, then the most recently changed.
    static QList<PlannerNote> sorted(QList<PlannerNote> notes);
    void setLoading(bool loading);

    std::shared_ptr<OlvarSupabase> m_supabase;
    QString m_userID;
    QList<PlannerNote> m_notes;
    std::shared_ptr<NoteSearchTexts> m_searchTexts = std::make_shared<NoteSearchTexts>();
    QHash<QString, PlannerNote> m_unsaved; // texts the backend does not have yet, by note
    QSet<QString> m_removing;              // deletes sent and not answered yet
    // The id of a create whose answer never came: the next create goes under it, so that a note
    // the server stored is found rather than made twice.
    std::optional<QString> m_unansweredCreate;
    bool m_isLoading = false;
    bool m_wasOffline = false;
    bool m_savingUnsaved = false;
    std::optional<QString> m_lastError;
    QDateTime m_lastLoadedAt;
    RowChangeFeed *m_feed = nullptr;
    // Saves not answered yet, or stored after a load on its way was asked for.
    PendingEdits<PlannerNote> m_pendingEdits;
};
