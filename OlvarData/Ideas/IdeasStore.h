#pragma once

#include "OlvarCore/Model/PlannerIdea.h"
#include "OlvarCore/Model/PlannerTag.h"
#include "OlvarData/Ideas/IdeaChange.h"
#include "OlvarData/Ideas/IdeasDerivation.h"
#include "OlvarData/Rows/OptimisticEdit.h"
#include "OlvarData/Rows/SharedLoad.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QObject>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>

class OlvarSupabase;
class QTimer;
class RowChangeFeed;

// The signed-in user's saved ideas and tags in one scope, and the list the inbox derives from
// them. Filled from the disk caches when made, reloaded on demand, shortly after a burst of
// changes of the user's ideas, and on every change of the tags. Edits change the list first and
// put it back when the backend refuses. Main thread only.
class IdeasStore : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QList<PlannerIdea> ideas READ ideas NOTIFY ideasChanged)
    Q_PROPERTY(QList<PlannerTag> tags READ tags NOTIFY tagsChanged)
    Q_PROPERTY(QString search READ search WRITE setSearch NOTIFY searchChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(QString lastError READ lastErrorText NOTIFY lastErrorChanged)
    Q_PROPERTY(QDateTime lastLoadedAt READ lastLoadedAt NOTIFY lastLoadedAtChanged)

public:
    using Filter = IdeasFilter;
    static constexpr int realtimeReloadDelayMs = 600;

    IdeasStore(std::shared_ptr<OlvarSupabase> supabase, QString userID, std::optional<QString> organizationID,
               QObject *parent = nullptr);
    ~IdeasStore() override;

    // The backend handle, whose network client also fetches the ideas' stored voice notes.
    const std::shared_ptr<OlvarSupabase> &supabase() const { return m_supabase; }
    const QString &userID() const { return m_userID; }
    const std::optional<QString> &organizationID() const { return m_organizationID; }
    const QList<PlannerIdea> &ideas() const { return m_ideas; }
    const QList<PlannerTag> &tags() const { return m_tags; }
    Filter filter() const { return m_filter; }
    const QString &search() const { return m_search; }
    const std::optional<ContentPlatform> &platform() const { return m_platform; }
    const std::optional<QString> &tagID() const { return m_tagID; }
    bool isLoading() const { return m_isLoading; }
    const std::optional<QString> &lastError() const { return m_lastError; }
    QDateTime lastLoadedAt() const { return m_lastLoadedAt; }
    qint64 ideasRevision() const { return m_ideasRevision; }
    bool isRealtimeRunning() const { return m_ideasFeed != nullptr; }
    QStringList channelNames() const;

    void setFilter(Filter filter);
    void setSearch(const QString &search);
    void setPlatform(std::optional<ContentPlatform> platform);
    void setTagID(std::optional<QString> tagID);
    void setLastError(std::optional<QString> error);

    QString ideasCacheKey() const;
    QString tagsCacheKey() const;

    // The derived list, made once per change of ideas, filter, search, platform or tag.
    const DerivedIdeas &derived();
    // The ideas it shows, copied from the list once per derived list and only when asked for.
    const QList<PlannerIdea> &filteredIdeas();
    qsizetype count(Filter filter) { return derived().counts.value(filter, 0); }
    QList<ContentPlatform> availablePlatforms() { return derived().platforms; }
    bool hasActiveFilters() const;
    void clearFilters();
    qsizetype unreadCount() const;
    std::optional<PlannerTag> tag(const QString &id) const;

    // Reloads ideas and tags and rewrites both caches; a failed idea query keeps everything and
    // sets "Couldn't load your saved ideas.". Asked for while one is under way, it joins that one.
    QCoro::Task<void> load();
    // After a change the ideas must show it: waits for a load under way, then loads again.
    QCoro::Task<void> loadAfterChange();
    QCoro::Task<void> refreshIfStale(double maxAgeSeconds);
    QCoro::Task<void> loadTags();
    void startRealtime();
    void stopRealtime();
    // Loads once the changes have been quiet for a moment.
    void scheduleRealtimeReload();
    bool isRealtimeReloadPending() const;

    // Edits, each answering its own outcome and putting back only what it changed when refused.
    // An idea whose create is still queued offline is changed or removed in the queue; one whose
    // create is on its way gets the change once stored; a temporary id never reaches the backend.
    QCoro::Task<WriteOutcome> markRead(PlannerIdea idea);
    QCoro::Task<WriteOutcome> toggleFavorite(PlannerIdea idea);
    QCoro::Task<WriteOutcome> setArchived(PlannerIdea idea, bool archived);
    QCoro::Task<WriteOutcome> update(PlannerIdea idea, QString title, QString note,
                                     std::optional<ContentPlatform> platform, std::optional<QList<QString>> tagIDs);
    // Only the fields the change sets; none sends nothing and is done.
    QCoro::Task<WriteOutcome> updateFields(PlannerIdea idea, IdeaChange change);
    QCoro::Task<WriteOutcome> remove(PlannerIdea idea);
    QCoro::Task<std::optional<PlannerIdea>> create(QString title, QString note, std::optional<ContentPlatform> platform,
                                                   QList<QString> tagIDs);
    // Uploads the recording once and points the idea at it; done when both are done, refused with
    // the sentence to show otherwise (also set as lastError). The local file stays where it is,
    // whatever the outcome.
    QCoro::Task<WriteOutcome> attachVoiceNote(PlannerIdea idea, QString filePath, qint64 durationSeconds);
    // The card the idea became; nothing when it could not be promoted.
    QCoro::Task<std::optional<QString>> promote(PlannerIdea idea, QString boardID);
    QCoro::Task<std::optional<PlannerTag>> createTag(QString name, QString color);
    // A rename or recolour that changes nothing sends nothing and is done.
    QCoro::Task<WriteOutcome> updateTag(PlannerTag tag, std::optional<QString> name, std::optional<QString> color);
    QCoro::Task<WriteOutcome> deleteTag(PlannerTag tag);

signals:
    void ideasChanged();
    void tagsChanged();
    void filterChanged();
    void searchChanged();
    void platformChanged();
    void tagIDChanged();
    void isLoadingChanged();
    void lastErrorChanged();
    void lastLoadedAtChanged();

private:
    QCoro::Task<void> loadIdeas();
    struct DerivedKey
    {
        qint64 revision = -1;
        Filter filter = Filter::All;
        QString search;
        std::optional<ContentPlatform> platform;
        std::optional<QString> tagID;
        friend bool operator==(const DerivedKey &, const DerivedKey &) = default;
    };

    QString lastErrorText() const { return m_lastError.value_or(QString()); }
    void applyTags(const QList<PlannerTag> &answer);
    void publishSharedTags() const;
    void setIdeas(QList<PlannerIdea> ideas);
    void setTags(QList<PlannerTag> tags);
    void setLoading(bool loading);
    void sortTags();
    // Changes the store's copy of the idea, if it has one; answers the changed copy.
    std::optional<PlannerIdea> patchIdea(const QString &id, const std::function<void(PlannerIdea &)> &change);
    // Puts the store's copy of a queued idea into the offline queue, or `edit` into the queued
    // record of an idea it does not list; whether its create was queued.
    bool requeue(const QString &id, const std::function<void(PlannerIdea &)> &edit);
    // An idea made on this device is stored: it takes its real id.
    void adoptCreated(const QString &tempID, const QString &realID);
    // One optimistic edit of one idea, kept for the network when the backend cannot be reached. A
    // refusal answers `refusal`, and sets it as the last error unless the edit is one the store
    // keeps quiet about (the screen that asked still hears of it).
    QCoro::Task<WriteOutcome> editIdea(QString id, RowEdit<PlannerIdea> edit, QJsonObject patch, QString refusal,
                                       bool setsLastError = true);
    RowChangeFeed *makeFeed(const QString &name, const QString &table, const QString &filter, bool tagsOnly);
    QList<QPointer<RowChangeFeed>> tagFeeds() const;

    std::shared_ptr<OlvarSupabase> m_supabase;
    QString m_userID;
    std::optional<QString> m_organizationID;
    QString m_channelToken;
    QList<PlannerIdea> m_ideas;
    QList<PlannerTag> m_tags;
    Filter m_filter = Filter::All;
    QString m_search;
    std::optional<ContentPlatform> m_platform;
    std::optional<QString> m_tagID;
    bool m_isLoading = false;
    std::optional<QString> m_lastError;
    QDateTime m_lastLoadedAt;
    SharedLoad m_ideasLoad;
    qint64 m_ideasRevision = 0;
    DerivedKey m_derivedKey;
    DerivedIdeas m_derived;
    std::optional<QList<PlannerIdea>> m_filtered; // the derived list's ideas, once asked for
    IdeaSearchMemo m_searchMemo;
    RowChangeFeed *m_ideasFeed = nullptr;
    QList<RowChangeFeed *> m_tagFeeds;
    QTimer *m_reloadTimer = nullptr;
    QSet<QString> m_removing; // deletes sent and not answered yet
    PendingEdits<PlannerIdea> m_pendingEdits;
};
