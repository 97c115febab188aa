#include "OlvarData/Todos/TodosCache.h"

#include "OlvarData/Cache/JSONDiskCache.h"
#include "OlvarData/PendingOps/PendingOps.h"

#include "OlvarCore/Json/OlvarJSON.h"

namespace {

struct Snapshot
{
    QString dateKey;
    QList<PlannerTodo> today;
    QList<PlannerTodo> overdue;

    static Snapshot fromJson(const Json::ObjectReader &r)
    {
        return {r.required<QString>("dateKey"), r.required<QList<PlannerTodo>>("today"),
                r.required<QList<PlannerTodo>>("overdue")};
    }
    void toJson(Json::ObjectWriter &w) const
    {
        w.write("dateKey", dateKey);
        w.write("today", today);
        w.write("overdue", overdue);
    }
};

} // namespace

std::pair<QList<PlannerTodo>, QList<PlannerTodo>> TodosCache::load(const QString &dateKey) const
{
    const std::optional<QByteArray> bytes = JSONDiskCache::loadBytes(key());
    if (!bytes)
        return {};
    try {
        Snapshot snapshot = Json::decodeText<Snapshot>(*bytes);
        if (snapshot.dateKey == dateKey)
            return {std::move(snapshot.today), std::move(snapshot.overdue)};
    } catch (const Json::DecodeError &) {
        // A damaged file is replaced by the next save.
    }
    return {};
}

void TodosCache::save(const QString &dateKey, const QList<PlannerTodo> &today, const QList<PlannerTodo> &overdue) const
{
    // The lists are shared, not copied: a tick on a long day costs no more than on a short one.
    Snapshot snapshot{dateKey, today, overdue};
    JSONDiskCache::saveEncoded(key(), [snapshot = std::move(snapshot)]() mutable -> std::optional<QByteArray> {
        // Tasks not stored yet come back from the offline queue, not from the snapshot.
        const auto temporary = [](const PlannerTodo &todo) { return PendingOps::isTempID(todo.id); };
        snapshot.today.removeIf(temporary);
        snapshot.overdue.removeIf(temporary);
        try {
            return OlvarJSON::encode(snapshot);
        } catch (const Json::EncodeError &) {
            return std::nullopt;
        }
    });
}

void TodosCache::clear() const
{
    JSONDiskCache::remove(key());
}
