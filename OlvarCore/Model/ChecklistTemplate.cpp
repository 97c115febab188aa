/*
 * Reads, writes and hashes checklist templates and their lines. A line is split on decoding into
 * its title and the remaining members, and jsonObject() joins the two again for encoding, so
 * unknown members survive the trip. The template around it requires only its id, owner and name,
 * with the list of lines decoded through the line codec.
 */
#include "OlvarCore/Model/ChecklistTemplate.h"

ChecklistTemplateItem::ChecklistTemplateItem(QString title, JSONValue::Object extra)
    : title(std::move(title))
    , extra(std::move(extra))
{ }

JSONValue::Object ChecklistTemplateItem::jsonObject() const
{
    // Starting from `extra` and inserting the title last lets the title win: with "title": "a" in
    // `extra` and "b" in `title`, the result holds "b".
    JSONValue::Object object = extra;
    object.insert(QStringLiteral("title"), JSONValue::fromString(title));
    return object;
}

namespace Json {

ChecklistTemplateItem Codec<ChecklistTemplateItem>::decode(const QJsonValue &v, const Path &path)
{
    if (!v.isObject())
        throwTypeMismatch(path, "Dictionary", v);
    const QJsonObject members = v.toObject();
    ChecklistTemplateItem item;
    const QJsonValue title = members.value(QLatin1StringView("title"));
    // A missing or non-text title is no error. {"title": 5, "done": true} gives an empty title and
    // only "done" in `extra`; the 5 is dropped, and encoding writes "title": "".
    if (title.isString())
        item.title = title.toString();
    for (auto it = members.begin(); it != members.end(); ++it) {
        if (it.key() != QLatin1StringView("title"))
            item.extra.insert(it.key(), JSONValue::fromQJsonValue(it.value()));
    }
    return item;
}

QJsonValue Codec<ChecklistTemplateItem>::encode(const ChecklistTemplateItem &item)
{
    return JSONValue::fromObject(item.jsonObject()).toQJsonValue();
}

} // namespace Json

size_t qHash(const ChecklistTemplateItem &item, size_t seed)
{
    // Iterating `extra` yields values alone, so the keys are hashed as a range of their own;
    // otherwise {"a": 1} and {"b": 1} would collide.
    return qHashMulti(seed, item.title, qHashRange(item.extra.keyBegin(), item.extra.keyEnd()),
                      qHashRange(item.extra.begin(), item.extra.end()));
}

ChecklistTemplate ChecklistTemplate::fromJson(const Json::ObjectReader &row)
{
    ChecklistTemplate t;
    t.id = row.required<QString>("id");
    t.userId = row.required<QString>("user_id");
    t.organizationId = row.optional<QString>("organization_id");
    t.name = row.required<QString>("name");
    // A list with one unreadable line is dropped whole rather than shown half.
    t.items = row.lenient<QList<ChecklistTemplateItem>>("items").value_or(QList<ChecklistTemplateItem>());
    t.useCount = row.lenient<qint64>("use_count").value_or(0);
    t.lastUsedAt = row.optional<QString>("last_used_at");
    // A missing stamp becomes an empty text, which toJson() writes back as "" rather than
    // omitting.
    t.createdAt = row.lenient<QString>("created_at").value_or(QString());
    t.updatedAt = row.lenient<QString>("updated_at").value_or(QString());
    return t;
}

void ChecklistTemplate::toJson(Json::ObjectWriter &row) const
{
    row.write("id", id);
    row.write("name", name);
    row.write("items", items);
    row.write("user_id", userId);
    row.write("use_count", useCount);
    row.write("created_at", createdAt);
    row.write("updated_at", updatedAt);
    row.writeIfPresent("organization_id", organizationId);
    row.writeIfPresent("last_used_at", lastUsedAt);
}

size_t qHash(const ChecklistTemplate &t, size_t seed)
{
    return qHashMulti(seed, t.id, t.userId, t.organizationId.value_or(QString()), t.name,
                      qHashRange(t.items.begin(), t.items.end()), t.useCount, t.lastUsedAt.value_or(QString()),
                      t.createdAt, t.updatedAt);
}
