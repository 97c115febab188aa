#include "OlvarData/Todos/TodosRepository.h"

#include "OlvarData/Backend/RestRows.h"
#include "Platform/BackendClient/BackendClient.h"

namespace {
const QString table = QStringLiteral("planner_todos");
}

QCoro::Task<qint64> TodosRepository::nextSortOrder(QString dayKey) const
{
    const QString column = QStringLiteral("sort_order");
    PostgrestQuery query(table, m_client);
    query.select(column)
        .eq(QStringLiteral("planned_for_date"), dayKey)
        .order(column, SortDirection::Descending)
        .limit(1);
    const std::optional<qint64> highest = co_await RestRows::firstInteger(query, column);
    co_return highest ? *highest + 1 : 0;
}

QCoro::Task<PlannerTodo> TodosRepository::insert(TodoInsert row) const
{
    co_return co_await RestRows::insertOne<PlannerTodo>(m_client, table, RestRows::object(row));
}
