#pragma once

#include "LocalBackend/Catalogue.h"
#include "LocalBackend/PgConnection.h"
#include "LocalBackend/RestQuery.h"

namespace LocalBackend {

// Statement text with its parameters. Only catalogue names (quoted) and our own keywords reach the
// text; every value from the request is a parameter.
struct Sql
{
    QByteArray text;
    PgParams params;
    QByteArray bind(const QString &value);
};

enum class Conflict { Error, Merge, Ignore };

// Turns a parsed request into statements whose single result row is
// (rows as a JSON array, number of rows), or, once streamRows() is called, statements that answer
// each row on its own (the row as JSON text, its length in bytes).
class SqlBuilder
{
public:
    explicit SqlBuilder(const Catalogue &catalogue);
    // A row longer than `rowLimit` bytes comes as null with its length, so that it is never sent.
    void streamRows(qint64 rowLimit) { m_rowLimit = rowLimit; }

    Sql read(const Table &table, const RestQuery &query);
    // The body is a JSON array of objects; columns is the union of their keys.
    Sql insert(const Table &table, const QStringList &columns, const QByteArray &rowsJson, const RestQuery &query,
               Conflict conflict, bool returnRows);
    Sql update(const Table &table, const QStringList &columns, const QByteArray &objectJson, const RestQuery &query,
               bool returnRows);
    Sql remove(const Table &table, const RestQuery &query, bool returnRows);

    void checkColumns(const Table &table, const QStringList &columns) const;
    QByteArray condition(const Table &table, const QByteArray &alias, const LogicNode &node, Sql &sql);

private:
    QByteArray shaped(const Table &table, const QByteArray &source, const RestQuery &query, Sql &sql, bool withFilters);
    QByteArray projection(const Table &table, const QByteArray &alias, const QList<SelectItem> &items, Sql &sql);
    QByteArray embed(const Table &parent, const QByteArray &parentAlias, const SelectItem &item, Sql &sql);
    QByteArray where(const Table &table, const QByteArray &alias, const QList<LogicNode> &filters, Sql &sql);
    Sql written(const Table &table, Sql sql, const QByteArray &statement, const QByteArray &alias,
                const RestQuery &query, bool returnRows);
    QByteArray nextAlias();
    QByteArray aggregate(const QByteArray &inner) const;

    const Catalogue &m_catalogue;
    int m_aliases = 0;
    qint64 m_rowLimit = 0; // 0: one aggregated row
};

} // namespace LocalBackend
