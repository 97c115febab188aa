#include "OlvarData/PendingOps/RowWrite.h"

#include "OlvarData/Backend/RestRows.h"
#include "OlvarData/Rows/PermissionRefusal.h"

#include "Platform/BackendClient/BackendClient.h"
#include "Platform/BackendClient/BackendError.h"

#include <QRegularExpression>

namespace {

constexpr const char *tableKey = "table";
constexpr const char *setKey = "set";
constexpr const char *removeKey = "remove";
constexpr const char *aboutKey = "about";

bool isPlainName(const QString &table)
{
    static const QRegularExpression name(QStringLiteral("^[a-z_][a-z0-9_]*$"));
    return name.match(table).hasMatch();
}

} // namespace

RowWrite RowWrite::update(QString table, QJsonObject columns)
{
    return RowWrite(std::move(table), std::move(columns));
}

RowWrite RowWrite::removal(QString table)
{
    return RowWrite(std::move(table), std::nullopt);
}

RowWrite RowWrite::about(QString subject) const
{
    RowWrite named = *this;
    named.m_subject = std::move(subject);
    return named;
}

QCoro::Task<void> RowWrite::send(RowWrite write, QPointer<BackendClient> client, QString id)
{
    // Without a signed-in handle the write cannot go yet; it waits like one that found no network.
    if (!client)
        throw BackendError::noSession();
    if (write.m_columns) {
        co_await RestRows::updateById(client, write.m_table, id, *write.m_columns);
        co_return;
    }
    std::exception_ptr refusal;
    try {
        co_await RestRows::deleteById(client, write.m_table, id);
        co_return;
    } catch (const std::exception &e) {
        if (!PermissionRefusal::is(e))
            throw;
        refusal = std::current_exception();
    }
    // A removal that reaches no row has done its work when the row is gone: an earlier send whose
    // answer was lost, or another device, deleted it. Only a row still there was refused.
    if (co_await RestRows::existsById(client, write.m_table, id))
        std::rethrow_exception(refusal);
}

RowWrite RowWrite::fromJson(const Json::ObjectReader &object)
{
    const QString table = object.required<QString>(tableKey);
    if (!isPlainName(table))
        Json::throwDataCorrupted(Json::Path(object.path(), tableKey), QStringLiteral("Not a table name."));
    const RowWrite write = object.valueOr<bool>(removeKey, false) ? removal(table)
                                                                   : update(table, object.required<QJsonObject>(setKey));
    return write.about(object.valueOr<QString>(aboutKey, QString()));
}

void RowWrite::toJson(Json::ObjectWriter &object) const
{
    object.write(tableKey, m_table);
    if (m_columns)
        object.write(setKey, *m_columns);
    else
        object.write(removeKey, true);
    if (!m_subject.isEmpty())
        object.write(aboutKey, m_subject);
}
