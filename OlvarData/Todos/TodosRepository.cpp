#include "OlvarData/Todos/TodosRepository.h"

#include "Platform/BackendClient/BackendClient.h"

namespace {
const QString table = QStringLiteral("planner_todos");
}

QCoro::Task<qint64> TodosRepository::nextSortOrder(QString dayKey) const
{
    PostgrestQuery query(table, m_client);
    query.select(QStringLiteral("sort_order"))
        .eq(QStringLiteral("planned_for_date"), dayKey)
        .order(QStringLiteral("sort_order"), SortDirection::Descending)
        .limit(1);
    const RestResponse response = co_await query.execute();
    const QList<QJsonObject> rows = Json::decodeValue<QList<QJsonObject>>(response.json());
    if (rows.isEmpty())
        co_return 0;
    co_return Json::decodeValue<qint64>(rows.first().value(QStringLiteral("sort_order"))) + 1;
}

QCoro::Task<PlannerTodo> TodosRepository::insert(TodoInsert row) const
{
    PostgrestQuery query(table, m_client);
    query.insert(row.toJsonObject()).returning(Returning::Representation).select().single();
    const RestResponse response = co_await query.execute();
    co_return Json::decodeValue<PlannerTodo>(response.json());
}
