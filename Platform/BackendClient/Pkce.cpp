/*
 * Makes the PKCE pair: a random verifier and the hash derived from it.
 */
#include "Platform/BackendClient/Pkce.h"

#include <QCryptographicHash>
#include <QRandomGenerator>

namespace Pkce {

QString makeVerifier()
{
    // 48 bytes fill twelve 32-bit words exactly and, being divisible by three, encode to 64
    // characters without padding.
    QByteArray bytes(48, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString challenge(const QString &verifier)
{
    const QByteArray digest = QCryptographicHash::hash(verifier.toUtf8(), QCryptographicHash::Sha256);
    return QString::fromLatin1(digest.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

} // namespace Pkce
