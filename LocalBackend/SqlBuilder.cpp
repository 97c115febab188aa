/*
 * Builds PostgreSQL statements from a parsed request and the catalogue's tables. One Sql object
 * travels through the whole build: request values become parameters in it through bind(), while
 * column names are checked against the table and quoted into the text. A read goes through
 * shaped(), which puts together projection, filters, order and range, and then aggregate(), which
 * turns the rows into JSON. A write builds its own statement first and hands it to written(),
 * which can wrap it so that the affected rows are shaped in the same way. Embeds recurse between
 * projection() and embed(), each level under a fresh alias.
 */
#include "LocalBackend/SqlBuilder.h"

#include "LocalBackend/RestError.h"

namespace LocalBackend {

namespace {

QByteArray qualified(const Table &table)
{
    return "\"public\"." + quoteIdent(table.name);
}

QByteArray column(const QByteArray &alias, const QString &name)
{
    return alias + '.' + quoteIdent(name);
}

// Covers only the operators that sit between a column and one parameter. condition() handles Is,
// In, Like and Ilike itself, so the empty result is not reached from there; a new FilterOp needs a
// case here or there.
QByteArray comparison(FilterOp op)
{
    switch (op) {
    case FilterOp::Eq:
        return " = ";
    case FilterOp::Neq:
        return " <> ";
    case FilterOp::Gt:
        return " > ";
    case FilterOp::Gte:
        return " >= ";
    case FilterOp::Lt:
        return " < ";
    case FilterOp::Lte:
        return " <= ";
    default:
        return {};
    }
}

} // namespace

// The value is appended before the size is read, so the first call returns $1 and the second $2.
// The number is tied to the value's place in params, so fragments can be joined in another order
// than they were bound. A placeholder is valid only in the text that goes with this same Sql.
QByteArray Sql::bind(const QString &value)
{
    params.append(value.toUtf8());
    return '$' + QByteArray::number(params.size());
}

SqlBuilder::SqlBuilder(const Catalogue &catalogue)
    : m_catalogue(catalogue)
{ }

QByteArray SqlBuilder::aggregate(const QByteArray &inner) const
{
    // json_agg over no rows is NULL, hence the coalesce: an empty result reads as [] with a count
    // of 0.
    if (m_rowLimit <= 0)
        return "SELECT coalesce(json_agg(_r), '[]'::json)::text, count(*) FROM (" + inner + ") _r";
    // OFFSET 0 keeps PostgreSQL from folding the subquery in, which would build each row twice.
    const QByteArray limit = QByteArray::number(m_rowLimit);
    // The CASE has no ELSE, so an overlong row gives NULL while its length still comes through.
    // With a limit of 1000, a row of 1200 bytes answers (NULL, 1200) and one of 1000 bytes answers
    // with its text and 1000.
    return "SELECT CASE WHEN octet_length(_s._j) <= " + limit + " THEN _s._j END, octet_length(_s._j) FROM (SELECT "
        + "row_to_json(_r)::text AS _j FROM (" + inner + ") _r OFFSET 0) _s";
}

// The counter belongs to the builder and is not reset between statements. Distinct aliases let a
// table be embedded inside itself, or twice in one select, without its columns becoming ambiguous.
QByteArray SqlBuilder::nextAlias()
{
    return "_t" + QByteArray::number(m_aliases++);
}

// Throws at the first name the table lacks, so a caller that continues may quote the names into
// the text.
void SqlBuilder::checkColumns(const Table &table, const QStringList &columns) const
{
    for (const auto &name : columns) {
        if (!table.hasColumn(name))
            throw RestError::unknownColumn(name, table.name);
    }
}

QByteArray SqlBuilder::projection(const Table &table, const QByteArray &alias, const QList<SelectItem> &items, Sql &sql)
{
    // An empty select means all columns. That holds for an embed without children too, since
    // embed() passes its child list here.
    if (items.isEmpty())
        return alias + ".*";
    QByteArrayList parts;
    for (const auto &item : items) {
        switch (item.kind) {
        case SelectItem::Kind::Star:
            parts.append(alias + ".*");
            break;
        case SelectItem::Kind::Column:
            checkColumns(table, {item.name});
            parts.append(column(alias, item.name)
                         + (item.alias.isEmpty() ? QByteArray() : " AS " + quoteIdent(item.alias)));
            break;
        case SelectItem::Kind::Embed:
            parts.append(embed(table, alias, item, sql));
            break;
        }
    }
    return parts.join(", ");
}

// Adds a related table as one JSON column, through a subquery in the select list that refers to
// the parent row by parentAlias. Exactly one foreign key must remain as candidate: none and
// several are answered with different errors.
QByteArray SqlBuilder::embed(const Table &parent, const QByteArray &parentAlias, const SelectItem &item, Sql &sql)
{
    // The embedded name is a table, or a column of the parent whose foreign key leads to one.
    QList<ForeignKey> candidates;
    const Table *target = m_catalogue.table(item.name);
    if (target) {
        for (const auto &fk : m_catalogue.foreignKeysBetween(parent.name, target->name)) {
            // A hint is either the constraint's name or the key's only column. A key over several
            // columns can be picked only by its name, as its column list never equals a list of
            // one.
            if (item.hint.isEmpty() || fk.name == item.hint || fk.columns == QStringList{item.hint})
                candidates.append(fk);
        }
    } else if (parent.hasColumn(item.name)) {
        for (const auto &fk : m_catalogue.foreignKeysBetween(parent.name, QString())) {
            // Here the request names the key column instead of the table, so only keys held by the
            // parent with just that column count. The target table then follows from the first
            // one.
            if (fk.table == parent.name && fk.columns == QStringList{item.name})
                candidates.append(fk);
        }
        if (!candidates.isEmpty())
            target = m_catalogue.table(candidates.first().target);
    }
    if (!target || candidates.isEmpty()) {
        throw RestError(400, QStringLiteral("PGRST200"),
                        QStringLiteral("Could not find a relationship between '%1' and '%2' in the schema cache")
                            .arg(parent.name, item.name));
    }
    if (candidates.size() > 1) {
        throw RestError(300, QStringLiteral("PGRST201"),
                        QStringLiteral("Could not embed because more than one relationship was found for '%1' and "
                                       "'%2'")
                            .arg(parent.name, item.name),
                        {}, QStringLiteral("Name the foreign key after \"!\"."));
    }
    const ForeignKey &fk = candidates.first();
    const QByteArray alias = nextAlias();
    // The parent holding the key points at one row; a child holding it gives many, unless its key
    // columns are unique, when there is at most one such child.
    const bool toOne = fk.table == parent.name;
    const bool single = toOne || target->isUnique(fk.columns);
    QByteArrayList joins;
    // Key and target columns pair up by position, which also covers keys over several columns.
    // With orders.customer_id pointing at customers.id, embedding customers in orders gives
    // _t1."id" = _t0."customer_id"; embedding orders in customers gives _t1."customer_id" =
    // _t0."id".
    for (qsizetype i = 0; i < fk.columns.size(); ++i) {
        if (toOne)
            joins.append(column(alias, fk.targetColumns[i]) + " = " + column(parentAlias, fk.columns[i]));
        else
            joins.append(column(alias, fk.columns[i]) + " = " + column(parentAlias, fk.targetColumns[i]));
    }
    const QByteArray inner = "SELECT " + projection(*target, alias, item.children, sql) + " FROM " + qualified(*target)
        + " AS " + alias + " WHERE " + joins.join(" AND ");
    const QByteArray name = quoteIdent(item.alias.isEmpty() ? item.name : item.alias);
    // A subquery used as a value may return one row at most, which LIMIT 1 ensures. No related row
    // makes this column null, whereas the list form below gives an empty array.
    if (single)
        return "(SELECT to_json(_e) FROM (" + inner + " LIMIT 1) _e) AS " + name;
    return "(SELECT coalesce(json_agg(_e), '[]'::json) FROM (" + inner + ") _e) AS " + name;
}

// Turns a filter tree into one boolean expression by recursion. Table and alias stay the same at
// each depth, so a filter can name only columns of the table it is applied to.
QByteArray SqlBuilder::condition(const Table &table, const QByteArray &alias, const LogicNode &node, Sql &sql)
{
    QByteArray out;
    if (node.kind == LogicNode::Kind::Leaf) {
        const Condition &c = node.leaf;
        checkColumns(table, {c.column});
        const QByteArray col = column(alias, c.column);
        switch (c.op) {
        case FilterOp::Is: {
            // IS takes a keyword, not a parameter, so the value selects one of four fixed texts
            // and never enters the statement itself. A value other than null, true or false, in
            // whatever case, ends as IS UNKNOWN.
            const QString value = c.values.value(0).toLower();
            out = col
                + (value == QLatin1String("null")        ? " IS NULL"
                       : value == QLatin1String("true")  ? " IS TRUE"
                       : value == QLatin1String("false") ? " IS FALSE"
                                                         : " IS UNKNOWN");
            break;
        }
        case FilterOp::In: {
            // "IN ()" is a syntax error in PostgreSQL. An empty list matches no row, and when
            // negated it becomes NOT (false), which matches all.
            if (c.values.isEmpty()) {
                out = "false";
                break;
            }
            QByteArrayList binds;
            for (const auto &value : c.values)
                binds.append(sql.bind(value));
            out = col + " IN (" + binds.join(", ") + ")";
            break;
        }
        case FilterOp::Like:
        case FilterOp::Ilike: {
            QString pattern = c.values.value(0);
            // The request's wildcard is an asterisk: "jo*" is bound as "jo%". A % or _ already in
            // the value keeps its LIKE meaning. The cast to text lets patterns apply to columns of
            // other types, such as numbers.
            pattern.replace(u'*', u'%');
            out = col + "::text" + (c.op == FilterOp::Like ? " LIKE " : " ILIKE ") + sql.bind(pattern);
            break;
        }
        default:
            out = col + comparison(c.op) + sql.bind(c.values.value(0));
        }
    } else {
        QByteArrayList parts;
        for (const auto &child : node.children)
            parts.append(condition(table, alias, child, sql));
        // Without the parentheses an OR group would come apart beside an AND: a OR b AND c reads
        // as a OR (b AND c).
        out = "(" + parts.join(node.kind == LogicNode::Kind::And ? " AND " : " OR ") + ")";
    }
    // Negation follows SQL's three-valued logic: NOT (col = $1) is still unknown for a null
    // column, so such rows stay out of both the filter and its negation.
    return node.negated ? "NOT (" + out + ")" : out;
}

// Top-level filters are joined with AND. An empty list gives no clause at all, so the statement
// then covers the whole table.
QByteArray SqlBuilder::where(const Table &table, const QByteArray &alias, const QList<LogicNode> &filters, Sql &sql)
{
    if (filters.isEmpty())
        return {};
    QByteArrayList parts;
    for (const auto &filter : filters)
        parts.append(condition(table, alias, filter, sql));
    return " WHERE " + parts.join(" AND ");
}

// `source` goes into the text as it is, so it must already be quoted or be a name of our own such
// as _w. `table` still describes its columns for the checks. Order and range belong to the inner
// query, so they take effect before the rows become JSON.
QByteArray SqlBuilder::shaped(const Table &table, const QByteArray &source, const RestQuery &query, Sql &sql,
                              bool withFilters)
{
    const QByteArray alias = nextAlias();
    QByteArray inner = "SELECT " + projection(table, alias, query.select, sql) + " FROM " + source + " AS " + alias;
    if (withFilters)
        inner += where(table, alias, query.filters, sql);
    if (!query.order.isEmpty()) {
        QByteArrayList terms;
        for (const auto &term : query.order) {
            checkColumns(table, {term.column});
            QByteArray t = column(alias, term.column) + (term.descending ? " DESC" : " ASC");
            // When the request leaves this unset, PostgreSQL's default applies: nulls come last in
            // ascending order and first in descending order.
            if (term.nullsFirst)
                t += *term.nullsFirst ? " NULLS FIRST" : " NULLS LAST";
            terms.append(t);
        }
        inner += " ORDER BY " + terms.join(", ");
    }
    if (query.limit)
        inner += " LIMIT " + QByteArray::number(*query.limit);
    if (query.offset)
        inner += " OFFSET " + QByteArray::number(*query.offset);
    return aggregate(inner);
}

// `sql` arrives with the write's parameters already bound, and shaping may go on adding to them.
// `alias` must be the one the statement gave its target table, as RETURNING refers to it.
Sql SqlBuilder::written(const Table &table, Sql sql, const QByteArray &statement, const QByteArray &alias,
                        const RestQuery &query, bool returnRows)
{
    if (!returnRows) {
        sql.text = statement;
        return sql;
    }
    // The written rows, shaped like a read of them: selected columns, embeds and order.
    RestQuery shape;
    // Filters, limit and offset are left out on purpose. The statement has applied the filters
    // already, and an updated row may no longer match them; a range would hide rows that were
    // written.
    shape.select = query.select;
    shape.order = query.order;
    sql.text = "WITH _w AS (" + statement + " RETURNING " + alias + ".*) " + shaped(table, "_w", shape, sql, false);
    return sql;
}

Sql SqlBuilder::read(const Table &table, const RestQuery &query)
{
    Sql sql;
    sql.text = shaped(table, qualified(table), query, sql, true);
    return sql;
}

Sql SqlBuilder::insert(const Table &table, const QStringList &columns, const QByteArray &rowsJson,
                       const RestQuery &query, Conflict conflict, bool returnRows)
{
    checkColumns(table, columns);
    Sql sql;
    QByteArray statement = "INSERT INTO " + qualified(table) + " AS _ins ";
    // With no columns to list, the row consists of the table's defaults and the JSON is not bound.
    if (columns.isEmpty()) {
        statement += "DEFAULT VALUES";
    } else {
        QByteArrayList names;
        for (const auto &name : columns)
            names.append(quoteIdent(name));
        const QByteArray list = names.join(", ");
        // The whole body is one parameter, and PostgreSQL converts its fields to the table's
        // column types. A listed column missing from one object becomes NULL, not its default:
        // [{"a":1},{"b":2}] inserts (1, NULL) and (NULL, 2). Columns that no object names are not
        // listed and keep their defaults.
        statement += "(" + list + ") SELECT " + list + " FROM jsonb_populate_recordset(NULL::" + qualified(table) + ", "
            + sql.bind(QString::fromUtf8(rowsJson)) + "::jsonb)";
    }
    if (conflict != Conflict::Error) {
        QStringList target = query.onConflict.isEmpty() ? table.primaryKey : query.onConflict;
        checkColumns(table, target);
        if (target.isEmpty())
            throw RestError::badQuery(QStringLiteral("an upsert needs on_conflict or a primary key"));
        QByteArrayList names;
        for (const auto &name : target)
            names.append(quoteIdent(name));
        statement += " ON CONFLICT (" + names.join(", ") + ")";
        QByteArrayList sets;
        for (const auto &name : columns) {
            // The conflict columns are equal in both rows, so they need no assignment. For columns
            // id and name with target id, only "name" = EXCLUDED."name" remains.
            if (!target.contains(name))
                sets.append(quoteIdent(name) + " = EXCLUDED." + quoteIdent(name));
        }
        // DO UPDATE needs at least one assignment, so a merge with only conflict columns falls
        // back to DO NOTHING. Rows skipped that way are not part of RETURNING and so are missing
        // from the answer.
        if (conflict == Conflict::Ignore || sets.isEmpty())
            statement += " DO NOTHING";
        else
            statement += " DO UPDATE SET " + sets.join(", ");
    }
    return written(table, std::move(sql), statement, "_ins", query, returnRows);
}

Sql SqlBuilder::update(const Table &table, const QStringList &columns, const QByteArray &objectJson,
                       const RestQuery &query, bool returnRows)
{
    checkColumns(table, columns);
    Sql sql;
    const QByteArray alias = nextAlias();
    QByteArrayList sets;
    for (const auto &name : columns)
        sets.append(quoteIdent(name) + " = _p." + quoteIdent(name));
    // _p is the request's object read as a single row of the table's type, so values get the
    // column types before they are assigned. SET takes bare column names on its left side, while
    // the filters need the alias because _p has the same columns.
    QByteArray statement = "UPDATE " + qualified(table) + " AS " + alias + " SET " + sets.join(", ")
        + " FROM jsonb_populate_record(NULL::" + qualified(table) + ", " + sql.bind(QString::fromUtf8(objectJson))
        + "::jsonb) AS _p" + where(table, alias, query.filters, sql);
    return written(table, std::move(sql), statement, alias, query, returnRows);
}

Sql SqlBuilder::remove(const Table &table, const RestQuery &query, bool returnRows)
{
    Sql sql;
    const QByteArray alias = nextAlias();
    QByteArray statement = "DELETE FROM " + qualified(table) + " AS " + alias + where(table, alias, query.filters, sql);
    return written(table, std::move(sql), statement, alias, query, returnRows);
}

} // namespace LocalBackend
