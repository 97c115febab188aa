#include "OlvarData/Todos/TodosStore.h"

#include "OlvarData/ObservableField.h"

#include "OlvarData/Backend/OlvarSupabase.h"
#include "OlvarData/Cache/JSONDiskCache.h"
#include "OlvarData/PendingOps/PendingOps.h"
#include "OlvarData/Realtime/RowChangeFeed.h"
#include "OlvarData/Rows/LenientList.h"

#include "OlvarCore/Json/OlvarJSON.h"
#include "OlvarCore/Rules/TodoSorting.h"

#include "Platform/BackendClient/BackendClient.h"

#include <QLoggingCategory>
#include <QPointer>

namespace {

Q_LOGGING_CATEGORY(lcTodos, "com.olvar.planner.todos")

const QString todosTable = QStringLiteral("planner_todos");

QList<PlannerTodo> withoutTemporaryRows(const QList<PlannerTodo> &todos)
{
    QList<PlannerTodo> kept;
    for (const PlannerTodo &todo : todos) {
        if (!PendingOps::isTempID(todo.id))
            kept.append(todo);
    }
    return kept;
}

} // namespace

// The day snapshot on disk: the lists of one day, read back only on that same day.
struct TodosStore::Snapshot
{
    QString dateKey;
    QList<PlannerTodo> today;
    QList<PlannerTodo> overdue;

    static Snapshot fromJson(const Json::ObjectReader &r)
    {
        return {r.required<QString>("dateKey"), r.required<QList<PlannerTodo>>("today"),
                r.required<QList<PlannerTodo>>("overdue")};
    }
    void toJson(Json::ObjectWriter &w) const
    {
        w.write("dateKey", dateKey);
        w.write("today", today);
        w.write("overdue", overdue);
    }
};

TodosStore::TodosStore(std::shared_ptr<OlvarSupabase> supabase, QString userID, std::optional<QString> organizationID,
                       QString todayKey, QObject *parent)
    : QObject(parent)
    , m_supabase(std::move(supabase))
    , m_userID(std::move(userID))
    , m_organizationID(std::move(organizationID))
    , m_todayKey(std::move(todayKey))
    , m_channelToken(RowChangeFeed::makeChannelToken())
{
    Snapshot snapshot = loadSnapshot(true);
    if (m_organizationID) {
        // Tasks shown before workspaces existed move over to the workspace's snapshot once.
        if (snapshot.today.isEmpty() && snapshot.overdue.isEmpty()) {
            Snapshot personal = loadSnapshot(false);
            if (!personal.today.isEmpty() || !personal.overdue.isEmpty()) {
                snapshot = personal;
                m_today = snapshot.today;
                m_overdue = snapshot.overdue;
                persist();
            }
        }
        JSONDiskCache::remove(snapshotKey(false));
    }
    m_today = TodoSorting::sorted(withoutTemporaryRows(snapshot.today) + pendingTodayTodos());
    m_overdue = withoutTemporaryRows(snapshot.overdue);
}

TodosStore::~TodosStore() = default;

QString TodosStore::snapshotKey(bool withWorkspace) const
{
    QString key = QStringLiteral("olvar_todos_") + m_userID;
    if (withWorkspace && m_organizationID)
        key += QLatin1Char('_') + *m_organizationID;
    return key;
}

TodosStore::Snapshot TodosStore::loadSnapshot(bool withWorkspace) const
{
    const std::optional<QByteArray> bytes = JSONDiskCache::loadBytes(snapshotKey(withWorkspace));
    if (!bytes)
        return {};
    try {
        Snapshot snapshot = Json::decode<Snapshot>(*bytes);
        if (snapshot.dateKey == m_todayKey)
            return snapshot;
    } catch (const Json::DecodeError &) { }
    return {};
}

void TodosStore::persist() const
{
    const Snapshot snapshot{m_todayKey, withoutTemporaryRows(m_today), withoutTemporaryRows(m_overdue)};
    try {
        JSONDiskCache::saveBytes(snapshotKey(true), OlvarJSON::encode(snapshot));
    } catch (const Json::EncodeError &) { }
}

QList<PlannerTodo> TodosStore::pendingTodayTodos() const
{
    QList<PlannerTodo> pending;
    for (const PlannerTodo &todo : PendingOps::shared().pendingTodos()) {
        if (todo.plannedForDate == m_todayKey)
            pending.append(todo);
    }
    return pending;
}

void TodosStore::setToday(QList<PlannerTodo> todos)
{
    if (assignIfChanged(m_today, std::move(todos)))
        emit todayChanged();
}

void TodosStore::setOverdue(QList<PlannerTodo> todos)
{
    if (assignIfChanged(m_overdue, std::move(todos)))
        emit overdueChanged();
}

void TodosStore::setRefreshing(bool refreshing)
{
    if (assignIfChanged(m_isRefreshing, refreshing))
        emit isRefreshingChanged();
}

void TodosStore::setLastError(std::optional<QString> error)
{
    if (assignIfChanged(m_lastError, std::move(error)))
        emit lastErrorChanged();
}

QCoro::Task<void> TodosStore::refresh()
{
    QPointer<TodosStore> self(this);
    setRefreshing(true);
    qCInfo(lcTodos, "refresh start key=%s user=%s", qPrintable(m_todayKey), qPrintable(m_userID));

    const auto scoped = [this](PostgrestQuery query) {
        if (m_organizationID)
            query.anyOf({QueryCondition::eq(QStringLiteral("organization_id"), *m_organizationID),
                         QueryCondition::is(QStringLiteral("organization_id"), IsValue::Null)});
        return query;
    };
    BackendClient *client = m_supabase->client();
    PostgrestQuery todayQuery
        = scoped(client->from(todosTable).select().eq(QStringLiteral("planned_for_date"), m_todayKey));
    todayQuery.order(QStringLiteral("completed_at"), SortDirection::Ascending, NullsOrder::First)
        .order(QStringLiteral("priority"), SortDirection::Descending, NullsOrder::Last)
        .order(QStringLiteral("sort_order"), SortDirection::Ascending, NullsOrder::Last)
        .order(QStringLiteral("created_at"), SortDirection::Ascending, NullsOrder::Last);
    PostgrestQuery overdueQuery = scoped(client->from(todosTable)
                                             .select()
                                             .lt(QStringLiteral("planned_for_date"), m_todayKey)
                                             .is(QStringLiteral("completed_at"), IsValue::Null));
    overdueQuery.order(QStringLiteral("planned_for_date"), SortDirection::Ascending, NullsOrder::Last)
        .order(QStringLiteral("priority"), SortDirection::Descending, NullsOrder::Last)
        .order(QStringLiteral("sort_order"), SortDirection::Ascending, NullsOrder::Last);

    const auto decoded = [](const RestResponse &response) {
        QList<PlannerTodo> todos;
        for (const PlannerTodo &todo : LenientList::decode<PlannerTodo>(response.json()))
            todos.append(todo.decodingHTMLEntities());
        return todos;
    };

    // Both lists are asked for at once; the overdue answer is dropped when today's fails.
    QCoro::Task<RestResponse> todayAnswer = todayQuery.execute();
    QCoro::Task<RestResponse> overdueAnswer = overdueQuery.execute();
    QList<PlannerTodo> todayRows;
    try {
        const RestResponse response = co_await std::move(todayAnswer);
        todayRows = decoded(response);
    } catch (const std::exception &e) {
        if (!self)
            co_return;
        setLastError(QStringLiteral("Couldn't sync your tasks."));
        qCWarning(lcTodos, "refresh failed: %s", e.what());
        setRefreshing(false);
        co_return;
    }
    if (!self)
        co_return;
    if (!todayRows.isEmpty() || m_today.isEmpty() || m_supabase->hasFreshSession()) {
        setToday(TodoSorting::sorted(todayRows + pendingTodayTodos()));
        persist();
    }
    setLastError(std::nullopt);
    m_lastLoadedAt = QDateTime::currentDateTimeUtc();
    emit lastLoadedAtChanged();
    qCInfo(lcTodos, "refresh today=%lld", qlonglong(todayRows.size()));

    try {
        const RestResponse response = co_await std::move(overdueAnswer);
        const QList<PlannerTodo> overdueRows = decoded(response);
        if (!self)
            co_return;
        if (!overdueRows.isEmpty() || m_overdue.isEmpty() || m_supabase->hasFreshSession()) {
            setOverdue(overdueRows);
            persist();
        }
    } catch (const std::exception &e) {
        if (!self)
            co_return;
        qCWarning(lcTodos, "overdue failed: %s", e.what());
    }
    setRefreshing(false);
}

void TodosStore::startRealtime()
{
    if (m_feed)
        return;
    QPointer<TodosStore> self(this);
    m_feed = new RowChangeFeed(
        m_supabase->client(), QStringLiteral("planner_todos_") + m_userID + QLatin1Char('_') + m_channelToken,
        todosTable, PostgresChangeFilter::eqFilter(QStringLiteral("user_id"), m_userID),
        [self]() -> QCoro::Task<void> {
            if (self)
                co_await self->refresh();
        },
        this);
    m_feed->start();
}

void TodosStore::stopRealtime()
{
    delete m_feed;
    m_feed = nullptr;
}
