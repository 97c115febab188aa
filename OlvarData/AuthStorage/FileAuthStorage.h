#pragma once

#include "OlvarData/AuthStorage/ByteSessionStorage.h"

#include <QByteArray>
#include <QMutex>
#include <QString>

#include <optional>

// One file per key in "OlvarAuth" under the user's application-data folder: the keychain
// storage's fallback. The folder is the owner's alone (0700) and so is every file (0600): the
// files hold sign-in tokens.
class FileAuthStorage : public ByteSessionStorage
{
public:
    FileAuthStorage();
    // A storage in the given folder (created when missing).
    explicit FileAuthStorage(QString directory);

    const QString &directory() const { return m_directory; }
    // The file of a key: every character but letters, marks and digits as "%" and two upper-case
    // hexadecimal digits per UTF-8 byte, so a key can never name another folder.
    QString filePath(const QString &key) const;
    static QString fileName(const QString &key);

    // These throw AuthStorageError when the disk refuses.
    void store(const QString &key, const QByteArray &bytes) override;
    std::optional<QByteArray> retrieve(const QString &key) override;
    void remove(const QString &key) override;

    static QString defaultDirectory();

private:
    QMutex m_lock;
    QString m_directory;
};
