/*
 * Collects the parts of a PostgREST call in a chainable builder and turns them into a RestRequest.
 * The setters only record state: filters and sort keys add up, while the action, body, limit and
 * offset are replaced by the latest call. request() translates that state into method, query,
 * headers and body without changing it, and execute() hands the result to
 * BackendClient::performRest, which adds the credentials and sends it.
 */
#include "Platform/BackendClient/PostgrestQuery.h"

#include "Platform/BackendClient/BackendClient.h"
#include "Platform/BackendClient/QueryEncoding.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

// Key and value are encoded separately, so an "&" or "=" inside a value cannot be taken for a
// separator.
void appendItem(QByteArray &query, const QString &key, const QString &value)
{
    if (!query.isEmpty())
        query += '&';
    query += QueryEncoding::percentEncode(key);
    query += '=';
    query += QueryEncoding::percentEncode(value);
}

// QJsonDocument holds only arrays and objects at its top level, so anything else, null included,
// is sent as an empty object.
QByteArray jsonBytes(const QJsonValue &value)
{
    if (value.isArray())
        return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    if (value.isObject())
        return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    return QByteArrayLiteral("{}");
}

} // namespace

// Without a client the query can still be built and inspected through request(); execute() then
// ends in the "client_gone" error.
PostgrestQuery::PostgrestQuery(QString table)
    : PostgrestQuery(std::move(table), nullptr)
{ }

PostgrestQuery::PostgrestQuery(QString table, BackendClient *client)
    : m_client(client)
    , m_path(QStringLiteral("/rest/v1/") + QString::fromLatin1(QueryEncoding::percentEncode(table)))
{ }

PostgrestQuery PostgrestQuery::rpc(QString function, QJsonObject params, BackendClient *client)
{
    // The empty table name is only a placeholder, as the path it produces is overwritten on the
    // next line.
    PostgrestQuery q(QString(), client);
    q.m_path = QStringLiteral("/rest/v1/rpc/") + QString::fromLatin1(QueryEncoding::percentEncode(function));
    q.m_action = Action::Call;
    q.m_body = params;
    return q;
}

PostgrestQuery &PostgrestQuery::select(const QString &columns)
{
    // Whitespace outside quotes means nothing to the server; dropping it keeps URLs short.
    QString compact;
    // Each double quote flips the state, so spaces within a quoted name survive: id, "first name"
    // becomes id,"first name". After an unclosed quote, all remaining spaces are kept.
    bool quoted = false;
    for (const QChar c : columns) {
        if (c == QLatin1Char('"'))
            quoted = !quoted;
        if (!quoted && c.isSpace())
            continue;
        compact += c;
    }
    m_select = compact;
    return *this;
}

// The common end of all the filter methods below. Every call appends one query item, and the
// server combines separate items with AND, so gte 18 followed by lt 65 selects a range.
PostgrestQuery &PostgrestQuery::where(const QueryCondition &condition)
{
    m_filters.append(condition.queryItem());
    return *this;
}

PostgrestQuery &PostgrestQuery::eq(const QString &column, FilterValue value)
{
    return where(QueryCondition::eq(column, std::move(value)));
}
PostgrestQuery &PostgrestQuery::neq(const QString &column, FilterValue value)
{
    return where(QueryCondition::neq(column, std::move(value)));
}
PostgrestQuery &PostgrestQuery::gt(const QString &column, FilterValue value)
{
    return where(QueryCondition::gt(column, std::move(value)));
}
PostgrestQuery &PostgrestQuery::gte(const QString &column, FilterValue value)
{
    return where(QueryCondition::gte(column, std::move(value)));
}
PostgrestQuery &PostgrestQuery::lt(const QString &column, FilterValue value)
{
    return where(QueryCondition::lt(column, std::move(value)));
}
PostgrestQuery &PostgrestQuery::lte(const QString &column, FilterValue value)
{
    return where(QueryCondition::lte(column, std::move(value)));
}
PostgrestQuery &PostgrestQuery::like(const QString &column, FilterValue pattern)
{
    return where(QueryCondition::like(column, std::move(pattern)));
}
PostgrestQuery &PostgrestQuery::ilike(const QString &column, FilterValue pattern)
{
    return where(QueryCondition::ilike(column, std::move(pattern)));
}
PostgrestQuery &PostgrestQuery::is(const QString &column, IsValue value)
{
    return where(QueryCondition::is(column, value));
}
PostgrestQuery &PostgrestQuery::in(const QString &column, const QList<FilterValue> &values)
{
    return where(QueryCondition::in(column, values));
}
// The alternatives travel as a single item, so the whole group is still combined by AND with the
// other filters.
PostgrestQuery &PostgrestQuery::anyOf(const QList<QueryCondition> &conditions)
{
    return where(QueryCondition::anyOf(conditions));
}
PostgrestQuery &PostgrestQuery::allOf(const QList<QueryCondition> &conditions)
{
    return where(QueryCondition::allOf(conditions));
}

// Keys are kept in call order, and the first one sorts first: name ascending, then id descending
// with nulls last, gives "name.asc,id.desc.nullslast". When neither First nor Last is asked for,
// the server places the nulls.
PostgrestQuery &PostgrestQuery::order(const QString &column, SortDirection direction, NullsOrder nulls)
{
    QString item = column + (direction == SortDirection::Ascending ? QStringLiteral(".asc") : QStringLiteral(".desc"));
    if (nulls == NullsOrder::First)
        item += QStringLiteral(".nullsfirst");
    else if (nulls == NullsOrder::Last)
        item += QStringLiteral(".nullslast");
    m_order.append(item);
    return *this;
}

PostgrestQuery &PostgrestQuery::limit(qint64 count)
{
    m_limit = count;
    return *this;
}

PostgrestQuery &PostgrestQuery::offset(qint64 count)
{
    m_offset = count;
    return *this;
}

// Both ends are included and counted from zero, and earlier limit and offset values are replaced.
PostgrestQuery &PostgrestQuery::range(qint64 from, qint64 to)
{
    m_offset = from;
    // From 10 to 19 gives a limit of 10. From 5 to 2 would give -2 and is raised to 0, which asks
    // for no rows.
    m_limit = std::max<qint64>(0, to - from + 1);
    return *this;
}

// Changes only the Accept header: the server then answers with a bare object instead of an array,
// and refuses when the result is not exactly one row.
PostgrestQuery &PostgrestQuery::single()
{
    m_single = true;
    return *this;
}

// Takes one object or an array of objects. It replaces the action and body set by an earlier call,
// but keeps the filters.
PostgrestQuery &PostgrestQuery::insert(const QJsonValue &rows)
{
    m_action = Action::Insert;
    m_body = rows;
    return *this;
}

PostgrestQuery &PostgrestQuery::update(const QJsonObject &patch)
{
    m_action = Action::Update;
    m_body = patch;
    return *this;
}

// With no conflict columns named, the parameter is left out and the server matches on the primary
// key.
PostgrestQuery &PostgrestQuery::upsert(const QJsonValue &rows, const QStringList &onConflict)
{
    m_action = Action::Upsert;
    m_body = rows;
    m_onConflict = onConflict;
    return *this;
}

// Rows or a patch from an earlier call are dropped. The filters decide what is deleted, so they
// have to be set on the same query.
PostgrestQuery &PostgrestQuery::remove()
{
    m_action = Action::Delete;
    m_body = QJsonValue();
    return *this;
}

PostgrestQuery &PostgrestQuery::returning(Returning mode)
{
    m_returning = mode;
    return *this;
}

// Works on a fresh RestRequest each time, so it can be called repeatedly and the builder can be
// extended between calls.
RestRequest PostgrestQuery::request() const
{
    RestRequest r;
    r.path = m_path;
    switch (m_action) {
    case Action::Read:
        r.method = "GET";
        break;
    case Action::Insert:
    case Action::Upsert:
    case Action::Call:
        r.method = "POST";
        break;
    case Action::Update:
        r.method = "PATCH";
        break;
    case Action::Delete:
        r.method = "DELETE";
        break;
    }

    // Unset parts are left out of the query altogether; select "id" with limit 5 gives
    // "select=id&limit=5".
    if (m_select)
        appendItem(r.query, QStringLiteral("select"), *m_select);
    for (const auto &[key, value] : m_filters)
        appendItem(r.query, key, value);
    if (!m_order.isEmpty())
        appendItem(r.query, QStringLiteral("order"), m_order.join(QLatin1Char(',')));
    if (m_limit)
        appendItem(r.query, QStringLiteral("limit"), QString::number(*m_limit));
    // Tests whether an offset was set, not its value, so range(0, 9) still sends offset=0.
    if (m_offset)
        appendItem(r.query, QStringLiteral("offset"), QString::number(*m_offset));
    // Conflict columns left over from an upsert that was later turned into another action are not
    // sent.
    if (m_action == Action::Upsert && !m_onConflict.isEmpty())
        appendItem(r.query, QStringLiteral("on_conflict"), m_onConflict.join(QLatin1Char(',')));

    r.headers.append(
        qMakePair(QByteArray("Accept"),
                  m_single ? QByteArray("application/vnd.pgrst.object+json") : QByteArray("application/json")));

    QByteArrayList prefer;
    const bool writes = m_action != Action::Read && m_action != Action::Call;
    // Writes state a preference even when none was chosen, and then ask for no rows back. Reads
    // and calls send one only after returning().
    if (writes || m_returning) {
        const Returning mode = m_returning.value_or(Returning::Minimal);
        prefer.append(mode == Returning::Representation ? "return=representation" : "return=minimal");
    }
    // Makes the server update rows that already exist instead of refusing them. A default upsert
    // thus sends "return=minimal,resolution=merge-duplicates".
    if (m_action == Action::Upsert)
        prefer.append("resolution=merge-duplicates");
    if (!prefer.isEmpty())
        r.headers.append(qMakePair(QByteArray("Prefer"), prefer.join(',')));

    // Reads and deletes keep an empty body, which lets sendHttp choose the overload that sends
    // none. A call without parameters still posts "{}".
    if (m_action != Action::Read && m_action != Action::Delete) {
        r.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
        r.body = jsonBytes(m_body);
    }
    return r;
}

QCoro::Task<RestResponse> PostgrestQuery::execute() const
{
    // Built now, so the coroutine below owns everything it needs even when this builder is a
    // temporary that is gone by the time the answer comes.
    return BackendClient::performRest(m_client, request());
}
