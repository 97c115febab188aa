#pragma once

#include "OlvarCore/Model/LivePost.h"
#include "OlvarData/Rows/WriteOutcome.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QLoggingCategory>
#include <QObject>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>
#include <utility>

namespace OptimisticEdit {
template<typename Row>
struct RowList;
}

class OlvarSupabase;

Q_DECLARE_LOGGING_CATEGORY(lcLivePosts)

// The published-post links of one card with the daily numbers of those whose numbers are fetched.
// Adding and removing show at once and are taken back if the backend refuses them; nothing is kept
// on disk. Main thread only.
class CardLivePostsStore : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QList<LivePost> posts READ posts NOTIFY postsChanged)
    Q_PROPERTY(bool isLoaded READ isLoaded NOTIFY isLoadedChanged)
    Q_PROPERTY(bool isUnavailable READ isUnavailable NOTIFY isUnavailableChanged)
    Q_PROPERTY(bool isAdding READ isAdding NOTIFY isAddingChanged)
    Q_PROPERTY(QString removingID READ removingIDText NOTIFY removingIDChanged)
    Q_PROPERTY(QString lastError READ lastErrorText NOTIFY lastErrorChanged)

public:
    CardLivePostsStore(std::shared_ptr<OlvarSupabase> supabase, QString cardID, QObject *parent = nullptr);
    ~CardLivePostsStore() override;

    const QString &cardID() const { return m_cardID; }
    const QList<LivePost> &posts() const { return m_posts; }
    // Per post id, its days in ascending order.
    const QHash<QString, QList<LivePostSnapshot>> &snapshots() const { return m_snapshots; }
    bool isLoaded() const { return m_isLoaded; }
    bool isUnavailable() const { return m_isUnavailable; }
    bool isAdding() const { return m_isAdding; }
    const std::optional<QString> &removingID() const { return m_removingID; }
    const std::optional<QString> &lastError() const { return m_lastError; }
    bool isFull() const;

    // The screen clears the sentence once shown.
    void setLastError(std::optional<QString> error);

    QCoro::Task<void> load();
    QCoro::Task<WriteOutcome> add(QString text);
    QCoro::Task<WriteOutcome> remove(LivePost post);

signals:
    void postsChanged();
    void snapshotsChanged();
    void isLoadedChanged();
    void isUnavailableChanged();
    void isAddingChanged();
    void removingIDChanged();
    void lastErrorChanged();

private:
    QString removingIDText() const { return m_removingID.value_or(QString()); }
    QString lastErrorText() const { return m_lastError.value_or(QString()); }
    void setPosts(QList<LivePost> posts);
    // The shown posts as the optimistic step edits them; safe to use after the store is gone.
    OptimisticEdit::RowList<LivePost> postsRowList();
    void setSnapshots(QHash<QString, QList<LivePostSnapshot>> snapshots);
    void setLoaded(bool loaded);
    void setUnavailable(bool unavailable);
    void setAdding(bool adding);
    void setRemovingID(std::optional<QString> id);

    std::shared_ptr<OlvarSupabase> m_supabase;
    QString m_cardID;
    QList<LivePost> m_posts;
    QHash<QString, QList<LivePostSnapshot>> m_snapshots;
    bool m_isLoaded = false;
    bool m_isUnavailable = false;
    bool m_isAdding = false;
    std::optional<QString> m_removingID;
    std::optional<QString> m_lastError;
    // The writes this store made, for the loads whose answers may predate them: the posts it
    // removed (gone unless the removal is refused), the posts it added with the moment each was
    // stored, and those whose add is on its way (shown whatever a load answers).
    quint64 m_writeClock = 0;
    QSet<QString> m_removedPosts;
    QList<std::pair<LivePost, quint64>> m_addedPosts;
    QSet<QString> m_addingPosts;
};
