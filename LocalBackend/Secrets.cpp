/*
 * Settles the three secrets the backend runs with and keeps generated ones in the data folder, so
 * that they stay the same across restarts. loadOrCreate() prefers a value handed in from outside;
 * otherwise readOrCreate() returns the stored one or saves the fresh token it was given.
 */
#include "LocalBackend/Secrets.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QSaveFile>

#include <stdexcept>

namespace LocalBackend {

namespace {

// A file that is empty or holds only whitespace counts as missing and is replaced.
QByteArray readOrCreate(const QString &path, const QByteArray &fresh)
{
    QFile existing(path);
    if (existing.open(QIODevice::ReadOnly)) {
        const QByteArray value = existing.readAll().trimmed();
        if (!value.isEmpty())
            return value;
    }
    // QSaveFile writes to a temporary file and renames it in commit(), so an interrupted start
    // cannot leave half a secret under the final name.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw std::runtime_error("cannot write a secret into the data folder");
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(fresh);
    if (!file.commit())
        throw std::runtime_error("cannot write a secret into the data folder");
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return fresh;
}

} // namespace

QString randomToken(int length)
{
    // Exactly 64 characters, so bounded(64) yields an index from 0 to 63 and never reaches the
    // terminating null.
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    QString out;
    out.reserve(length);
    auto *generator = QRandomGenerator::system();
    for (int i = 0; i < length; ++i)
        out.append(QLatin1Char(alphabet[generator->bounded(64)]));
    return out;
}

Secrets Secrets::loadOrCreate(const QString &dataDir, const std::optional<QByteArray> &jwtSecret,
                              const std::optional<QString> &publishableKey)
{
    QDir().mkpath(dataDir);
    QFile::setPermissions(dataDir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    Secrets secrets;
    const QDir dir(dataDir);
    secrets.jwtSecret
        = jwtSecret ? *jwtSecret : readOrCreate(dir.filePath(QStringLiteral("jwt-secret")), randomToken(64).toLatin1());
    // The same shape as the hosted keys: a 15-character prefix and 31 URL-safe characters.
    secrets.publishableKey = publishableKey
        ? *publishableKey
        : QString::fromLatin1(readOrCreate(dir.filePath(QStringLiteral("publishable-key")),
                                           (QStringLiteral("olvar_local_pk_") + randomToken(31)).toLatin1()));
    // This one is overridden by the environment instead of a parameter; an empty variable counts
    // as unset.
    const QByteArray captchaSecret = qgetenv("OLVAR_LOCAL_BACKEND_CAPTCHA_SECRET");
    secrets.captchaSecret = QString::fromLatin1(
        !captchaSecret.isEmpty()
            ? captchaSecret
            : readOrCreate(dir.filePath(QStringLiteral("captcha-secret")), (QStringLiteral("0x") + randomToken(33)).toLatin1()));
    return secrets;
}

} // namespace LocalBackend
