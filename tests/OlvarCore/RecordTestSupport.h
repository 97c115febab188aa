#pragma once

#include "OlvarCore/Json/JsonCodec.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QStringList>
#include <QTest>

// Helpers for the record tests: a complete row is edited one key at a time, and decoding
// reports whether (and how) it failed.
namespace RecordTest {

// An undefined value removes the key.
inline QJsonObject edited(QJsonObject row, const QString &key, const QJsonValue &value)
{
    if (value.isUndefined())
        row.remove(key);
    else
        row.insert(key, value);
    return row;
}

// Fixtures write ' for " so that they read cleanly inside C++ strings; they hold no apostrophes.
inline QJsonObject object(const char *json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray(json).replace('\'', '"'), &error);
    Q_ASSERT_X(error.error == QJsonParseError::NoError, "RecordTest::object", json);
    return document.object();
}

template<typename T>
bool decodes(const QJsonObject &row)
{
    try {
        Json::decodeValue<T>(row);
        return true;
    } catch (const Json::DecodeError &) {
        return false;
    }
}

// The same row as JSON text, read in place as the disk caches are read.
template<typename T>
bool decodesAsText(const QJsonObject &row)
{
    try {
        Json::decodeText<T>(QJsonDocument(row).toJson(QJsonDocument::Compact));
        return true;
    } catch (const Json::DecodeError &) {
        return false;
    }
}

template<typename T>
QJsonObject encoded(const T &value)
{
    return Json::encodeValue(value).toObject();
}

inline QSet<QString> keys(const QJsonObject &object)
{
    const QStringList list = object.keys();
    return QSet<QString>(list.begin(), list.end());
}

inline QSet<QString> keySet(std::initializer_list<const char *> names)
{
    QSet<QString> set;
    for (const char *name : names)
        set.insert(QString::fromLatin1(name));
    return set;
}

// A table of one-key edits to a complete row: the key, its new value (undefined removes it) and
// whether the edited row still decodes.
inline const QJsonValue missing(QJsonValue::Undefined);

inline void addEditColumns()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<bool>("decodes");
}

template<typename T>
void verifyEdit(const QJsonObject &row)
{
    QFETCH(QString, key);
    QFETCH(QJsonValue, value);
    QFETCH(bool, decodes);
    QCOMPARE(RecordTest::decodes<T>(edited(row, key, value)), decodes);
    QCOMPARE(RecordTest::decodesAsText<T>(edited(row, key, value)), decodes);
}

} // namespace RecordTest
