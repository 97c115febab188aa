#pragma once

#include "OlvarCore/Json/JsonCodec.h"

#include <QHashFunctions>
#include <QList>
#include <QMap>
#include <QString>

#include <optional>

// An untyped JSON value, for the free-form columns of backend rows.
class JSONValue
{
public:
    enum class Kind { String, Number, Bool, Object, Array, Null };
    using Object = QMap<QString, JSONValue>;
    using Array = QList<JSONValue>;

    JSONValue() = default; // null
    static JSONValue fromString(QString text);
    static JSONValue fromNumber(double number);
    static JSONValue fromBool(bool value);
    static JSONValue fromObject(Object members);
    static JSONValue fromArray(Array elements);
    static JSONValue null() { return {}; }

    Kind kind() const { return m_kind; }
    bool isNull() const { return m_kind == Kind::Null; }
    const QString &stringValue() const { return m_string; }
    double numberValue() const { return m_number; }
    bool boolValue() const { return m_bool; }
    const Object &objectValue() const { return m_object; }
    const Array &arrayValue() const { return m_array; }

    // The text stored under the key when this is an object whose member there is a string;
    // nothing otherwise (a number is not turned into text).
    std::optional<QString> string(const QString &key) const;

    // NaN equals nothing; 0 equals -0; object member order carries no meaning.
    friend bool operator==(const JSONValue &a, const JSONValue &b);

    // The JSON value in Qt's form, and back. Reading fails only on an undefined value.
    QJsonValue toQJsonValue() const;
    static JSONValue fromQJsonValue(const QJsonValue &value, const Json::Path &path = Json::Path());

private:
    Kind m_kind = Kind::Null;
    QString m_string;
    double m_number = 0;
    bool m_bool = false;
    Object m_object;
    Array m_array;
};

size_t qHash(const JSONValue &value, size_t seed = 0);

namespace Json {
template<>
struct Codec<JSONValue>
{
    static JSONValue decode(const QJsonValue &v, const Path &path) { return JSONValue::fromQJsonValue(v, path); }
    static QJsonValue encode(const JSONValue &value);
};
} // namespace Json
