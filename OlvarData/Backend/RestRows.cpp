#include "OlvarData/Backend/RestRows.h"

namespace RestRows {

QCoro::Task<std::optional<qint64>> firstInteger(PostgrestQuery query, QString column)
{
    const RestResponse response = co_await query.execute();
    const QList<QJsonObject> rows = Json::decodeValue<QList<QJsonObject>>(response.json());
    if (rows.isEmpty())
        co_return std::nullopt;
    co_return Json::decodeValue<qint64>(rows.first().value(column));
}

} // namespace RestRows
