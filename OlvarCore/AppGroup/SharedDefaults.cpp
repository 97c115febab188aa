/*
 * Keeps byte values in a JSON file that is read again for every call. Lookups parse the file
 * without a lock, while both kinds of change go through one locked read, change and write cycle.
 */
#include "OlvarCore/AppGroup/SharedDefaults.h"

#include "OlvarCore/AppGroup/PrivateFile.h"
#include "OlvarCore/AppGroup/SharedAppGroup.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

// On disk: one JSON object whose members are the keys, each holding its bytes as Base64 text.
namespace {
// A file that is missing, cannot be opened or is not a JSON object gives an empty object, so the
// first write needs no special case.
QJsonObject readSuite(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

template<typename Change>
bool changeSuite(const QString &path, Change change)
{
    // Held across both the read and the write: two programs that each read the old suite and then
    // wrote their own key would otherwise drop one of the changes.
    const PrivateFile::Lock lock(path);
    if (!lock.isLocked())
        return false;
    QJsonObject suite = readSuite(path);
    change(suite);
    return PrivateFile::write(path, QJsonDocument(suite).toJson(QJsonDocument::Compact));
}
} // namespace

std::optional<SharedDefaults> SharedDefaults::open(const QString &suite)
{
    const QString directory = SharedAppGroup::directory();
    if (!SharedAppGroup::ensureDirectory(directory))
        return std::nullopt;
    return SharedDefaults(directory + u'/' + suite + QStringLiteral(".json"));
}

std::optional<QByteArray> SharedDefaults::data(const QString &key) const
{
    const QJsonValue value = readSuite(m_filePath).value(key);
    if (!value.isString())
        return std::nullopt;
    // Strict decoding, because the default skips invalid characters and would return altered bytes
    // as if they were the value.
    auto decoded = QByteArray::fromBase64Encoding(value.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return *decoded;
}

bool SharedDefaults::setData(const QString &key, const QByteArray &value) const
{
    const QString encoded = QString::fromLatin1(value.toBase64());
    return changeSuite(m_filePath, [&](QJsonObject &suite) { suite.insert(key, encoded); });
}

bool SharedDefaults::remove(const QString &key) const
{
    return changeSuite(m_filePath, [&](QJsonObject &suite) { suite.remove(key); });
}
