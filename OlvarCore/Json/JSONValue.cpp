/*
 * Implements a tagged JSON value: the kind says which stored field counts, and the factory
 * functions set the two together. Reading from Qt's form and encoding back both recurse through
 * arrays and objects. Equality and hashing follow the same rules, so values that compare equal
 * hash alike and can serve as hash keys. Reading reports failure with a path to the element, and
 * encoding refuses numbers that JSON cannot hold.
 */
#include "OlvarCore/Json/JSONValue.h"

#include <QJsonArray>
#include <QJsonObject>

// Sets the kind and its own field and leaves the other fields at their defaults, as the other
// factories do. The accessors do not check the kind, so stringValue() on a number gives an empty
// text.
JSONValue JSONValue::fromString(QString text)
{
    JSONValue v;
    v.m_kind = Kind::String;
    v.m_string = std::move(text);
    return v;
}

// Takes any double, NaN and infinity included; such a value fails later, when it is encoded.
JSONValue JSONValue::fromNumber(double number)
{
    JSONValue v;
    v.m_kind = Kind::Number;
    v.m_number = number;
    return v;
}

JSONValue JSONValue::fromBool(bool value)
{
    JSONValue v;
    v.m_kind = Kind::Bool;
    v.m_bool = value;
    return v;
}

JSONValue JSONValue::fromObject(Object members)
{
    JSONValue v;
    v.m_kind = Kind::Object;
    v.m_object = std::move(members);
    return v;
}

JSONValue JSONValue::fromArray(Array elements)
{
    JSONValue v;
    v.m_kind = Kind::Array;
    v.m_array = std::move(elements);
    return v;
}

std::optional<QString> JSONValue::string(const QString &key) const
{
    // The kind is tested before the lookup, so a non-object gives nothing, just like a missing key
    // or a null member.
    if (m_kind != Kind::Object)
        return std::nullopt;
    const auto it = m_object.constFind(key);
    if (it == m_object.constEnd() || it->m_kind != Kind::String)
        return std::nullopt;
    return it->m_string;
}

bool operator==(const JSONValue &a, const JSONValue &b)
{
    // Values of different kinds are never equal: the number 1 differs from the string "1" and from
    // true.
    if (a.m_kind != b.m_kind)
        return false;
    switch (a.m_kind) {
    case JSONValue::Kind::String:
        return a.m_string == b.m_string;
    case JSONValue::Kind::Number:
        return a.m_number == b.m_number;
    case JSONValue::Kind::Bool:
        return a.m_bool == b.m_bool;
    case JSONValue::Kind::Object:
        // Compares keys and members, coming back to this operator for nested values, so one NaN
        // deep inside makes the whole objects unequal.
        return a.m_object == b.m_object;
    case JSONValue::Kind::Array:
        return a.m_array == b.m_array;
    case JSONValue::Kind::Null:
        return true;
    }
    return false;
}

size_t qHash(const JSONValue &value, size_t seed)
{
    QtPrivate::QHashCombine combine;
    // The kind goes into the hash first, so that an empty string, an empty array and null start
    // from different input.
    seed = combine(seed, int(value.kind()));
    switch (value.kind()) {
    case JSONValue::Kind::String:
        return combine(seed, value.stringValue());
    case JSONValue::Kind::Number:
        // 0 and -0 are equal, so they must hash alike.
        return combine(seed, value.numberValue() == 0 ? 0.0 : value.numberValue());
    case JSONValue::Kind::Bool:
        return combine(seed, value.boolValue());
    case JSONValue::Kind::Object: {
        // Member order must not matter: sum the members' hashes.
        size_t members = 0;
        for (auto it = value.objectValue().cbegin(); it != value.objectValue().cend(); ++it)
            members += combine(qHash(it.key()), qHash(it.value()));
        return combine(seed, members);
    }
    case JSONValue::Kind::Array:
        // Element order matters for equality, so the seed is chained through the elements instead
        // of summing their hashes.
        for (const JSONValue &element : value.arrayValue())
            seed = combine(seed, qHash(element));
        return seed;
    case JSONValue::Kind::Null:
        break;
    }
    return seed;
}

// Throws EncodeError when a number anywhere inside is NaN or infinite.
QJsonValue JSONValue::toQJsonValue() const
{
    return Json::Codec<JSONValue>::encode(*this);
}

JSONValue JSONValue::fromQJsonValue(const QJsonValue &value, const Json::Path &path)
{
    switch (value.type()) {
    case QJsonValue::Null:
        return {};
    case QJsonValue::Bool:
        return fromBool(value.toBool());
    case QJsonValue::Double:
        // Numbers are held as double, so integers beyond 2^53 may be rounded: 9007199254740993 is
        // kept as 9007199254740992.
        return fromNumber(value.toDouble());
    case QJsonValue::String:
        return fromString(value.toString());
    case QJsonValue::Array: {
        const QJsonArray array = value.toArray();
        Array elements;
        elements.reserve(array.size());
        qsizetype index = 0;
        for (const QJsonValue &element : array)
            elements.append(fromQJsonValue(element, Json::Path(path, index++)));
        return fromArray(std::move(elements));
    }
    case QJsonValue::Object: {
        const QJsonObject object = value.toObject();
        Object members;
        for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
            const QString key = it.key();
            members.insert(key, fromQJsonValue(it.value(), Json::Path(path, key)));
        }
        return fromObject(std::move(members));
    }
    case QJsonValue::Undefined:
        break;
    }
    Json::throwDataCorrupted(path, QStringLiteral("Unsupported JSON value"));
}

namespace Json {

// This codec has no write function, so Json::writeText also comes through here and builds the
// whole Qt value before writing text.
QJsonValue Codec<JSONValue>::encode(const JSONValue &value)
{
    switch (value.kind()) {
    case JSONValue::Kind::String:
        return value.stringValue();
    case JSONValue::Kind::Number:
        // Goes through the codec for double, which throws for a non-finite number; a plain
        // conversion would skip that check.
        return Codec<double>::encode(value.numberValue());
    case JSONValue::Kind::Bool:
        return value.boolValue();
    case JSONValue::Kind::Object: {
        QJsonObject object;
        for (auto it = value.objectValue().cbegin(); it != value.objectValue().cend(); ++it)
            object.insert(it.key(), encode(it.value()));
        return object;
    }
    case JSONValue::Kind::Array: {
        QJsonArray array;
        for (const JSONValue &element : value.arrayValue())
            array.append(encode(element));
        return array;
    }
    case JSONValue::Kind::Null:
        break;
    }
    return QJsonValue::Null;
}

} // namespace Json
