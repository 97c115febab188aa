/*
 * Holds one queued create as a variant of three record types and turns it into the forms the queue
 * needs: a JSON entry for disk, a table name, and column sets for updates of the stored row. The
 * variant's index ties everything together, since it selects the JSON case name, the table and the
 * column lists. A new op draws a fresh row id on construction; reading an entry back or calling
 * withRowId then replaces that id, so a create keeps one id across restarts and resends.
 */
#include "OlvarData/PendingOps/PendingOp.h"

#include <QUuid>

#include <array>

namespace {

// The order here, in the two tables below and in Kind must follow the variant's alternatives:
// index 2 is a card, so it gives "card" and "planner_cards". Reordering one alone would file
// records under the wrong kind.
const char *const caseNames[] = {"todo", "idea", "card"};
const char *const tables[] = {"planner_todos", "planner_ideas", "planner_cards"};
constexpr const char *recordKey = "_0";
constexpr const char *organizationKey = "organization_id";
constexpr const char *rowIdKey = "row_id";

// What a user can change on a row of each kind, and which of it the create itself writes.
struct Columns
{
    QStringList editable;
    QStringList created;
};

const std::array<Columns, 3> &columnsByKind()
{
    static const std::array<Columns, 3> columns{
        Columns{{"title", "description", "priority", "planned_for_date", "due_date", "reminder_at", "completed_at",
                 "recurrence"},
                {"title", "description", "priority", "planned_for_date", "due_date", "reminder_at"}},
        Columns{{"title", "note", "platform", "tag_ids", "is_read", "is_favorited", "is_archived"},
                {"title", "note", "platform", "tag_ids"}},
        Columns{{"title", "status", "position", "priority", "platform", "content_type", "script", "shoot_notes",
                 "caption", "hashtags", "tags", "saved_tag_ids", "reference_links", "due_date", "published_at",
                 "archived_at"},
                {"title", "status", "position", "priority", "platform"}},
    };
    return columns;
}

// The listed columns of a record in wire form; a column the record leaves out is null.
template<typename Record>
QJsonObject pick(const Record &record, const QStringList &keys)
{
    const QJsonObject wire = Json::encodeValue(record).toObject();
    QJsonObject picked;
    // An absent key becomes an explicit null, so an update built from this clears the column
    // instead of leaving its old value.
    for (const QString &key : keys)
        picked.insert(key, wire.value(key).isUndefined() ? QJsonValue() : wire.value(key));
    return picked;
}

} // namespace

// Each construction makes a new row id, and equality compares it too, so two ops built from the
// same record are not equal.
PendingOp::PendingOp(std::variant<PlannerTodo, PlannerIdea, PlannerCard> record, std::optional<QString> organizationId)
    : m_record(std::move(record))
    , m_organizationId(std::move(organizationId))
    , m_rowId(makeRowId())
{ }

QString PendingOp::makeRowId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
}

PendingOp PendingOp::withRowId(QString rowId) const
{
    PendingOp op = *this;
    op.m_rowId = std::move(rowId);
    return op;
}

QString PendingOp::table() const
{
    return QString::fromLatin1(tables[m_record.index()]);
}

QJsonObject PendingOp::editableColumns() const
{
    const Columns &columns = columnsByKind()[m_record.index()];
    return std::visit([&](const auto &record) { return pick(record, columns.editable); }, m_record);
}

QJsonObject PendingOp::laterColumns() const
{
    const Columns &columns = columnsByKind()[m_record.index()];
    QJsonObject later;
    std::visit(
        [&](const auto &record) {
            using Record = std::decay_t<decltype(record)>;
            const QJsonObject mine = pick(record, columns.editable);
            // A default-constructed record serves as the baseline: a column that still equals it
            // counts as not set by the user. With nothing set beyond the created columns, the
            // result is empty.
            const QJsonObject fresh = pick(Record{}, columns.editable);
            for (auto it = mine.begin(); it != mine.end(); ++it) {
                if (!columns.created.contains(it.key()) && it.value() != fresh.value(it.key()))
                    later.insert(it.key(), it.value());
            }
        },
        m_record);
    return later;
}

PendingOp PendingOp::todo(PlannerTodo todo, std::optional<QString> organizationId)
{
    return PendingOp(std::move(todo), std::move(organizationId));
}

PendingOp PendingOp::idea(PlannerIdea idea, std::optional<QString> organizationId)
{
    return PendingOp(std::move(idea), std::move(organizationId));
}

PendingOp PendingOp::card(PlannerCard card)
{
    return PendingOp(std::move(card));
}

QString PendingOp::id() const
{
    return std::visit([](const auto &record) { return record.id; }, m_record);
}

PendingOp PendingOp::fromJson(const Json::ObjectReader &object)
{
    const char *found = nullptr;
    int count = 0;
    for (const char *name : caseNames) {
        if (object.contains(name)) {
            found = name;
            ++count;
        }
    }
    if (count != 1)
        Json::throwDataCorrupted(object.path(), QStringLiteral("Invalid number of keys found, expected one."));

    const QJsonObject payload = object.required<QJsonObject>(found);
    const Json::Path path(object.path(), found);
    const Json::ObjectReader reader(payload, path);
    // The names are compared by text. A card entry's organization_id, if present, is not read.
    PendingOp op = qstrcmp(found, "card") == 0
        ? card(reader.required<PlannerCard>(recordKey))
        : qstrcmp(found, "todo") == 0
        ? todo(reader.required<PlannerTodo>(recordKey), reader.lenient<QString>(organizationKey))
        : idea(reader.required<PlannerIdea>(recordKey), reader.lenient<QString>(organizationKey));
    // A queue written before row ids existed gets one now; it is saved with the next change.
    if (const std::optional<QString> rowId = reader.lenient<QString>(rowIdKey); rowId && !rowId->isEmpty())
        op.m_rowId = *rowId;
    return op;
}

void PendingOp::toJson(Json::ObjectWriter &object) const
{
    Json::ObjectWriter payload;
    std::visit([&payload](const auto &record) { payload.write(recordKey, record); }, m_record);
    payload.writeIfPresent(organizationKey, m_organizationId);
    payload.write(rowIdKey, m_rowId);
    // The case name comes from the same index that chose the record type, so fromJson finds
    // exactly one case and rebuilds the same kind.
    object.writeRaw(caseNames[m_record.index()], payload.take());
}
