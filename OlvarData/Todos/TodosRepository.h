#pragma once

#include "OlvarCore/Model/PlannerTodo.h"
#include "OlvarData/Todos/TodoInsert.h"

#include <QCoroTask>
#include <QPointer>

class BackendClient;

// The queries of "planner_todos". Errors are the backend client's.
class TodosRepository
{
public:
    explicit TodosRepository(QPointer<BackendClient> client)
        : m_client(std::move(client))
    { }

    // One past the highest sort order of the day, or 0 for a day without tasks.
    QCoro::Task<qint64> nextSortOrder(QString dayKey) const;
    // Inserts the row and returns it as stored.
    QCoro::Task<PlannerTodo> insert(TodoInsert row) const;

private:
    QPointer<BackendClient> m_client;
};
