#include "OlvarData/PendingOps/PendingOp.h"

namespace {

const char *const caseNames[] = {"todo", "idea", "card"};
constexpr const char *recordKey = "_0";
constexpr const char *organizationKey = "organization_id";

template<typename Record>
Record readRecord(const Json::ObjectReader &object, const char *caseName)
{
    const QJsonObject payload = object.required<QJsonObject>(caseName);
    const Json::Path path(object.path(), caseName);
    return Json::ObjectReader(payload, path).required<Record>(recordKey);
}

} // namespace

PendingOp::PendingOp(std::variant<PlannerTodo, PlannerIdea, PlannerCard> record, std::optional<QString> organizationId)
    : m_record(std::move(record))
    , m_organizationId(std::move(organizationId))
{ }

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

    if (qstrcmp(found, "card") == 0)
        return card(readRecord<PlannerCard>(object, found));
    const QJsonObject payload = object.required<QJsonObject>(found);
    const Json::Path path(object.path(), found);
    const Json::ObjectReader reader(payload, path);
    if (qstrcmp(found, "todo") == 0)
        return todo(reader.required<PlannerTodo>(recordKey), reader.lenient<QString>(organizationKey));
    return idea(reader.required<PlannerIdea>(recordKey), reader.lenient<QString>(organizationKey));
}

void PendingOp::toJson(Json::ObjectWriter &object) const
{
    Json::ObjectWriter payload;
    std::visit([&payload](const auto &record) { payload.write(recordKey, record); }, m_record);
    payload.writeIfPresent(organizationKey, m_organizationId);
    object.writeRaw(caseNames[m_record.index()], payload.take());
}
