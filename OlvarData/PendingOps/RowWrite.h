#pragma once

#include "OlvarCore/Json/JsonCodec.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QPointer>
#include <QString>

#include <optional>

class BackendClient;

// A write of one row told as data rather than as code: the columns it sets, the row's removal, or
// the row made or set whole by a key of its own. A change that waits for the network is kept on
// disk in this form, so that it still reaches its row after the application was quit and started
// again.
class RowWrite
{
public:
    static RowWrite update(QString table, QJsonObject columns);
    static RowWrite removal(QString table);
    // Makes the row whose `keyColumn` holds the value `columns` gives it, or sets the columns of the
    // row already there: sent again after its answer was lost, it lands on the same row.
    static RowWrite upsert(QString table, QJsonObject columns, QString keyColumn);

    // The same update or removal reaching the row whose `column` holds `value`, rather than the row
    // whose id it is sent to: a row found by another of its keys (a card's sponsorship by its card).
    RowWrite matching(QString column, QString value) const;

    // The same write naming the row as the user knew it when making the change (a card's or a
    // line's title): what the review of refused changes calls it.
    RowWrite about(QString subject) const;
    const QString &subject() const { return m_subject; }

    const QString &table() const { return m_table; }
    // The columns an update or upsert sets; nothing for a removal.
    const std::optional<QJsonObject> &columns() const { return m_columns; }
    // The key an upsert makes or finds its row by; empty for the other writes.
    const QString &keyColumn() const { return m_keyColumn; }

    // This write and the `later` one of the same row as one write, the later's values winning;
    // nothing when they cannot be one (a removal, another table, an upsert after another write).
    std::optional<RowWrite> followedBy(const RowWrite &later) const;
    // What the row looks like after this write, from how it looked before (in wire form; nothing
    // for a row that is not there): an update sets its columns on a row that is there, an upsert
    // also makes one, a removal takes it away.
    std::optional<QJsonObject> appliedTo(std::optional<QJsonObject> row) const;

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
    QString m_keyColumn;
    // Set when the row is found by a column of its own rather than by the id the write is sent to.
    QString m_matchColumn;
    QString m_matchValue;
    QString m_subject;
};
