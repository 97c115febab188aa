/*
 * Turns JSONValue trees into Qt JSON by mutual recursion: from() passes objects to fromObject(),
 * which calls from() on each member, and templateItems() sends each item's object down the same
 * path.
 */
#include "OlvarData/CardChecklist/BackendJSON.h"

#include "OlvarCore/Model/ChecklistTemplate.h"

#include <cmath>

namespace BackendJSON {

QJsonValue from(const JSONValue &value)
{
    switch (value.kind()) {
    case JSONValue::Kind::String:
        return value.stringValue();
    case JSONValue::Kind::Bool:
        return value.boolValue();
    case JSONValue::Kind::Null:
        return QJsonValue::Null;
    case JSONValue::Kind::Object:
        return fromObject(value.objectValue());
    case JSONValue::Kind::Array: {
        QJsonArray array;
        for (const JSONValue &element : value.arrayValue())
            array.append(from(element));
        return array;
    }
    case JSONValue::Kind::Number: {
        // 3.0 leaves as the integer 3, while 2.5 stays a double. The 9e15 bound lies below 2^53,
        // so the cast fits qint64 and loses no digits.
        const double number = value.numberValue();
        // std::round rounds halves away from zero; NaN and infinities fail the comparison.
        if (std::round(number) == number && std::fabs(number) < 9e15)
            return qint64(number);
        return number;
    }
    }
    return QJsonValue::Null;
}

QJsonObject fromObject(const JSONValue::Object &object)
{
    QJsonObject out;
    for (auto it = object.cbegin(); it != object.cend(); ++it)
        out.insert(it.key(), from(it.value()));
    return out;
}

QJsonArray templateItems(const QList<ChecklistTemplateItem> &items)
{
    // Keeps the order of the items; an empty list gives an empty array, not null.
    QJsonArray array;
    for (const ChecklistTemplateItem &item : items)
        array.append(fromObject(item.jsonObject()));
    return array;
}

} // namespace BackendJSON
