/*
 * Builds and sends the backend queries for the "planner_todos" table. Reads that return tasks end
 * in decoded(); the day, overdue and range lists are first narrowed by WorkspaceScope, and writes
 * are handed to the RestRows helpers. Only the client is kept, so no call depends on an earlier
 * one. Failures are not caught here and reach whoever awaits the task. Arguments are taken by
 * value, because a reference could dangle once a coroutine suspends.
 */
#include "OlvarData/Todos/TodosRepository.h"

#include "OlvarData/Backend/RestRows.h"
#include "OlvarData/Backend/WorkspaceScope.h"
#include "OlvarData/Rows/LenientList.h"

#include "OlvarCore/Rules/DateKey.h"

#include "Platform/BackendClient/BackendClient.h"

#include <QHash>

namespace {

const QString todosTable = QStringLiteral("planner_todos");

// The shared last step of the reads that return tasks. nextSortOrder does without it, since it
// asks for a single number.
QList<PlannerTodo> decoded(const RestResponse &response)
{
    QList<PlannerTodo> todos;
    for (const PlannerTodo &todo : LenientList::decode<PlannerTodo>(response.json()))
        todos.append(todo.decodingHTMLEntities());
    return todos;
}

} // namespace

QString TodosRepository::timestamp(const QDateTime &moment)
{
    // The conversion comes first, so that local times compare correctly with stored ones: 14:30 at
    // UTC+2 is written as 12:30:00.000Z.
    return moment.toUTC().toString(Qt::ISODateWithMs);
}

QCoro::Task<QList<PlannerTodo>> TodosRepository::todayTodos(QString dateKey,
                                                            std::optional<QString> organizationID) const
{
    PostgrestQuery query(todosTable, m_client);
    query.select().eq(QStringLiteral("planned_for_date"), dateKey);
    // An open task has a null completed_at, so putting nulls first is what lists open tasks before
    // completed ones. The later keys only break ties: higher priority, then lower sort order, then
    // the older row.
    WorkspaceScope::apply(query, organizationID)
        .order(QStringLiteral("completed_at"), SortDirection::Ascending, NullsOrder::First)
        .order(QStringLiteral("priority"), SortDirection::Descending, NullsOrder::Last)
        .order(QStringLiteral("sort_order"), SortDirection::Ascending, NullsOrder::Last)
        .order(QStringLiteral("created_at"), SortDirection::Ascending, NullsOrder::Last);
    co_return decoded(co_await query.execute());
}

QCoro::Task<QList<PlannerTodo>> TodosRepository::overdueTodos(QString before,
                                                              std::optional<QString> organizationID) const
{
    PostgrestQuery query(todosTable, m_client);
    // The comparison is strict, so a task planned for the day itself stays out and cannot also
    // appear in the answer of todayTodos. With the key of the 10th, the 9th matches and the 10th
    // does not.
    query.select().lt(QStringLiteral("planned_for_date"), before).is(QStringLiteral("completed_at"), IsValue::Null);
    WorkspaceScope::apply(query, organizationID)
        .order(QStringLiteral("planned_for_date"), SortDirection::Ascending, NullsOrder::Last)
        .order(QStringLiteral("priority"), SortDirection::Descending, NullsOrder::Last)
        .order(QStringLiteral("sort_order"), SortDirection::Ascending, NullsOrder::Last);
    co_return decoded(co_await query.execute());
}

QCoro::Task<QList<PlannerTodo>> TodosRepository::rangeTodos(QString from, QString to,
                                                            std::optional<QString> organizationID) const
{
    // Both requests read the client copied here: the repository may be a temporary.
    const QPointer<BackendClient> client = m_client;
    PostgrestQuery planned(todosTable, client);
    planned.select().gte(QStringLiteral("planned_for_date"), from).lte(QStringLiteral("planned_for_date"), to);
    WorkspaceScope::apply(planned, organizationID)
        .order(QStringLiteral("sort_order"), SortDirection::Ascending, NullsOrder::Last);
    // Keeps the ids in the order of their first appearance, which the hash alone would lose.
    QList<QString> order;
    QHash<QString, PlannerTodo> byID;
    const auto merge = [&](const QList<PlannerTodo> &rows) {
        for (const PlannerTodo &todo : rows) {
            if (!byID.contains(todo.id))
                order.append(todo.id);
            // The later answer replaces the earlier copy, but the task keeps its first place. If
            // the first query gives A, B and the second B, C, the result is A, B, C with B as the
            // second query read it.
            byID.insert(todo.id, todo);
        }
    };
    merge(decoded(co_await planned.execute()));

    const Calendar calendar = DateKey::gregorianLocal();
    const auto first = DateKey::localDayBounds(from, calendar);
    const auto last = DateKey::localDayBounds(to, calendar);
    // When either day key gives no bounds, the second query is skipped and the result holds the
    // planned tasks alone.
    if (first && last) {
        // The end of the last day is the first moment of the next one, and it counts.
        const QDateTime end = last->second.addMSecs(1);
        PostgrestQuery due(todosTable, client);
        // This query looks at due_date only, so it also finds tasks planned outside the range.
        // Days are local here, while the bounds are sent in UTC.
        due.select()
            .where(QueryCondition::is(QStringLiteral("due_date"), IsValue::Null).negated())
            .gte(QStringLiteral("due_date"), timestamp(first->first))
            .lte(QStringLiteral("due_date"), timestamp(end));
        WorkspaceScope::apply(due, organizationID);
        merge(decoded(co_await due.execute()));
    }
    QList<PlannerTodo> result;
    result.reserve(order.size());
    for (const QString &id : order)
        result.append(byID.value(id));
    co_return result;
}

QCoro::Task<std::optional<PlannerTodo>> TodosRepository::todo(QString id) const
{
    PostgrestQuery query(todosTable, m_client);
    query.select().eq(QStringLiteral("id"), id).limit(1);
    const QList<PlannerTodo> rows = decoded(co_await query.execute());
    // No row is an ordinary answer and gives nullopt; a failed request throws instead.
    if (rows.isEmpty())
        co_return std::nullopt;
    co_return rows.first();
}

QCoro::Task<QList<PlannerTodo>> TodosRepository::pendingReminders() const
{
    PostgrestQuery query(todosTable, m_client);
    // No scope is applied, so reminders are not limited to one workspace. Rows without a reminder
    // drop out, as null never satisfies the comparison.
    query.select()
        .gte(QStringLiteral("reminder_at"), timestamp(QDateTime::currentDateTimeUtc()))
        .is(QStringLiteral("completed_at"), IsValue::Null)
        .order(QStringLiteral("reminder_at"), SortDirection::Ascending, NullsOrder::Last);
    co_return decoded(co_await query.execute());
}

QCoro::Task<QList<PlannerTodo>> TodosRepository::upcomingDated(QDateTime since, qint64 limit,
                                                               std::optional<QString> organizationID) const
{
    PostgrestQuery query(todosTable, m_client);
    query.select().gte(QStringLiteral("due_date"), timestamp(since)).is(QStringLiteral("completed_at"), IsValue::Null);
    // Without a workspace no condition on organization_id is added at all, unlike the lists above,
    // which go through WorkspaceScope in both cases.
    if (organizationID)
        query.eq(QStringLiteral("organization_id"), *organizationID);
    query.order(QStringLiteral("due_date"), SortDirection::Ascending, NullsOrder::Last).limit(limit);
    co_return decoded(co_await query.execute());
}

QCoro::Task<qint64> TodosRepository::nextSortOrder(QString dayKey) const
{
    const QString column = QStringLiteral("sort_order");
    PostgrestQuery query(todosTable, m_client);
    // Descending order with a limit of one fetches just the highest value. Nulls must go last,
    // since PostgreSQL otherwise puts them first in a descending order and a row without a sort
    // order would be taken for the highest.
    query.select(column)
        .eq(QStringLiteral("planned_for_date"), dayKey)
        .order(column, SortDirection::Descending, NullsOrder::Last)
        .limit(1);
    const std::optional<qint64> highest = co_await RestRows::firstInteger(query, column);
    // A highest value of 7 gives 8. The number is read, not reserved, so two calls before an
    // insert get the same one.
    co_return highest ? *highest + 1 : 0;
}

QCoro::Task<PlannerTodo> TodosRepository::insert(TodoInsert row) const
{
    co_return co_await RestRows::insertOne<PlannerTodo>(m_client, todosTable, RestRows::object(row));
}

QCoro::Task<RestRows::OwnRow<PlannerTodo>> TodosRepository::insertOwn(TodoInsert row) const
{
    co_return co_await RestRows::insertOwnRow<PlannerTodo>(m_client, todosTable, RestRows::object(row));
}

QCoro::Task<void> TodosRepository::update(QString id, QJsonObject fields) const
{
    co_await RestRows::updateById(m_client, todosTable, id, fields);
}

QCoro::Task<void> TodosRepository::setCompleted(QString id, std::optional<QString> completedAt) const
{
    // Reopening sends an explicit JSON null. Leaving the key out would keep the old completion
    // time, because update writes only the keys it is given.
    const QJsonObject fields{{QStringLiteral("completed_at"), completedAt ? QJsonValue(*completedAt) : QJsonValue()}};
    co_await update(id, fields);
}

RowWrite TodosRepository::updateWrite(QJsonObject fields)
{
    // Holds the table and the fields but no id; the row has to be named when the write is sent.
    return RowWrite::update(todosTable, std::move(fields));
}

RowWrite TodosRepository::removalWrite()
{
    return RowWrite::removal(todosTable);
}

QCoro::Task<void> TodosRepository::remove(QString id) const
{
    co_await RestRows::deleteById(m_client, todosTable, id);
}
