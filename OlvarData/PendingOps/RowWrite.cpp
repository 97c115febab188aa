/*
 * Builds writes of one row, merges them, previews their effect, sends them and stores them as
 * JSON. Two fields decide the kind: no columns means a removal, columns with a key column an
 * upsert, and columns alone an update. The other methods branch on these same fields, so a new
 * kind of write has to be handled in each of them. matching and about return changed copies and
 * leave the write they are called on as it was.
 */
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
constexpr const char *upsertKey = "upsert_by";
constexpr const char *matchColumnKey = "match_column";
constexpr const char *matchValueKey = "match_value";
const QString idColumn = QStringLiteral("id");

bool isPlainName(const QString &table)
{
    // Lower-case letters, digits and underscores, not starting with a digit: "card_links" passes,
    // "2cards" and "Cards" do not.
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

RowWrite RowWrite::upsert(QString table, QJsonObject columns, QString keyColumn)
{
    RowWrite write(std::move(table), std::move(columns));
    write.m_keyColumn = std::move(keyColumn);
    return write;
}

RowWrite RowWrite::matching(QString column, QString value) const
{
    RowWrite matched = *this;
    matched.m_matchColumn = std::move(column);
    matched.m_matchValue = std::move(value);
    return matched;
}

std::optional<RowWrite> RowWrite::followedBy(const RowWrite &later) const
{
    // A removal on either side cannot be merged, as it has no columns to combine. The match
    // columns are not compared, so the caller must pass two writes of the same row.
    if (!m_columns || !later.m_columns || later.m_table != m_table)
        return std::nullopt;
    // An upsert carries the row whole: it follows only another made by the same key.
    if (!later.m_keyColumn.isEmpty() && later.m_keyColumn != m_keyColumn)
        return std::nullopt;
    // Starting from this write keeps its kind and its key: an upsert of {title: "A", position: 1}
    // followed by an update of {title: "B"} becomes an upsert of {title: "B", position: 1}.
    RowWrite merged = *this;
    for (auto column = later.m_columns->begin(); column != later.m_columns->end(); ++column)
        merged.m_columns->insert(column.key(), column.value());
    // Named as the user last knew the row.
    if (!later.m_subject.isEmpty())
        merged.m_subject = later.m_subject;
    return merged;
}

std::optional<QJsonObject> RowWrite::appliedTo(std::optional<QJsonObject> row) const
{
    if (!m_columns)
        return std::nullopt;
    // With no row to change, an update has no effect, while an upsert's columns become the row.
    if (!row)
        return m_keyColumn.isEmpty() ? std::nullopt : m_columns;
    // Columns the write does not name keep their earlier values.
    for (auto column = m_columns->begin(); column != m_columns->end(); ++column)
        row->insert(column.key(), column.value());
    return row;
}

RowWrite RowWrite::about(QString subject) const
{
    RowWrite named = *this;
    named.m_subject = std::move(subject);
    return named;
}

// The arguments are taken by value, so the coroutine owns them while it is suspended, whatever
// becomes of the caller's copies.
QCoro::Task<void> RowWrite::send(RowWrite write, QPointer<BackendClient> client, QString id)
{
    // Without a signed-in handle the write cannot go yet; it waits like one that found no network.
    if (!client)
        throw BackendError::noSession();
    // An upsert finds its row by the key column inside its own columns, so neither the id nor a
    // match column is used here.
    if (!write.m_keyColumn.isEmpty()) {
        co_await RestRows::upsert(client, write.m_table, *write.m_columns, write.m_keyColumn);
        co_return;
    }
    const QString column = write.m_matchColumn.isEmpty() ? idColumn : write.m_matchColumn;
    const QString value = write.m_matchColumn.isEmpty() ? id : write.m_matchValue;
    if (write.m_columns) {
        co_await RestRows::updateWhere(client, write.m_table, column, value, *write.m_columns);
        co_return;
    }
    // The refusal is carried out of the handler because C++ does not allow co_await inside a catch
    // block, and the check below has to wait for an answer.
    std::exception_ptr refusal;
    try {
        co_await RestRows::deleteWhere(client, write.m_table, column, value);
        co_return;
    } catch (const std::exception &e) {
        // Other failures, such as a lost connection, go straight to the caller; only a refusal is
        // worth checking against the row.
        if (!PermissionRefusal::is(e))
            throw;
        refusal = std::current_exception();
    }
    // A removal that reaches no row has done its work when the row is gone: an earlier send whose
    // answer was lost, or another device, deleted it. Only a row still there was refused.
    if (co_await RestRows::existsWhere(client, write.m_table, column, value))
        std::rethrow_exception(refusal);
}

RowWrite RowWrite::fromJson(const Json::ObjectReader &object)
{
    // Reads an optional name: absent or empty gives an empty text, and one that is not plain
    // raises a decode error carrying the path of its key.
    const auto name = [&object](const char *key) {
        const QString read = object.valueOr<QString>(key, QString());
        if (!read.isEmpty() && !isPlainName(read))
            Json::throwDataCorrupted(Json::Path(object.path(), key), QStringLiteral("Not a table or column name."));
        return read;
    };
    const QString table = object.required<QString>(tableKey);
    if (!isPlainName(table))
        Json::throwDataCorrupted(Json::Path(object.path(), tableKey), QStringLiteral("Not a table name."));
    const QString key = name(upsertKey);
    // The remove flag is looked at first, so an entry that has it becomes a removal even if it
    // also holds columns or an upsert key.
    RowWrite write = object.valueOr<bool>(removeKey, false) ? removal(table)
        : key.isEmpty()                                     ? update(table, object.required<QJsonObject>(setKey))
                                                            : upsert(table, object.required<QJsonObject>(setKey), key);
    // Once a match column is named its value is required, since the write could not tell which row
    // it is for without it.
    if (const QString column = name(matchColumnKey); !column.isEmpty())
        write = write.matching(column, object.required<QString>(matchValueKey));
    return write.about(object.valueOr<QString>(aboutKey, QString()));
}

void RowWrite::toJson(Json::ObjectWriter &object) const
{
    object.write(tableKey, m_table);
    // Exactly one of the two keys is written, which is how fromJson tells a removal from a write
    // with columns. Empty optional parts are left out and read back as empty.
    if (m_columns)
        object.write(setKey, *m_columns);
    else
        object.write(removeKey, true);
    if (!m_keyColumn.isEmpty())
        object.write(upsertKey, m_keyColumn);
    if (!m_matchColumn.isEmpty()) {
        object.write(matchColumnKey, m_matchColumn);
        object.write(matchValueKey, m_matchValue);
    }
    if (!m_subject.isEmpty())
        object.write(aboutKey, m_subject);
}
