#pragma once

#include "OlvarCore/Model/PlannerTodo.h"
#include "OlvarData/Cache/FieldUpdate.h"
#include "OlvarData/Todos/TodosCache.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class OlvarSupabase;
class RowChangeFeed;
class TodosRepository;

// The signed-in user's tasks of today, the open tasks of earlier days and the tasks of a calendar
// range, in one scope. Filled from the day snapshot and the offline queue when made, reloaded on
// demand and on every change of the user's task rows, rolled over when the local day changes.
// Edits are optimistic and put the lists back, or reload them, when the backend refuses.
// Main thread only.
class TodosStore : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString todayKey READ todayKey NOTIFY todayKeyChanged)
    Q_PROPERTY(QList<PlannerTodo> today READ today NOTIFY todayChanged)
    Q_PROPERTY(QList<PlannerTodo> overdue READ overdue NOTIFY overdueChanged)
    Q_PROPERTY(QList<PlannerTodo> calendarTodos READ calendarTodos NOTIFY calendarTodosChanged)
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
    const QList<PlannerTodo> &calendarTodos() const { return m_calendarTodos; }
    bool isRefreshing() const { return m_isRefreshing; }
    const std::optional<QString> &lastError() const { return m_lastError; }
    QDateTime lastLoadedAt() const { return m_lastLoadedAt; }
    bool isRealtimeRunning() const { return m_feed != nullptr; }
    QString channelName() const;
    const TodosCache &cache() const { return m_cache; }

    QList<PlannerTodo> openToday() const;
    QList<PlannerTodo> completedToday() const;
    qsizetype completedTodayCount() const;
    qsizetype todayCount() const { return m_today.size(); }
    double todayProgress() const;

    // Reloads today's and the overdue tasks and rewrites the snapshot; a failure keeps the lists
    // and sets "Couldn't sync your tasks.".
    QCoro::Task<void> refresh();
    QCoro::Task<void> refreshIfStale(double maxAgeSeconds);
    QCoro::Task<void> loadCalendar(QString from, QString to);
    // The open tasks with a reminder ahead; nothing when the fetch failed or was not attempted.
    QCoro::Task<std::optional<QList<PlannerTodo>>> fetchReminders();
    QCoro::Task<std::optional<PlannerTodo>> todo(QString id);
    QCoro::Task<std::optional<QList<PlannerTodo>>> fetchUpcomingDated(qint64 pastHours, qint64 limit);
    void startRealtime();
    void stopRealtime();

    // Edits. A task whose create is still queued offline is changed or removed in the queue: its
    // temporary id never reaches the backend.
    QCoro::Task<std::optional<PlannerTodo>> add(QString title, TodoPriority priority,
                                                std::optional<QString> plannedFor = std::nullopt,
                                                std::optional<QString> dueDate = std::nullopt,
                                                std::optional<QString> reminderAt = std::nullopt);
    QCoro::Task<void> moveToToday(PlannerTodo todo);
    QCoro::Task<void> toggleDone(PlannerTodo todo);
    QCoro::Task<void> update(PlannerTodo todo, std::optional<QString> title, std::optional<TodoPriority> priority,
                             std::optional<QString> description, FieldUpdate<QString> dueDate,
                             FieldUpdate<QString> reminderAt, FieldUpdate<TodoRecurrence> recurrence);
    QCoro::Task<void> remove(PlannerTodo todo);

    // Rolls the lists over to the current local day when it changed since they were made.
    void rollDayIfNeeded();
    // Writes the snapshot (without queued creates) and posts the change notice.
    void persist() const;
    // The task creates queued offline for the current day, in queue order.
    QList<PlannerTodo> pendingTodayTodos() const;

    static QString currentDayKey();

signals:
    void todayKeyChanged();
    void todayChanged();
    void overdueChanged();
    void calendarTodosChanged();
    void isRefreshingChanged();
    void lastErrorChanged();
    void lastLoadedAtChanged();

private:
    QString lastErrorText() const { return m_lastError.value_or(QString()); }
    TodosRepository repository() const;
    void setToday(QList<PlannerTodo> todos);
    void setOverdue(QList<PlannerTodo> todos);
    void setCalendarTodos(QList<PlannerTodo> todos);
    void setRefreshing(bool refreshing);
    void setLastError(std::optional<QString> error);
    void setLastLoadedAt(QDateTime when);

    void applyCompletion(const QString &id, const std::optional<QString> &completedAt);
    void restoreCompletion(const QString &id, const PlannerTodo &from);
    void applyPatch(const QString &id, const std::optional<QString> &title, const std::optional<TodoPriority> &priority,
                    const std::optional<QString> &description, const FieldUpdate<QString> &dueDate,
                    const FieldUpdate<QString> &reminderAt, const FieldUpdate<TodoRecurrence> &recurrence);
    // Puts the store's copy of a queued task back into the offline queue.
    void requeue(const QString &id);

    std::shared_ptr<OlvarSupabase> m_supabase;
    QString m_userID;
    std::optional<QString> m_organizationID;
    TodosCache m_cache;
    QString m_todayKey;
    QString m_channelToken;
    QList<PlannerTodo> m_today;
    QList<PlannerTodo> m_overdue;
    QList<PlannerTodo> m_calendarTodos;
    bool m_isRefreshing = false;
    std::optional<QString> m_lastError;
    QDateTime m_lastLoadedAt;
    RowChangeFeed *m_feed = nullptr;
};
