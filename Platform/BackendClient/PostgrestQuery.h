#pragma once

#include "Platform/BackendClient/QueryCondition.h"
#include "Platform/BackendClient/RestRequest.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QJsonValue>
#include <QPointer>
#include <QStringList>

#include <optional>

class BackendClient;

enum class SortDirection { Ascending, Descending };
enum class NullsOrder { Default, First, Last };
enum class Returning { Minimal, Representation };

// A request to one table (or one remote procedure) of the REST interface, built step by step:
//
//   client.from("planner_cards").select("*").eq("board_id", id).order("position").execute()
//
// Column lists, embedded resources and column names come from code; values come from anywhere
// and are encoded so that they cannot change the query.
class PostgrestQuery
{
public:
    // Without a client the query can be built but not executed.
    explicit PostgrestQuery(QString table);
    PostgrestQuery(QString table, BackendClient *client);
    static PostgrestQuery rpc(QString function, QJsonObject params, BackendClient *client = nullptr);

    // "*", "id,title" or with embedded resources "*,payment:planner_card_deal_payments(a,b)".
    PostgrestQuery &select(const QString &columns = QStringLiteral("*"));

    PostgrestQuery &where(const QueryCondition &condition);
    PostgrestQuery &eq(const QString &column, FilterValue value);
    PostgrestQuery &neq(const QString &column, FilterValue value);
    PostgrestQuery &gt(const QString &column, FilterValue value);
    PostgrestQuery &gte(const QString &column, FilterValue value);
    PostgrestQuery &lt(const QString &column, FilterValue value);
    PostgrestQuery &lte(const QString &column, FilterValue value);
    PostgrestQuery &like(const QString &column, FilterValue pattern);
    PostgrestQuery &ilike(const QString &column, FilterValue pattern);
    PostgrestQuery &is(const QString &column, IsValue value);
    PostgrestQuery &in(const QString &column, const QList<FilterValue> &values);
    PostgrestQuery &anyOf(const QList<QueryCondition> &conditions);
    PostgrestQuery &allOf(const QList<QueryCondition> &conditions);

    // Several calls sort by several columns, in the order of the calls.
    PostgrestQuery &order(const QString &column, SortDirection direction = SortDirection::Ascending,
                          NullsOrder nulls = NullsOrder::Default);
    PostgrestQuery &limit(qint64 count);
    PostgrestQuery &offset(qint64 count);
    // Rows from..to, both included, counted from 0.
    PostgrestQuery &range(qint64 from, qint64 to);
    // Exactly one row, answered as an object; no row or several rows is a 406 error.
    PostgrestQuery &single();

    // An object or an array of objects.
    PostgrestQuery &insert(const QJsonValue &rows);
    PostgrestQuery &update(const QJsonObject &patch);
    PostgrestQuery &upsert(const QJsonValue &rows, const QStringList &onConflict);
    PostgrestQuery &remove();
    PostgrestQuery &returning(Returning mode);

    RestRequest request() const;
    QCoro::Task<RestResponse> execute() const;

private:
    enum class Action { Read, Insert, Update, Upsert, Delete, Call };

    QPointer<BackendClient> m_client;
    QString m_path;
    Action m_action = Action::Read;
    std::optional<QString> m_select;
    QList<std::pair<QString, QString>> m_filters;
    QStringList m_order;
    std::optional<qint64> m_limit;
    std::optional<qint64> m_offset;
    bool m_single = false;
    QJsonValue m_body;
    QStringList m_onConflict;
    std::optional<Returning> m_returning;
};
