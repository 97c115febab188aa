#pragma once

#include "OlvarCore/Json/JsonCodec.h"
#include "Platform/BackendClient/BackendError.h"
#include "Platform/BackendClient/PostgrestQuery.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>

#include <optional>


namespace RestRows {

// The JSON object of a row to write, from a struct with a toJson member.
template<typename Row>
QJsonObject object(const Row &row)
{
    Json::ObjectWriter writer;
    row.toJson(writer);
    return writer.take();
}

// The error for an insert of one row that did not answer one row.
BackendError decodingOne(const QString &table);

// The rows a create stored, as the backend answered them (`columns` of each, in the order sent),
// and whether they were there already: stored by an earlier send whose answer was lost.
struct OwnRows
{
    QJsonArray rows;
    bool storedBefore = false;
};

// Inserts rows that carry ids made on this device. Sent again after its answer was lost (by Qt
// on a dropped connection, or by the store after a time-out), the create meets its own rows: the
// backend refuses it as a unique violation (23505) and the rows are read back, stored once. A
// violation of any other key, or of ids that are not all there, is passed on.
QCoro::Task<OwnRows> insertOwn(QPointer<BackendClient> client, QString table, QJsonArray rows,
                               QString columns = QStringLiteral("*"));

// `insertOwn` of one row, decoded as T.
template<typename T>
struct OwnRow
{
    T row;
    bool storedBefore = false;
};
template<typename T>
QCoro::Task<OwnRow<T>> insertOwnRow(QPointer<BackendClient> client, QString table, QJsonObject row,
                                    QString columns = QStringLiteral("*"))
{
    QJsonArray rows;
    rows.append(row);
    const OwnRows stored = co_await insertOwn(client, table, rows, columns);
    if (stored.rows.size() != 1)
        throw decodingOne(table);
    co_return OwnRow<T>{Json::decodeValue<T>(stored.rows.first()), stored.storedBefore};
}

// Inserts one row and returns it as the backend stored it, decoded as T. A row that carries its
// own id lands once (`insertOwn`).
template<typename T>
QCoro::Task<T> insertOne(QPointer<BackendClient> client, QString table, QJsonObject row,
                         QString columns = QStringLiteral("*"))
{
    if (row.contains(QLatin1StringView("id"))) {
        const OwnRow<T> stored = co_await insertOwnRow<T>(client, table, row, columns);
        co_return stored.row;
    }
    PostgrestQuery query(table, client);
    query.insert(row).returning(Returning::Representation).select(columns).single();
    const RestResponse response = co_await query.execute();
    co_return Json::decodeValue<T>(response.json());
}

// Runs the query and reads one whole-number column of its first row; nothing when no row came.
QCoro::Task<std::optional<qint64>> firstInteger(PostgrestQuery query, QString column);

// Updates the rows whose `column` holds `value` and asks which rows changed; throws
// `noRowReached()` when none did (the row is gone, or the row rules do not let the caller change it).
QCoro::Task<void> updateWhere(QPointer<BackendClient> client, QString table, QString column, QString value,
                              QJsonObject patch);
// The same for the row with the id.
QCoro::Task<void> updateById(QPointer<BackendClient> client, QString table, QString id, QJsonObject patch);

// Deletes the rows whose `column` holds `value` and asks which rows went; throws `noRowReached()`
// when none did.
QCoro::Task<void> deleteWhere(QPointer<BackendClient> client, QString table, QString column, QString value);
QCoro::Task<void> deleteById(QPointer<BackendClient> client, QString table, QString id);

// Whether the caller can read a row whose `column` holds `value`.
QCoro::Task<bool> existsWhere(QPointer<BackendClient> client, QString table, QString column, QString value);
QCoro::Task<bool> existsById(QPointer<BackendClient> client, QString table, QString id);

// Inserts the row, or sets its columns on the row already holding its value of `keyColumn`.
QCoro::Task<void> upsert(QPointer<BackendClient> client, QString table, QJsonObject row, QString keyColumn);

// The refusal reported for a write that reached no row.
BackendError noRowReached();

} // namespace RestRows
