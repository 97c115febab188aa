#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>

namespace LocalBackend {

struct SelectItem
{
    enum class Kind { Star, Column, Embed };
    Kind kind = Kind::Column;
    QString name; // a column, or the embedded table (or the foreign-key column leading to it)
    QString alias; // empty: the name
    QString hint; // after "!": the foreign key to embed through
    QList<SelectItem> children;
};

enum class FilterOp { Eq, Neq, Gt, Gte, Lt, Lte, Like, Ilike, Is, In };

struct Condition
{
    QString column;
    FilterOp op = FilterOp::Eq;
    QStringList values; // one value, or the list of "in"
};

struct LogicNode
{
    enum class Kind { Leaf, And, Or };
    Kind kind = Kind::Leaf;
    bool negated = false;
    Condition leaf;
    QList<LogicNode> children;
};

struct OrderTerm
{
    QString column;
    bool descending = false;
    std::optional<bool> nullsFirst;
};

// The query items of a REST request, parsed strictly. Names are not checked here: the SQL builder
// checks every one against the catalogue.
struct RestQuery
{
    QList<SelectItem> select; // empty: "*"
    QList<LogicNode> filters; // all must hold
    QList<OrderTerm> order;
    std::optional<qint64> limit;
    std::optional<qint64> offset;
    QStringList onConflict;
    // The keys of the body's objects that an insert or upsert takes; empty: every key.
    QStringList columns;

    // Throws RestError (PGRST100) for text that does not parse, and (PGRST127) for query features
    // the local backend does not implement.
    static RestQuery parse(const QList<QPair<QString, QString>> &items);
};

} // namespace LocalBackend
