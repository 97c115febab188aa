/*
 * Holds the non-template half of the JSON coding: error construction, integer rules, the slow
 * paths of ObjectReader, and parsing and serializing of whole documents. Decoding functions come
 * in pairs, for Qt's values and for elements read in place, and both members of a pair raise the
 * same kinds of error. Failures leave as DecodeError or EncodeError, and decode errors raised
 * below the top level carry the path to the value. ObjectReader::lenient turns a DecodeError into
 * an absent value.
 */
#include "OlvarCore/Json/JsonCodec.h"

#include <QJsonDocument>
#include <QJsonParseError>

#include <cmath>
#include <limits>

namespace Json {

// The words complete the "but found %2" part of the mismatch message; the overload for TextElement
// must use the same ones, so that both ways of reading report alike.
QString typeName(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Null:
        return QStringLiteral("null");
    case QJsonValue::Bool:
        return QStringLiteral("a boolean");
    case QJsonValue::Double:
        return QStringLiteral("a number");
    case QJsonValue::String:
        return QStringLiteral("a string");
    case QJsonValue::Array:
        return QStringLiteral("an array");
    case QJsonValue::Object:
        return QStringLiteral("a dictionary");
    case QJsonValue::Undefined:
        break;
    }
    return QStringLiteral("nothing");
}

QString typeName(const TextElement &value)
{
    switch (value.kind()) {
    case TextElement::Kind::Null:
        return QStringLiteral("null");
    case TextElement::Kind::Bool:
        return QStringLiteral("a boolean");
    case TextElement::Kind::Number:
        return QStringLiteral("a number");
    case TextElement::Kind::String:
        return QStringLiteral("a string");
    case TextElement::Kind::Array:
        return QStringLiteral("an array");
    case TextElement::Kind::Object:
        return QStringLiteral("a dictionary");
    }
    return QStringLiteral("nothing");
}

void throwTypeMismatch(const Path &path, const char *expected, const TextElement &found)
{
    throw DecodeError(DecodeError::Kind::TypeMismatch, path.toString(),
                      QStringLiteral("Expected to decode %1 but found %2 instead.")
                          .arg(QLatin1StringView(expected), typeName(found)));
}

void throwTypeMismatch(const Path &path, const char *expected, const QJsonValue &found)
{
    throw DecodeError(DecodeError::Kind::TypeMismatch, path.toString(),
                      QStringLiteral("Expected to decode %1 but found %2 instead.")
                          .arg(QLatin1StringView(expected), typeName(found)));
}

// For values of the right JSON type whose content is unusable, such as an unknown enum text or an
// integer too large for int.
void throwDataCorrupted(const Path &path, const QString &description)
{
    throw DecodeError(DecodeError::Kind::DataCorrupted, path.toString(), description);
}

QJsonValue Codec<double>::encode(double value)
{
    // Qt would write NaN or infinity as null, and the number would be lost without an error, so it
    // is refused here.
    if (!std::isfinite(value))
        throw EncodeError(QStringLiteral("Unable to encode %1 directly in JSON.").arg(value));
    return value;
}

qint64 decodeInteger(const QJsonValue &v, const Path &path)
{
    if (!v.isDouble())
        throwTypeMismatch(path, "Int", v);
    // The reader keeps a JSON integer that fits 64 bits exactly, and the range must be judged on
    // that: as a double, 9223372036854775807 rounds up to 2^63. toInteger() answers its fallback
    // for a fraction or a number out of range, so two fallbacks that disagree mean "no integer".
    const qint64 value = v.toInteger(0);
    // For 3.5 the two calls give 0 and 1, which differ, so it is refused. For a real 0 both give
    // 0, and for 7 both give 7.
    if (value != v.toInteger(1))
        throwTypeMismatch(path, "Int", v);
    return value;
}

qint64 decodeInteger(const TextElement &v, const Path &path)
{
    const std::optional<qint64> value = v.integer();
    if (!value)
        throwTypeMismatch(path, "Int", v);
    return *value;
}

namespace {
// The value is already known to be whole, so being out of range counts as corrupted data and not
// as a type mismatch: 2147483647 passes, 2147483648 throws.
int narrowedToInt(qint64 value, const Path &path)
{
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        throwDataCorrupted(path, QStringLiteral("Parsed JSON number <%1> does not fit in Int32.").arg(value));
    return int(value);
}
} // namespace

int Codec<int>::decode(const QJsonValue &v, const Path &path)
{
    return narrowedToInt(decodeInteger(v, path), path);
}

int Codec<int>::decode(const TextElement &v, const Path &path)
{
    return narrowedToInt(decodeInteger(v, path), path);
}

const QJsonObject &ObjectReader::object() const
{
    if (m_object)
        return *m_object;
    // The element is converted once and kept, so later calls are cheap and the returned reference
    // stays valid as long as the reader. The cache is filled from a const method without a lock,
    // so a reader must not be shared between threads.
    if (!m_madeObject)
        m_madeObject = m_text->toJsonValue().toObject();
    return *m_madeObject;
}

void ObjectReader::throwKeyNotFound(const char *key) const
{
    // The path is extended by the key, so the error points at the absent member and not at the
    // object around it.
    throw DecodeError(DecodeError::Kind::KeyNotFound, Path(m_path, key).toString(),
                      QStringLiteral("No value associated with key \"%1\".").arg(QLatin1StringView(key)));
}

void ObjectReader::throwValueNotFound(const char *key) const
{
    throw DecodeError(DecodeError::Kind::ValueNotFound, Path(m_path, key).toString(),
                      QStringLiteral("Expected a value for key \"%1\" but found null.").arg(QLatin1StringView(key)));
}

QJsonValue parse(const QByteArray &bytes)
{
    // QJsonDocument takes only an object or an array at the top; a scalar document is parsed
    // inside a one-element array.
    qsizetype first = 0;
    // Skips the four characters JSON counts as whitespace, so that the first meaningful byte
    // decides between the two ways of parsing.
    while (first < bytes.size() && QByteArrayView(" \t\r\n").contains(bytes.at(first)))
        ++first;
    const bool container = first < bytes.size() && (bytes.at(first) == '{' || bytes.at(first) == '[');
    QJsonParseError error{};
    // A scalar such as 42 is parsed as "[42]" and taken out of the array again at the end.
    const QJsonDocument document = QJsonDocument::fromJson(container ? bytes : QByteArray('[' + bytes + ']'), &error);
    if (error.error != QJsonParseError::NoError) {
        throw DecodeError(DecodeError::Kind::DataCorrupted, QString(),
                          QStringLiteral("The given data was not valid JSON (%1).").arg(error.errorString()));
    }
    if (document.isObject())
        return document.object();
    const QJsonArray array = document.array();
    // The caller's own array is returned whole, even with one element; just the added wrapper is
    // removed.
    if (container)
        return array;
    // The wrapper can make bad input parse: empty input becomes "[]" with no element, and "1,2"
    // becomes "[1,2]" with two. Neither is a single JSON value, so both are refused.
    if (array.size() != 1)
        throw DecodeError(DecodeError::Kind::DataCorrupted, QString(),
                          QStringLiteral("The given data was not valid JSON."));
    return array.first();
}

QByteArray serialize(const QJsonValue &value)
{
    if (value.isObject())
        return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    if (value.isArray())
        return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    // A scalar is written inside an array, and the brackets are then cut off: true becomes
    // "[true]" and then "true". This relies on the compact format, which puts no whitespace inside
    // the brackets.
    QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return wrapped.mid(1, wrapped.size() - 2);
}

} // namespace Json
