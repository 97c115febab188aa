#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>
#include <optional>

namespace LocalBackend {

class PgConnection;

struct ForeignKey
{
    QString name;
    QString table; // the referencing table
    QStringList columns; // in the referencing table
    QString target; // the referenced table
    QStringList targetColumns;
};

struct Column
{
    QString name;
    QString type; // as PostgreSQL names it, e.g. "uuid", "text", "_text"
};

struct Table
{
    QString name;
    QList<Column> columns;
    QStringList primaryKey;
    // Column sets that no two rows share: the primary key, unique constraints and unique indexes.
    QList<QStringList> uniqueKeys;

    bool hasColumn(const QString &column) const;
    const Column *column(const QString &name) const;
    // Whether the columns together can match at most one row.
    bool isUnique(const QStringList &columns) const;
};

struct Function
{
    QString name;
    QStringList argNames;
    QStringList argTypes; // format_type() text, safe to splice: it comes from the catalogue
    int requiredArgs = 0; // the leading arguments without a default
    bool returnsSet = false;
    bool returnsVoid = false;
    bool returnsRow = false; // a composite type: rows of a table or a record
};

// The tables, columns, keys and functions of the "public" schema: the only names a request may use.
class Catalogue
{
public:
    void load(PgConnection &conn);
    // Leaves one name out of every catalogue loaded afterwards. Called once, before requests run.
    static void hide(const QString &name);

    const Table *table(const QString &name) const;
    QList<Function> functions(const QString &name) const;
    QList<ForeignKey> foreignKeysBetween(const QString &a, const QString &b) const;

private:
    QHash<QString, Table> m_tables;
    QHash<QString, QList<Function>> m_functions;
    QList<ForeignKey> m_foreignKeys;
};

// Quotes a name that has been checked against the catalogue.
QByteArray quoteIdent(const QString &name);

} // namespace LocalBackend

namespace LocalBackend {

// The catalogue shared by requests on several threads: each request works on the snapshot it took,
// and a reload swaps in a new one without pulling names from under a running request.
class CatalogueCache
{
public:
    std::shared_ptr<const Catalogue> current(PgConnection &conn);
    std::shared_ptr<const Catalogue> reload(PgConnection &conn);

private:
    std::mutex m_mutex;
    std::shared_ptr<const Catalogue> m_current;
};

} // namespace LocalBackend
