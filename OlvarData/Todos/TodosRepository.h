#pragma once

#include "OlvarCore/Model/PlannerTodo.h"
#include "OlvarData/Backend/RestRows.h"
#include "OlvarData/Todos/TodoInsert.h"
#include "OlvarData/PendingOps/RowWrite.h"

#include <QCoroTask>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QPointer>

#include <optional>

class BackendClient;

// The queries of "planner_todos". Keeps no state; errors are the backend client's. Reads decode
// the HTML entities of titles and descriptions; the row answered by an insert comes as stored.
class TodosRepository
{
public:
    explicit TodosRepository(QPointer<BackendClient> client)
        : m_client(std::move(client))
    { }

    // Every task of the day, open ones first, completed ones by completion time.
    QCoro::Task<QList<PlannerTodo>> todayTodos(QString dateKey, std::optional<QString> organizationID) const;
    // Open tasks planned strictly before the day.
    QCoro::Task<QList<PlannerTodo>> overdueTodos(QString before, std::optional<QString> organizationID) const;
    // Tasks planned within the days and tasks due within them, each once, in no defined order.
    QCoro::Task<QList<PlannerTodo>> rangeTodos(QString from, QString to, std::optional<QString> organizationID) const;
    QCoro::Task<std::optional<PlannerTodo>> todo(QString id) const;
    // The open tasks whose reminder is still ahead, by reminder time.
    QCoro::Task<QList<PlannerTodo>> pendingReminders() const;
    // Open tasks due at or after the moment; in a workspace only that workspace's tasks.
    QCoro::Task<QList<PlannerTodo>> upcomingDated(QDateTime since, qint64 limit,
                                                  std::optional<QString> organizationID) const;

    // One past the highest sort order of the day, or 0 for a day without tasks.
    QCoro::Task<qint64> nextSortOrder(QString dayKey) const;
    // Inserts the row and returns it as stored. A row under an id made here lands once.
    QCoro::Task<PlannerTodo> insert(TodoInsert row) const;
    // The same for a row under an id made here, saying whether an earlier send had stored it.
    QCoro::Task<RestRows::OwnRow<PlannerTodo>> insertOwn(TodoInsert row) const;
    // Writes exactly the keys of the field map; a change that reaches no row is refused.
    QCoro::Task<void> update(QString id, QJsonObject fields) const;
    // Completes the task at the time, or reopens it without one.
    QCoro::Task<void> setCompleted(QString id, std::optional<QString> completedAt) const;
    // A delete that reaches no row (gone, or not the caller's to delete) is refused.
    QCoro::Task<void> remove(QString id) const;
    // The same update and delete told as data, for a change that may have to wait on disk.
    static RowWrite updateWrite(QJsonObject fields);
    static RowWrite removalWrite();

    // The form of every timestamp this repository writes: UTC with milliseconds.
    static QString timestamp(const QDateTime &moment);

private:
    QPointer<BackendClient> m_client;
};
