/*
 * Converts deliverables between stored JSON objects and values, keeping unknown members along the
 * way. Both the strict codec and the lenient list reader go through DealDeliverable::read and
 * differ only in what they do when it gives nothing: the codec throws, the list skips the element.
 * Writing rebuilds the object from the kept members plus the three known ones.
 */
#include "OlvarCore/Model/DealDeliverable.h"

#include <QJsonArray>

DealDeliverable::DealDeliverable(QString title, std::optional<QString> dueOn, bool done, JSONValue::Object extra)
    : id(QUuid::createUuid())
    , title(std::move(title))
    , dueOn(std::move(dueOn))
    , done(done)
    , extra(std::move(extra))
{ }

JSONValue::Object DealDeliverable::jsonObject() const
{
    // The known members go in after the kept ones, so they win should extra hold one of their
    // keys.
    JSONValue::Object object = extra;
    object.insert(QStringLiteral("title"), JSONValue::fromString(title));
    // A missing date is written as an explicit null, not left out.
    object.insert(QStringLiteral("due_on"), dueOn ? JSONValue::fromString(*dueOn) : JSONValue::null());
    object.insert(QStringLiteral("done"), JSONValue::fromBool(done));
    return object;
}

std::optional<DealDeliverable> DealDeliverable::read(const QJsonObject &object)
{
    const QJsonValue title = object.value(QLatin1StringView("title"));
    if (object.isEmpty() || !title.isString())
        return std::nullopt;
    const QJsonValue dueOn = object.value(QLatin1StringView("due_on"));
    const QJsonValue done = object.value(QLatin1StringView("done"));
    JSONValue::Object extra;
    for (auto it = object.begin(); it != object.end(); ++it) {
        const QString key = it.key();
        if (key != QLatin1StringView("title") && key != QLatin1StringView("due_on") && key != QLatin1StringView("done"))
            extra.insert(key, JSONValue::fromQJsonValue(it.value()));
    }
    // A wrong type counts as unset: with "due_on" 5 and "done" "yes" the result has no date and is
    // not done, and writing it back stores null and false.
    return DealDeliverable(title.toString(), dueOn.isString() ? std::optional(dueOn.toString()) : std::nullopt,
                           done.isBool() && done.toBool(), std::move(extra));
}

size_t qHash(const DealDeliverable &deliverable, size_t seed)
{
    // Members in extra are left out, which keeps equal values on equal hashes; deliverables
    // differing only there collide and are told apart by operator==.
    return qHashMulti(seed, deliverable.title, deliverable.dueOn.has_value(), deliverable.dueOn.value_or(QString()),
                      deliverable.done);
}

LenientDeliverables LenientDeliverables::read(const QJsonValue &value)
{
    LenientDeliverables result;
    if (!value.isArray())
        return result;
    for (const QJsonValue &element : value.toArray()) {
        if (!element.isObject())
            continue;
        if (std::optional<DealDeliverable> deliverable = DealDeliverable::read(element.toObject()))
            result.items.append(std::move(*deliverable));
    }
    return result;
}

namespace Json {

DealDeliverable Codec<DealDeliverable>::decode(const QJsonValue &v, const Path &path)
{
    if (!v.isObject())
        throwTypeMismatch(path, "Dictionary", v);
    std::optional<DealDeliverable> deliverable = DealDeliverable::read(v.toObject());
    if (!deliverable)
        throwDataCorrupted(path, QStringLiteral("deliverable without a title"));
    return std::move(*deliverable);
}

QJsonValue Codec<DealDeliverable>::encode(const DealDeliverable &deliverable)
{
    return JSONValue::fromObject(deliverable.jsonObject()).toQJsonValue();
}

} // namespace Json
