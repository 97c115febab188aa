/*
 * Keeps each session item in a file whose name is computed from its key, so no index is needed.
 * Every operation takes the same lock, then treats an empty key specially, and only then touches
 * the disk. Failures are thrown as AuthStorageError, which the base class logs for the backend
 * client.
 */
#include "OlvarData/AuthStorage/FileAuthStorage.h"

#include "OlvarCore/AppGroup/PrivateFile.h"
#include "OlvarData/AuthStorage/AuthStorageError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace {
bool keptAsIs(char32_t c)
{
    const QChar::Category category = QChar::category(c);
    return QChar::isLetterOrNumber(c) || category == QChar::Mark_NonSpacing || category == QChar::Mark_SpacingCombining
        || category == QChar::Mark_Enclosing;
}
} // namespace

FileAuthStorage::FileAuthStorage()
    : FileAuthStorage(defaultDirectory())
{ }

FileAuthStorage::FileAuthStorage(QString directory)
    : m_directory(std::move(directory))
{
    // A folder that cannot be made is noticed by the first write.
    PrivateFile::prepareFolder(m_directory);
}

QString FileAuthStorage::defaultDirectory()
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (base.isEmpty())
        base = QDir::tempPath();
    return base + QStringLiteral("/OlvarAuth");
}

QString FileAuthStorage::fileName(const QString &key)
{
    QString name;
    // Going by code points keeps a character outside the basic plane whole, where single QChars
    // would split it into surrogates.
    for (const char32_t c : key.toUcs4()) {
        if (keptAsIs(c)) {
            name += QString::fromUcs4(&c, 1);
            continue;
        }
        const QByteArray utf8 = QString::fromUcs4(&c, 1).toUtf8();
        // The unsigned cast keeps bytes from 0x80 up from turning negative. The key "a/b" becomes
        // "a%2Fb", and a line feed is padded to "%0A".
        for (const char byte : utf8)
            name += u'%' + QString::number(quint8(byte), 16).toUpper().rightJustified(2, u'0');
    }
    return name;
}

QString FileAuthStorage::filePath(const QString &key) const
{
    return m_directory + u'/' + fileName(key);
}

void FileAuthStorage::store(const QString &key, const QByteArray &bytes)
{
    QMutexLocker lock(&m_lock);
    if (key.isEmpty())
        throw AuthStorageError(QStringLiteral("A session item needs a key."));
    // The folder is prepared again on each write, so one deleted since construction can come back.
    if (!PrivateFile::prepareFolder(m_directory) || !PrivateFile::write(filePath(key), bytes))
        throw AuthStorageError(QStringLiteral("Could not write %1.").arg(filePath(key)));
}

std::optional<QByteArray> FileAuthStorage::retrieve(const QString &key)
{
    QMutexLocker lock(&m_lock);
    if (key.isEmpty())
        return std::nullopt;
    const QString path = filePath(key);
    // A missing file is an ordinary absence; only one that exists and cannot be opened is an
    // error.
    if (!QFileInfo::exists(path))
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw AuthStorageError(QStringLiteral("Could not read %1.").arg(path));
    return file.readAll();
}

void FileAuthStorage::remove(const QString &key)
{
    QMutexLocker lock(&m_lock);
    if (key.isEmpty())
        return;
    const QString path = filePath(key);
    // Removing an item that has no file succeeds silently.
    if (QFileInfo::exists(path) && !QFile::remove(path))
        throw AuthStorageError(QStringLiteral("Could not delete %1.").arg(path));
}
