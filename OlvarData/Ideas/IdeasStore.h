#pragma once

#include "OlvarCore/Model/PlannerIdea.h"
#include "OlvarCore/Model/PlannerTag.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class OlvarSupabase;
class RowChangeFeed;

// The signed-in user's saved ideas and tags in one scope. Filled from the disk caches when
// made, reloaded on demand and on every change of the user's idea and tag rows. Main thread only.
class IdeasStore : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QList<PlannerIdea> ideas READ ideas NOTIFY ideasChanged)
    Q_PROPERTY(QList<PlannerTag> tags READ tags NOTIFY tagsChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(QString lastError READ lastErrorText NOTIFY lastErrorChanged)
    Q_PROPERTY(QDateTime lastLoadedAt READ lastLoadedAt NOTIFY lastLoadedAtChanged)

public:
    IdeasStore(std::shared_ptr<OlvarSupabase> supabase, QString userID, std::optional<QString> organizationID,
               QObject *parent = nullptr);
    ~IdeasStore() override;

    const QString &userID() const { return m_userID; }
    const std::optional<QString> &organizationID() const { return m_organizationID; }
    const QList<PlannerIdea> &ideas() const { return m_ideas; }
    const QList<PlannerTag> &tags() const { return m_tags; }
    bool isLoading() const { return m_isLoading; }
    const std::optional<QString> &lastError() const { return m_lastError; }
    QDateTime lastLoadedAt() const { return m_lastLoadedAt; }
    bool isRealtimeRunning() const { return m_ideasFeed != nullptr; }

    QString ideasCacheKey() const;
    QString tagsCacheKey() const;

    // Reloads ideas and tags and rewrites both caches; a failed idea query keeps everything and
    // sets "Couldn't load your saved ideas.".
    QCoro::Task<void> load();
    QCoro::Task<void> loadTags();
    void startRealtime();
    void stopRealtime();

signals:
    void ideasChanged();
    void tagsChanged();
    void isLoadingChanged();
    void lastErrorChanged();
    void lastLoadedAtChanged();

private:
    QString lastErrorText() const { return m_lastError.value_or(QString()); }
    QCoro::Task<QList<PlannerIdea>> fetchIdeas() const;
    QCoro::Task<QList<PlannerTag>> fetchTags() const;
    void applyTags(const QList<PlannerTag> &answer);
    void publishSharedTags() const;
    void setIdeas(QList<PlannerIdea> ideas);
    void setTags(QList<PlannerTag> tags);
    void setLoading(bool loading);
    void setLastError(std::optional<QString> error);
    RowChangeFeed *makeFeed(const QString &name, const QString &table, const QString &filter, bool tagsOnly);

    std::shared_ptr<OlvarSupabase> m_supabase;
    QString m_userID;
    std::optional<QString> m_organizationID;
    QString m_channelToken;
    QList<PlannerIdea> m_ideas;
    QList<PlannerTag> m_tags;
    bool m_isLoading = false;
    std::optional<QString> m_lastError;
    QDateTime m_lastLoadedAt;
    RowChangeFeed *m_ideasFeed = nullptr;
    QList<RowChangeFeed *> m_tagFeeds;
};
