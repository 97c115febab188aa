/*
 * Signs claims into HS256 tokens and checks such tokens again with the same secret. Checking runs
 * from shape to signature to expiry, and the claims are handed out only after the last step has
 * passed.
 */
#include "LocalBackend/Jwt.h"

#include <QJsonDocument>
#include <QMessageAuthenticationCode>

namespace LocalBackend {

namespace {

constexpr auto base64Url = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;

bool constantTimeEquals(const QByteArray &a, const QByteArray &b)
{
    // Only the length can end the comparison early, and it tells nothing: a 32-byte hash always
    // encodes to 43 characters.
    if (a.size() != b.size())
        return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

std::optional<QJsonObject> decodePart(const QByteArray &part)
{
    // Without the abort option Qt would skip illegal characters, so differing texts could decode
    // alike.
    const auto decoded = QByteArray::fromBase64Encoding(part, base64Url | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    QJsonParseError error;
    const auto doc = QJsonDocument::fromJson(*decoded, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    return doc.object();
}

} // namespace

Jwt::Jwt(QByteArray secret)
    : m_secret(std::move(secret))
{ }

// Adds no expiry of its own: claims without a numeric "exp" give a token that verify() reports as
// Expired.
QByteArray Jwt::sign(const QJsonObject &claims) const
{
    const QByteArray header = QByteArrayLiteral(R"({"alg":"HS256","typ":"JWT"})").toBase64(base64Url);
    const QByteArray payload = QJsonDocument(claims).toJson(QJsonDocument::Compact).toBase64(base64Url);
    const QByteArray input = header + '.' + payload;
    return input + '.'
        + QMessageAuthenticationCode::hash(input, m_secret, QCryptographicHash::Sha256).toBase64(base64Url);
}

std::variant<QJsonObject, JwtFailure> Jwt::verify(const QByteArray &token, qint64 nowSeconds) const
{
    const QList<QByteArray> parts = token.split('.');
    if (parts.size() != 3)
        return JwtFailure::Malformed;
    const auto header = decodePart(parts[0]);
    const auto claims = decodePart(parts[1]);
    if (!header || !claims)
        return JwtFailure::Malformed;
    if (header->value(QLatin1String("alg")).toString() != QLatin1String("HS256"))
        return JwtFailure::BadSignature;
    // Hashes the parts as received, since rebuilt JSON could differ in its bytes.
    const QByteArray expected
        = QMessageAuthenticationCode::hash(parts[0] + '.' + parts[1], m_secret, QCryptographicHash::Sha256)
              .toBase64(base64Url);
    if (!constantTimeEquals(expected, parts[2]))
        return JwtFailure::BadSignature;
    const QJsonValue exp = claims->value(QLatin1String("exp"));
    // The expiry second itself is too late: with exp 1000, a token passes at 999 and fails at
    // 1000.
    if (!exp.isDouble() || qint64(exp.toDouble()) <= nowSeconds)
        return JwtFailure::Expired;
    return *claims;
}

} // namespace LocalBackend
