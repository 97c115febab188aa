#pragma once

#include "OlvarCore/Model/PlannerTodo.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class OlvarSupabase;
class RowChangeFeed;

// The signed-in user's tasks of today and the open tasks of earlier days, in one scope. Filled
// from the day snapshot when made, reloaded on demand and on every change of the user's task
// rows. Main thread only.
class TodosStore : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QList<PlannerTodo> today READ today NOTIFY todayChanged)
    Q_PROPERTY(QList<PlannerTodo> overdue READ overdue NOTIFY overdueChanged)
    Q_PROPERTY(bool isRefreshing READ isRefreshing NOTIFY isRefreshingChanged)
    Q_PROPERTY(QString lastError READ lastErrorText NOTIFY lastErrorChanged)
    Q_PROPERTY(QDateTime lastLoadedAt READ lastLoadedAt NOTIFY lastLoadedAtChanged)

public:
    TodosStore(std::shared_ptr<OlvarSupabase> supabase, QString userID, std::optional<QString> organizationID,
               QString todayKey, QObject *parent = nullptr);
    ~TodosStore() override;

    const QString &userID() const { return m_userID; }
    const std::optional<QString> &organizationID() const { return m_organizationID; }
    const QString &todayKey() const { return m_todayKey; }
    const QList<PlannerTodo> &today() const { return m_today; }
    const QList<PlannerTodo> &overdue() const { return m_overdue; }
    bool isRefreshing() const { return m_isRefreshing; }
    const std::optional<QString> &lastError() const { return m_lastError; }
    QDateTime lastLoadedAt() const { return m_lastLoadedAt; }
    bool isRealtimeRunning() const { return m_feed != nullptr; }

    // Reloads today's and the overdue tasks and rewrites the snapshot; a failure keeps the lists
    // and sets "Couldn't sync your tasks.".
    QCoro::Task<void> refresh();
    void startRealtime();
    void stopRealtime();

signals:
    void todayChanged();
    void overdueChanged();
    void isRefreshingChanged();
    void lastErrorChanged();
    void lastLoadedAtChanged();

private:
    struct Snapshot;

    QString lastErrorText() const { return m_lastError.value_or(QString()); }
    QString snapshotKey(bool withWorkspace) const;
    Snapshot loadSnapshot(bool withWorkspace) const;
    void persist() const;
    QList<PlannerTodo> pendingTodayTodos() const;
    void setToday(QList<PlannerTodo> todos);
    void setOverdue(QList<PlannerTodo> todos);
    void setRefreshing(bool refreshing);
    void setLastError(std::optional<QString> error);

    std::shared_ptr<OlvarSupabase> m_supabase;
    QString m_userID;
    std::optional<QString> m_organizationID;
    QString m_todayKey;
    QString m_channelToken;
    QList<PlannerTodo> m_today;
    QList<PlannerTodo> m_overdue;
    bool m_isRefreshing = false;
    std::optional<QString> m_lastError;
    QDateTime m_lastLoadedAt;
    RowChangeFeed *m_feed = nullptr;
};
