#pragma once

#include "OlvarCore/Json/JsonCodec.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QPointer>
#include <QString>

#include <optional>

class BackendClient;

// A write of one stored row told as data rather than as code: the columns it sets, or the row's
// removal. A change that waits for the network is kept on disk in this form, so that it still
// reaches its row after the application was quit and started again.
class RowWrite
{
public:
    static RowWrite update(QString table, QJsonObject columns);
    static RowWrite removal(QString table);

    // The same write naming the row as the user knew it when making the change (a card's or a
    // line's title): what the review of refused changes calls it.
    RowWrite about(QString subject) const;
    const QString &subject() const { return m_subject; }

    const QString &table() const { return m_table; }
    // The columns an update sets; nothing for a removal.
    const std::optional<QJsonObject> &columns() const { return m_columns; }

    // Sends the write to the row `id`. A write that reaches no row is a refusal, as every write of
    // one row is.
    static QCoro::Task<void> send(RowWrite write, QPointer<BackendClient> client, QString id);

    // A table name that is not a plain identifier fails to decode: a damaged file must not be able
    // to point a write anywhere a store would never write.
    static RowWrite fromJson(const Json::ObjectReader &object);
    void toJson(Json::ObjectWriter &object) const;

    friend bool operator==(const RowWrite &, const RowWrite &) = default;

private:
    RowWrite(QString table, std::optional<QJsonObject> columns)
        : m_table(std::move(table))
        , m_columns(std::move(columns))
    { }

    QString m_table;
    std::optional<QJsonObject> m_columns;
    QString m_subject;
};
