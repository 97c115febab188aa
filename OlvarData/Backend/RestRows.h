#pragma once

#include "OlvarCore/Json/JsonCodec.h"
#include "Platform/BackendClient/PostgrestQuery.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QPointer>

#include <optional>

class BackendError;

namespace RestRows {

// The JSON object of a row to write, from a struct with a toJson member.
template<typename Row>
QJsonObject object(const Row &row)
{
    Json::ObjectWriter writer;
    row.toJson(writer);
    return writer.take();
}

// Inserts one row and returns it as the backend stored it, decoded as T.
template<typename T>
QCoro::Task<T> insertOne(QPointer<BackendClient> client, QString table, QJsonObject row)
{
    PostgrestQuery query(table, client);
    query.insert(row).returning(Returning::Representation).select().single();
    const RestResponse response = co_await query.execute();
    co_return Json::decodeValue<T>(response.json());
}

// Runs the query and reads one whole-number column of its first row; nothing when no row came.
QCoro::Task<std::optional<qint64>> firstInteger(PostgrestQuery query, QString column);

// Updates the row with the id and asks which rows changed; throws `noRowReached()` when none did
// (the row is gone, or the row rules do not let the caller change it).
QCoro::Task<void> updateById(QPointer<BackendClient> client, QString table, QString id, QJsonObject patch);

// Deletes the row with the id and asks which rows went; throws `noRowReached()` when none did.
QCoro::Task<void> deleteById(QPointer<BackendClient> client, QString table, QString id);

// The refusal reported for a write that reached no row.
BackendError noRowReached();

} // namespace RestRows
