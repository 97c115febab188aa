#include "OlvarData/Backend/RestRows.h"

#include "Platform/BackendClient/BackendClient.h"
#include "Platform/BackendClient/BackendError.h"

#include <QJsonArray>

namespace RestRows {

QCoro::Task<std::optional<qint64>> firstInteger(PostgrestQuery query, QString column)
{
    const RestResponse response = co_await query.execute();
    const QList<QJsonObject> rows = Json::decodeValue<QList<QJsonObject>>(response.json());
    if (rows.isEmpty())
        co_return std::nullopt;
    co_return Json::decodeValue<qint64>(rows.first().value(column));
}

QCoro::Task<void> updateById(QPointer<BackendClient> client, QString table, QString id, QJsonObject patch)
{
    PostgrestQuery query(table, client);
    query.update(patch).eq(QStringLiteral("id"), id).returning(Returning::Representation).select(QStringLiteral("id"));
    const RestResponse response = co_await query.execute();
    // The row rules hide a row the caller may not change: the update then reaches nothing and
    // answers an empty list, which must not pass for a saved change.
    if (response.json().toArray().isEmpty())
        throw noRowReached();
}

QCoro::Task<void> deleteById(QPointer<BackendClient> client, QString table, QString id)
{
    PostgrestQuery query(table, client);
    query.remove().eq(QStringLiteral("id"), id).returning(Returning::Representation).select(QStringLiteral("id"));
    const RestResponse response = co_await query.execute();
    // A row the caller may not delete is hidden from the delete as well: nothing gone is a refusal.
    if (response.json().toArray().isEmpty())
        throw noRowReached();
}

BackendError noRowReached()
{
    return BackendError::http(403, QStringLiteral("42501"), QStringLiteral("The change reached no row."));
}

} // namespace RestRows
