/*
 * Reads the tables, keys and functions of the public schema out of PostgreSQL's system catalogs
 * and answers lookups from memory. load() reads columns first, because primary and unique keys are
 * attached only to tables already known, and removes the hidden name last. CatalogueCache shares
 * one loaded Catalogue and replaces it whole, so a holder of the earlier pointer keeps a
 * consistent view while others move on.
 */
#include "LocalBackend/Catalogue.h"

#include "LocalBackend/PgConnection.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace LocalBackend {

namespace {

// One name for the whole process, shared by every Catalogue. No lock guards it, so it has to be
// set before threads start loading.
QString &hiddenName()
{
    static QString name;
    return name;
}

// Input that is not a JSON array gives an empty list.
QStringList stringList(const QByteArray &jsonArray)
{
    QStringList out;
    const QJsonArray array = QJsonDocument::fromJson(jsonArray).array();
    for (const auto &value : array)
        out.append(value.toString());
    return out;
}

} // namespace

bool Table::hasColumn(const QString &name) const
{
    return column(name) != nullptr;
}

// The pointer refers into this table's own list, so it lasts only as long as the table stays in
// place and its columns are unchanged.
const Column *Table::column(const QString &name) const
{
    for (const auto &c : columns) {
        if (c.name == name)
            return &c;
    }
    return nullptr;
}

// True when some unique key lies wholly within the given names, which here hide the member of the
// same name. With a key on (a, b), the names a, b, c qualify and a alone does not. An empty key
// starts as not covered, or it would match any names.
bool Table::isUnique(const QStringList &columns) const
{
    for (const auto &key : uniqueKeys) {
        bool covered = !key.isEmpty();
        for (const auto &name : key)
            covered = covered && columns.contains(name);
        if (covered)
            return true;
    }
    return false;
}

// Doubling embedded quotes keeps the name a single identifier: a"b becomes "a""b".
QByteArray quoteIdent(const QString &name)
{
    QByteArray out = "\"";
    out += name.toUtf8().replace('"', "\"\"");
    out += '"';
    return out;
}

void Catalogue::load(PgConnection &conn)
{
    m_tables.clear();
    m_functions.clear();
    m_foreignKeys.clear();

    // Covers tables, views, materialized views, partitioned and foreign tables. Dropped columns
    // keep a row in pg_attribute and must be filtered out.
    const auto columns = conn.exec(R"SQL(
        SELECT c.relname, a.attname, t.typname
        FROM pg_class c
        JOIN pg_namespace n ON n.oid = c.relnamespace
        JOIN pg_attribute a ON a.attrelid = c.oid AND a.attnum > 0 AND NOT a.attisdropped
        JOIN pg_type t ON t.oid = a.atttypid
        WHERE n.nspname = 'public' AND c.relkind IN ('r', 'v', 'm', 'p', 'f')
        ORDER BY c.relname, a.attnum)SQL");
    for (int r = 0; r < columns.rows(); ++r) {
        Table &table = m_tables[columns.text(r, 0)];
        table.name = columns.text(r, 0);
        table.columns.append({columns.text(r, 1), columns.text(r, 2)});
    }

    // WITH ORDINALITY keeps both column lists in constraint order, so a key from (a, b) to (x, y)
    // pairs a with x and b with y by position. Primary keys have no target, hence the left joins;
    // foreign keys that lead out of the public schema are left out.
    const auto keys = conn.exec(R"SQL(
        SELECT con.conname, con.contype, src.relname, tgt.relname,
          (SELECT json_agg(a.attname ORDER BY k.i) FROM unnest(con.conkey) WITH ORDINALITY k(n, i)
             JOIN pg_attribute a ON a.attrelid = con.conrelid AND a.attnum = k.n),
          (SELECT json_agg(a.attname ORDER BY k.i) FROM unnest(con.confkey) WITH ORDINALITY k(n, i)
             JOIN pg_attribute a ON a.attrelid = con.confrelid AND a.attnum = k.n)
        FROM pg_constraint con
        JOIN pg_class src ON src.oid = con.conrelid
        JOIN pg_namespace n ON n.oid = src.relnamespace
        LEFT JOIN pg_class tgt ON tgt.oid = con.confrelid
        LEFT JOIN pg_namespace tn ON tn.oid = tgt.relnamespace
        WHERE n.nspname = 'public' AND con.contype IN ('p', 'f')
          AND (con.contype = 'p' OR tn.nspname = 'public')
        ORDER BY con.conname)SQL");
    for (int r = 0; r < keys.rows(); ++r) {
        const QString table = keys.text(r, 2);
        if (keys.text(r, 1) == QLatin1String("p")) {
            // Checked first because operator[] would add an empty table for an unknown name.
            if (m_tables.contains(table))
                m_tables[table].primaryKey = stringList(keys.bytes(r, 4));
            continue;
        }
        m_foreignKeys.append(
            {keys.text(r, 0), table, stringList(keys.bytes(r, 4)), keys.text(r, 3), stringList(keys.bytes(r, 5))});
    }

    // Only the key columns of an index count, not those it merely includes; a partial index or one
    // over expressions says nothing about the plain columns.
    const auto unique = conn.exec(R"SQL(
        SELECT c.relname,
          (SELECT json_agg(a.attname ORDER BY k.i)
             FROM unnest((i.indkey::int2[])[0:i.indnkeyatts - 1]) WITH ORDINALITY k(n, i)
             JOIN pg_attribute a ON a.attrelid = i.indrelid AND a.attnum = k.n)
        FROM pg_index i
        JOIN pg_class c ON c.oid = i.indrelid
        JOIN pg_namespace n ON n.oid = c.relnamespace
        WHERE n.nspname = 'public' AND i.indisunique AND i.indpred IS NULL AND i.indexprs IS NULL)SQL");
    // Primary keys show up here as well, being backed by unique indexes. The slice in the query
    // counts from 0, as indkey does: an index on a that includes b has one key column, so [0:0]
    // yields just a.
    for (int r = 0; r < unique.rows(); ++r) {
        const auto it = m_tables.find(unique.text(r, 0));
        if (it != m_tables.end())
            it->uniqueKeys.append(stringList(unique.bytes(r, 1)));
    }

    // Functions that an extension brought along are never remote procedures.
    const auto functions = conn.exec(R"SQL(
        SELECT p.proname, coalesce(to_json(p.proargnames), '[]'),
          (SELECT coalesce(json_agg(format_type(t, NULL) ORDER BY i), '[]')
             FROM unnest(p.proargtypes) WITH ORDINALITY u(t, i)),
          p.pronargs - p.pronargdefaults, p.proretset, p.prorettype = 'void'::regtype,
          rt.typtype = 'c' OR p.prorettype = 'record'::regtype
        FROM pg_proc p
        JOIN pg_namespace n ON n.oid = p.pronamespace
        JOIN pg_type rt ON rt.oid = p.prorettype
        WHERE n.nspname = 'public' AND p.prokind = 'f'
          AND NOT EXISTS (SELECT FROM pg_depend d WHERE d.classid = 'pg_proc'::regclass
                          AND d.objid = p.oid AND d.deptype = 'e')
          AND p.prorettype <> 'trigger'::regtype)SQL");
    for (int r = 0; r < functions.rows(); ++r) {
        Function f;
        f.name = functions.text(r, 0);
        f.argTypes = stringList(functions.bytes(r, 2));
        // proargnames also names output columns, while proargtypes holds inputs only. For f(a
        // integer, OUT b integer) the names a, b are cut to the single input a.
        f.argNames = stringList(functions.bytes(r, 1)).mid(0, f.argTypes.size());
        // Defaults belong to the last inputs, so three inputs with one default leave the first two
        // required.
        f.requiredArgs = functions.text(r, 3).toInt();
        f.returnsSet = functions.text(r, 4) == QLatin1String("t");
        f.returnsVoid = functions.text(r, 5) == QLatin1String("t");
        f.returnsRow = functions.text(r, 6) == QLatin1String("t");
        // Overloads share a name, so each name maps to a list.
        m_functions[f.name].append(f);
    }

    const QString &hidden = hiddenName();
    if (!hidden.isEmpty()) {
        m_tables.remove(hidden);
        m_functions.remove(hidden);
        m_foreignKeys.removeIf([&hidden](const ForeignKey &fk) { return fk.table == hidden || fk.target == hidden; });
    }
}

// Takes effect at the next load(); a catalogue already loaded still shows the name.
void Catalogue::hide(const QString &name)
{
    hiddenName() = name;
}

// The pointer belongs to this catalogue, so callers keep their shared pointer to it for as long as
// they use the table.
const Table *Catalogue::table(const QString &name) const
{
    const auto it = m_tables.constFind(name);
    return it == m_tables.constEnd() ? nullptr : &it.value();
}

QList<Function> Catalogue::functions(const QString &name) const
{
    return m_functions.value(name);
}

// Finds keys in either direction, and a self-reference only once. If posts refers to users, asking
// for (users, posts) finds that key, but users with an empty second name does not, since only keys
// held by the first table count then.
QList<ForeignKey> Catalogue::foreignKeysBetween(const QString &a, const QString &b) const
{
    QList<ForeignKey> out;
    for (const auto &fk : m_foreignKeys) {
        // An empty second name asks for every key of the first table.
        if ((fk.table == a && (b.isEmpty() || fk.target == b)) || (fk.table == b && fk.target == a))
            out.append(fk);
    }
    return out;
}

} // namespace LocalBackend

namespace LocalBackend {

// The inner block frees the mutex before reload(), which locks it again and would otherwise
// deadlock. Several first callers may therefore each load a catalogue; the last one stored stays.
std::shared_ptr<const Catalogue> CatalogueCache::current(PgConnection &conn)
{
    {
        const std::lock_guard lock(m_mutex);
        if (m_current)
            return m_current;
    }
    return reload(conn);
}

std::shared_ptr<const Catalogue> CatalogueCache::reload(PgConnection &conn)
{
    // Filled before the lock is taken, so the queries hold up no reader, and a load that throws
    // leaves the current catalogue in place.
    auto fresh = std::make_shared<Catalogue>();
    fresh->load(conn);
    const std::lock_guard lock(m_mutex);
    m_current = std::move(fresh);
    return m_current;
}

} // namespace LocalBackend
