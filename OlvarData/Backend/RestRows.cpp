/*
 * Single-table reads and writes, built on PostgrestQuery and awaited as coroutines. The ById forms
 * hand over to the Where forms with the id column. Updates and deletes ask for the touched rows
 * back, since an empty answer is their sign that nothing was written, and throw noRowReached()
 * then. insertOwn may need a second request: after a unique violation it looks up the same ids and
 * answers the stored rows instead.
 */
#include "OlvarData/Backend/RestRows.h"

#include "Platform/BackendClient/BackendClient.h"
#include "Platform/BackendClient/BackendError.h"

#include <QHash>
#include <QJsonArray>

#include <optional>

namespace RestRows {

QCoro::Task<std::optional<qint64>> firstInteger(PostgrestQuery query, QString column)
{
    const RestResponse response = co_await query.execute();
    const QList<QJsonObject> rows = Json::decodeValue<QList<QJsonObject>>(response.json());
    if (rows.isEmpty())
        co_return std::nullopt;
    co_return Json::decodeValue<qint64>(rows.first().value(column));
}

namespace {

const QString idColumn = QStringLiteral("id");

} // namespace

// Not a coroutine itself: the moved arguments go straight into the frame of updateWhere, which
// keeps them until the request is answered.
QCoro::Task<void> updateById(QPointer<BackendClient> client, QString table, QString id, QJsonObject patch)
{
    return updateWhere(std::move(client), std::move(table), idColumn, std::move(id), std::move(patch));
}

QCoro::Task<void> deleteById(QPointer<BackendClient> client, QString table, QString id)
{
    return deleteWhere(std::move(client), std::move(table), idColumn, std::move(id));
}

QCoro::Task<bool> existsById(QPointer<BackendClient> client, QString table, QString id)
{
    return existsWhere(std::move(client), std::move(table), idColumn, std::move(id));
}

QCoro::Task<void> updateWhere(QPointer<BackendClient> client, QString table, QString column, QString value,
                              QJsonObject patch)
{
    PostgrestQuery query(table, client);
    // One column is enough here, because only whether a row came back matters, not what it holds.
    query.update(patch).eq(column, value).returning(Returning::Representation).select(column);
    const RestResponse response = co_await query.execute();
    // The row rules hide a row the caller may not change: the update then reaches nothing and
    // answers an empty list, which must not pass for a saved change.
    if (response.json().toArray().isEmpty())
        throw noRowReached();
}

QCoro::Task<void> deleteWhere(QPointer<BackendClient> client, QString table, QString column, QString value)
{
    PostgrestQuery query(table, client);
    query.remove().eq(column, value).returning(Returning::Representation).select(column);
    const RestResponse response = co_await query.execute();
    // A row the caller may not delete is hidden from the delete as well: nothing gone is a refusal.
    if (response.json().toArray().isEmpty())
        throw noRowReached();
}

QCoro::Task<OwnRows> insertOwn(QPointer<BackendClient> client, QString table, QJsonArray rows, QString columns)
{
    QList<QString> ids;
    // A row whose id is missing or is not text leaves an empty string here, which rules out the
    // read-back below.
    for (const QJsonValue &row : std::as_const(rows))
        ids.append(row.toObject().value(QLatin1StringView("id")).toString());
    // A catch block may not co_await, so the error is copied out and the read-back runs after the
    // handler.
    std::optional<BackendError> conflict;
    try {
        PostgrestQuery query(table, client);
        query.insert(rows).returning(Returning::Representation).select(columns);
        const RestResponse response = co_await query.execute();
        OwnRows inserted;
        inserted.rows = response.json().toArray();
        co_return inserted;
    } catch (const BackendError &error) {
        if (error.code() != QLatin1StringView("23505") || ids.contains(QString()))
            throw;
        conflict = error;
    }
    QList<FilterValue> values;
    for (const QString &id : std::as_const(ids))
        values.append(id);
    PostgrestQuery stored(table, client);
    // Rows are matched by id below, so the columns have to include it; without it the first
    // conflict is thrown again.
    stored.select(columns).in(QStringLiteral("id"), values);
    const RestResponse response = co_await stored.execute();
    // The read-back asks for no order. With a and b sent and b, a answered, the lookup lets the
    // loop below append a, then b.
    QHash<QString, QJsonValue> found;
    for (const QJsonValue &row : response.json().toArray())
        found.insert(row.toObject().value(QLatin1StringView("id")).toString(), row);
    // Every row is there (an insert of several stores all of them or none), in the order sent.
    OwnRows earlier;
    earlier.storedBefore = true;
    for (const QString &id : std::as_const(ids)) {
        if (!found.contains(id))
            throw *conflict;
        earlier.rows.append(found.value(id));
    }
    co_return earlier;
}

BackendError decodingOne(const QString &table)
{
    return BackendError::decoding(QStringLiteral("one stored row of %1").arg(table));
}

QCoro::Task<bool> existsWhere(QPointer<BackendClient> client, QString table, QString column, QString value)
{
    PostgrestQuery query(table, client);
    // One match settles the question, so the limit spares the backend from sending the others.
    query.select(column).eq(column, value).limit(1);
    const RestResponse response = co_await query.execute();
    co_return !response.json().toArray().isEmpty();
}

// No rows are asked back, so unlike updateWhere this reports only what execute() throws.
QCoro::Task<void> upsert(QPointer<BackendClient> client, QString table, QJsonObject row, QString keyColumn)
{
    PostgrestQuery query(table, client);
    query.upsert(row, {keyColumn});
    co_await query.execute();
}

// Carries PostgreSQL's code for insufficient privilege (42501) under HTTP 403, so a write that
// silently touched nothing looks to the caller like an outright refusal.
BackendError noRowReached()
{
    return BackendError::http(403, QStringLiteral("42501"), QStringLiteral("The change reached no row."));
}

} // namespace RestRows
