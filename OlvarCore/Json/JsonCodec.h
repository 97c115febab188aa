#pragma once

#include "OlvarCore/Json/JsonError.h"
#include "OlvarCore/Json/JsonPath.h"
#include "OlvarCore/Json/JsonTextWriter.h"
#include "OlvarCore/Json/RawEnum.h"
#include "OlvarCore/Json/TextElement.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <concepts>
#include <optional>

// Strict JSON coding of the records.
//
// A record opts in with two members:
//
//   static PlannerBoard fromJson(const Json::ObjectReader &row);
//   void toJson(Json::ObjectWriter &row) const;
//
// and the reader's required / optional / valueOr / lenient calls then tell a missing key from a
// null from a wrong JSON type, and a whole number from a fraction, as the records' rules need.
namespace Json {

class ObjectReader;
class ObjectWriter;

template<typename T, typename Enable = void>
struct Codec;

template<typename T>
concept Record = requires(const ObjectReader &reader, ObjectWriter &writer, const T &value)
{
    {
        T::fromJson(reader)
        } -> std::same_as<T>;
    value.toJson(writer);
};

// Writes the value as JSON text, through the codec's one-pass writer when it has one and through
// its JSON value otherwise.
template<typename T>
void writeText(JsonTextWriter &out, const T &value);

// Decodes a value read in place in parsed text: through the codec's own reader of such values when
// it has one, through the value in Qt's form otherwise.
template<typename T>
T decodeElement(const TextElement &value, const Path &path);

QString typeName(const QJsonValue &value);
QString typeName(const TextElement &value);
[[noreturn]] void throwTypeMismatch(const Path &path, const char *expected, const QJsonValue &found);
[[noreturn]] void throwTypeMismatch(const Path &path, const char *expected, const TextElement &found);
[[noreturn]] void throwDataCorrupted(const Path &path, const QString &description);

// Reads the members of one JSON object, held either as a QJsonObject or in place in parsed text.
class ObjectReader
{
public:
    ObjectReader(const QJsonObject &object, const Path &path)
        : m_object(&object)
        , m_path(path)
    { }
    ObjectReader(const TextElement &object, const Path &path)
        : m_text(&object)
        , m_path(path)
    { }

    // The object in Qt's form (made on first use for an object read in place).
    const QJsonObject &object() const;
    const Path &path() const { return m_path; }

    // The key is present, whatever it holds (null too).
    bool contains(const char *key) const
    {
        if (m_text)
            return m_text->member(QLatin1StringView(key)).has_value();
        return m_object->contains(QLatin1StringView(key));
    }
    // The key is present and not null.
    bool hasValue(const char *key) const
    {
        if (m_text) {
            const std::optional<TextElement> v = m_text->member(QLatin1StringView(key));
            return v && !v->isNull();
        }
        const QJsonValue v = value(key);
        return !v.isUndefined() && !v.isNull();
    }
    QJsonValue value(const char *key) const
    {
        if (m_text) {
            const std::optional<TextElement> v = m_text->member(QLatin1StringView(key));
            return v ? v->toJsonValue() : QJsonValue(QJsonValue::Undefined);
        }
        return m_object->value(QLatin1StringView(key));
    }

    // Present, not null and of its type; otherwise a DecodeError.
    template<typename T>
    T required(const char *key) const
    {
        if (m_text) {
            const std::optional<TextElement> v = m_text->member(QLatin1StringView(key));
            if (!v)
                throwKeyNotFound(key);
            if (v->isNull())
                throwValueNotFound(key);
            return decodeElement<T>(*v, Path(m_path, key));
        }
        const QJsonValue v = value(key);
        if (v.isUndefined())
            throwKeyNotFound(key);
        if (v.isNull())
            throwValueNotFound(key);
        return Codec<T>::decode(v, Path(m_path, key));
    }

    // Missing or null reads as absent; a present value of the wrong type is still an error.
    template<typename T>
    std::optional<T> optional(const char *key) const
    {
        if (m_text) {
            const std::optional<TextElement> v = m_text->member(QLatin1StringView(key));
            if (!v || v->isNull())
                return std::nullopt;
            return decodeElement<T>(*v, Path(m_path, key));
        }
        const QJsonValue v = value(key);
        if (v.isUndefined() || v.isNull())
            return std::nullopt;
        return Codec<T>::decode(v, Path(m_path, key));
    }

    // Missing or null gives the fallback; a present value of the wrong type is still an error.
    template<typename T>
    T valueOr(const char *key, T fallback) const
    {
        std::optional<T> v = optional<T>(key);
        return v ? std::move(*v) : std::move(fallback);
    }

    // Tolerant read: anything that does not decode as T reads as absent.
    template<typename T>
    std::optional<T> lenient(const char *key) const
    {
        try {
            return optional<T>(key);
        } catch (const DecodeError &) {
            return std::nullopt;
        }
    }

private:
    [[noreturn]] void throwKeyNotFound(const char *key) const;
    [[noreturn]] void throwValueNotFound(const char *key) const;

    const QJsonObject *m_object = nullptr;
    const TextElement *m_text = nullptr;
    mutable std::optional<QJsonObject> m_madeObject;
    const Path &m_path;
};

// Builds one JSON object, or writes it straight into JSON text. Optional fields are written only
// when they hold a value: no null is ever written by a record.
class ObjectWriter
{
public:
    ObjectWriter() = default;
    // Members go straight into the text, inside an object the caller has begun.
    explicit ObjectWriter(JsonTextWriter &text)
        : m_text(&text)
    { }

    template<typename T>
    void write(const char *key, const T &value)
    {
        if (m_text) {
            m_text->key(QLatin1StringView(key));
            writeText(*m_text, value);
            return;
        }
        m_object.insert(QLatin1StringView(key), Codec<T>::encode(value));
    }

    template<typename T>
    void writeIfPresent(const char *key, const std::optional<T> &value)
    {
        if (value)
            write(key, *value);
    }

    void writeRaw(const char *key, const QJsonValue &value)
    {
        if (m_text) {
            m_text->key(QLatin1StringView(key));
            m_text->value(value);
            return;
        }
        m_object.insert(QLatin1StringView(key), value);
    }

    // The object built so far; empty for a writer into text.
    const QJsonObject &object() const { return m_object; }
    QJsonObject take() { return std::move(m_object); }

private:
    QJsonObject m_object;
    JsonTextWriter *m_text = nullptr;
};

// --- codecs of the JSON scalar types ---------------------------------------------------------

template<>
struct Codec<QString>
{
    static QString decode(const QJsonValue &v, const Path &path)
    {
        if (!v.isString())
            throwTypeMismatch(path, "String", v);
        return v.toString();
    }
    static QString decode(const TextElement &v, const Path &path)
    {
        std::optional<QString> text = v.string();
        if (!text)
            throwTypeMismatch(path, "String", v);
        return std::move(*text);
    }
    static QJsonValue encode(const QString &value) { return value; }
    static void write(JsonTextWriter &out, const QString &value) { out.string(value); }
};

template<>
struct Codec<bool>
{
    static bool decode(const QJsonValue &v, const Path &path)
    {
        if (!v.isBool())
            throwTypeMismatch(path, "Bool", v);
        return v.toBool();
    }
    static bool decode(const TextElement &v, const Path &path)
    {
        const std::optional<bool> value = v.boolean();
        if (!value)
            throwTypeMismatch(path, "Bool", v);
        return *value;
    }
    static QJsonValue encode(bool value) { return value; }
    static void write(JsonTextWriter &out, bool value) { out.boolean(value); }
};

// Any JSON number; non-finite numbers cannot be written.
template<>
struct Codec<double>
{
    static double decode(const QJsonValue &v, const Path &path)
    {
        if (!v.isDouble())
            throwTypeMismatch(path, "Double", v);
        return v.toDouble();
    }
    static double decode(const TextElement &v, const Path &path)
    {
        const std::optional<double> value = v.number();
        if (!value)
            throwTypeMismatch(path, "Double", v);
        return *value;
    }
    static QJsonValue encode(double value);
    static void write(JsonTextWriter &out, double value) { out.number(value); }
};

// A JSON number with no fractional part that fits 64 bits; 3.5, "3" and true are type mismatches.
qint64 decodeInteger(const QJsonValue &v, const Path &path);
qint64 decodeInteger(const TextElement &v, const Path &path);

template<>
struct Codec<qint64>
{
    static qint64 decode(const QJsonValue &v, const Path &path) { return decodeInteger(v, path); }
    static qint64 decode(const TextElement &v, const Path &path) { return decodeInteger(v, path); }
    static QJsonValue encode(qint64 value) { return value; }
    static void write(JsonTextWriter &out, qint64 value) { out.integer(value); }
};

template<>
struct Codec<int>
{
    static int decode(const QJsonValue &v, const Path &path);
    static int decode(const TextElement &v, const Path &path);
    static QJsonValue encode(int value) { return value; }
    static void write(JsonTextWriter &out, int value) { out.integer(value); }
};

// The JSON value as it is, for callers that read a free-form member themselves.
template<>
struct Codec<QJsonValue>
{
    static QJsonValue decode(const QJsonValue &v, const Path &) { return v; }
    static QJsonValue encode(const QJsonValue &value) { return value; }
    static void write(JsonTextWriter &out, const QJsonValue &value) { out.value(value); }
};

template<>
struct Codec<QJsonObject>
{
    static QJsonObject decode(const QJsonValue &v, const Path &path)
    {
        if (!v.isObject())
            throwTypeMismatch(path, "Dictionary", v);
        return v.toObject();
    }
    static QJsonValue encode(const QJsonObject &value) { return value; }
    static void write(JsonTextWriter &out, const QJsonObject &value) { out.value(value); }
};

// A list fails as a whole when one element fails.
template<typename T>
struct Codec<QList<T>>
{
    static QList<T> decode(const QJsonValue &v, const Path &path)
    {
        if (!v.isArray())
            throwTypeMismatch(path, "Array", v);
        const QJsonArray array = v.toArray();
        QList<T> result;
        result.reserve(array.size());
        qsizetype index = 0;
        for (const QJsonValue &element : array)
            result.append(Codec<T>::decode(element, Path(path, index++)));
        return result;
    }
    static QList<T> decode(const TextElement &v, const Path &path)
    {
        if (v.kind() != TextElement::Kind::Array)
            throwTypeMismatch(path, "Array", v);
        QVarLengthArray<TextElement, 16> elements;
        v.appendElements(elements);
        QList<T> result;
        result.reserve(elements.size());
        for (qsizetype index = 0; index < elements.size(); ++index)
            result.append(decodeElement<T>(elements[index], Path(path, index)));
        return result;
    }
    static QJsonValue encode(const QList<T> &values)
    {
        QJsonArray array;
        for (const T &value : values)
            array.append(Codec<T>::encode(value));
        return array;
    }
    static void write(JsonTextWriter &out, const QList<T> &values)
    {
        out.beginArray();
        for (const T &value : values) {
            out.element();
            writeText(out, value);
        }
        out.endArray();
    }
};

template<TextEnum E>
struct Codec<E>
{
    static E decode(const QJsonValue &v, const Path &path)
    {
        if (!v.isString())
            throwTypeMismatch(path, "String", v);
        return decodeRaw(v.toString(), path);
    }
    static E decode(const TextElement &v, const Path &path)
    {
        return decodeRaw(Codec<QString>::decode(v, path), path);
    }
    static E decodeRaw(const QString &raw, const Path &path)
    {
        if (std::optional<E> value = fromRaw<E>(raw))
            return *value;
        throwDataCorrupted(path,
                           QStringLiteral("Cannot initialize %1 from invalid String value %2")
                               .arg(QLatin1StringView(EnumTable<E>::name), raw));
    }
    static QJsonValue encode(E value) { return toRaw(value); }
    static void write(JsonTextWriter &out, E value)
    {
        for (const auto &[entry, raw] : EnumTable<E>::entries) {
            if (entry == value) {
                out.latin1(QLatin1StringView(raw));
                return;
            }
        }
        out.string(QString());
    }
};

template<Record T>
struct Codec<T>
{
    static T decode(const QJsonValue &v, const Path &path)
    {
        if (!v.isObject())
            throwTypeMismatch(path, "Dictionary", v);
        const QJsonObject object = v.toObject();
        return T::fromJson(ObjectReader(object, path));
    }
    static T decode(const TextElement &v, const Path &path)
    {
        if (v.kind() != TextElement::Kind::Object)
            throwTypeMismatch(path, "Dictionary", v);
        return T::fromJson(ObjectReader(v, path));
    }
    static QJsonValue encode(const T &value)
    {
        ObjectWriter writer;
        value.toJson(writer);
        return writer.take();
    }
    static void write(JsonTextWriter &out, const T &value)
    {
        out.beginObject();
        ObjectWriter writer(out);
        value.toJson(writer);
        out.endObject();
    }
};

template<typename T>
T decodeElement(const TextElement &value, const Path &path)
{
    if constexpr (requires { Codec<T>::decode(value, path); })
        return Codec<T>::decode(value, path);
    else
        return Codec<T>::decode(value.toJsonValue(), path);
}

template<typename T>
void writeText(JsonTextWriter &out, const T &value)
{
    if constexpr (requires { Codec<T>::write(out, value); })
        Codec<T>::write(out, value);
    else
        out.value(Codec<T>::encode(value));
}

// --- whole values and documents --------------------------------------------------------------

template<typename T>
T decodeValue(const QJsonValue &value)
{
    return Codec<T>::decode(value, Path());
}

template<typename T>
QJsonValue encodeValue(const T &value)
{
    return Codec<T>::encode(value);
}

// Parses one JSON document (any JSON value at the top); invalid JSON is DataCorrupted.
QJsonValue parse(const QByteArray &bytes);
// Compact JSON text; "/" is not escaped.
QByteArray serialize(const QJsonValue &value);

template<typename T>
T decode(const QByteArray &bytes)
{
    return decodeValue<T>(parse(bytes));
}

// The same value by the same rules as decode(), read in place by a parser made for speed, for
// documents read whole and large, as the disk caches are. Invalid JSON is DataCorrupted here too,
// though its description words the fault differently.
template<typename T>
T decodeText(const QByteArray &bytes)
{
    TextDocument document;
    return decodeElement<T>(document.parse(bytes), Path());
}

// The same text as serialize(encodeValue(value)), written in one pass without building the JSON
// value: every character is copied once, into one buffer.
template<typename T>
QByteArray encode(const T &value)
{
    JsonTextWriter out;
    writeText(out, value);
    return out.take();
}

} // namespace Json
