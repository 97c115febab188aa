#pragma once

#include <QByteArray>
#include <QJsonObject>

#include <variant>

namespace LocalBackend {

enum class JwtFailure { Malformed, BadSignature, Expired };

// HS256 only: a token naming any other algorithm is refused, whatever its signature.
class Jwt
{
public:
    explicit Jwt(QByteArray secret);
    QByteArray sign(const QJsonObject &claims) const;
    std::variant<QJsonObject, JwtFailure> verify(const QByteArray &token, qint64 nowSeconds) const;

private:
    QByteArray m_secret;
};

} // namespace LocalBackend
