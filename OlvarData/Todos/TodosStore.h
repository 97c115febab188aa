#pragma once

#include "OlvarCore/Model/PlannerTodo.h"
#include "OlvarData/Cache/FieldUpdate.h"
#include "OlvarData/Rows/OptimisticRows.h"
#include "OlvarData/Rows/SharedLoad.h"
#include "OlvarData/Todos/TodosCache.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>

class OlvarSupabase;
class RowChangeFeed;
class TodosRepository;

// The signed-in user's tasks of today, the open tasks of earlier days and the tasks of a calendar
// range, in one scope. Filled from the day snapshot and the offline queue when made, reloaded on
// demand and on every change of the user's task rows, rolled over when the local day changes.
// Edits are optimistic: each changes one task and, when the backend refuses, puts back only what it
// changed. Tasks made on this device follow their create: queued, on its way, or stored.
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
    // and sets "Couldn't sync your tasks.". Asked for while one is under way, it joins that one:
    // the screens and the session asking at sign-in load the lists once.
    QCoro::Task<void> refresh();
    QCoro::Task<void> refreshIfStale(double maxAgeSeconds);
    // After a change the lists must show: a refresh under way may have read the rows before it,
    // so this waits for that one and then reloads (or joins a reload begun since).
    QCoro::Task<void> refreshAfterChange();
    QCoro::Task<void> loadCalendar(QString from, QString to);
    // The open tasks with a reminder ahead; nothing when the fetch failed or was not attempted.
    QCoro::Task<std::optional<QList<PlannerTodo>>> fetchReminders();
    QCoro::Task<std::optional<PlannerTodo>> todo(QString id);
    QCoro::Task<std::optional<QList<PlannerTodo>>> fetchUpcomingDated(qint64 pastHours, qint64 limit);
    void startRealtime();
    void stopRealtime();

    // Edits, each answering its own outcome. A task whose create is still queued offline is changed
    // or removed in the queue; one whose create is on its way gets the change as soon as it is
    // stored; a temporary id never reaches the backend.
    QCoro::Task<std::optional<PlannerTodo>> add(QString title, TodoPriority priority,
                                                std::optional<QString> plannedFor = std::nullopt,
                                                std::optional<QString> dueDate = std::nullopt,
                                                std::optional<QString> reminderAt = std::nullopt);
    QCoro::Task<WriteOutcome> moveToToday(PlannerTodo todo);
    QCoro::Task<WriteOutcome> toggleDone(PlannerTodo todo);
    QCoro::Task<WriteOutcome> update(PlannerTodo todo, std::optional<QString> title, std::optional<TodoPriority> priority,
                             std::optional<QString> description, FieldUpdate<QString> dueDate,
                             FieldUpdate<QString> reminderAt, FieldUpdate<TodoRecurrence> recurrence);
    QCoro::Task<WriteOutcome> remove(PlannerTodo todo);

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
    QCoro::Task<void> load();
    void setLastError(std::optional<QString> error);
    void setLastLoadedAt(QDateTime when);

    const PlannerTodo *findTodo(const QString &id) const;
    // The position of the task in the list from `from` on, or -1.
    static qsizetype indexOfTodo(const QList<PlannerTodo> &list, const QString &id, qsizetype from = 0);
    // Puts one task back into today's list where the day's order puts it.
    void placeInToday(PlannerTodo todo, qsizetype formerIndex);
    // Changes every copy of one task, and keeps it in the list of its day.
    void changeTodo(const QString &id, const std::function<void(PlannerTodo &)> &change);
    QCoro::Task<WriteOutcome> editTodo(QString id, RowEdit<PlannerTodo> edit, QJsonObject fields,
                                       OptimisticEdit::Sentence sentence);
    // Puts the store's copy of a queued task into the offline queue, or `edit` into the queued
    // record of a task it does not list; whether its create was queued.
    bool requeue(const QString &id, const std::function<void(PlannerTodo &)> &edit);
    // A task made on this device is stored: it takes its real id.
    void adoptCreated(const QString &tempID, const QString &realID);
    // A load answer with what this store changed since laid over it.
    QList<PlannerTodo> overlaid(QList<PlannerTodo> rows, bool withToday,
                                const PendingEdits<PlannerTodo>::Reload &reload) const;
    // Today's and the overdue tasks, as the optimistic step for lists reads and shows them.
    QList<OptimisticEdit::RowList<PlannerTodo>> todoLists();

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
    SharedLoad m_load;
    std::optional<QString> m_lastError;
    QDateTime m_lastLoadedAt;
    RowChangeFeed *m_feed = nullptr;
    PendingEdits<PlannerTodo> m_pendingEdits;
};
