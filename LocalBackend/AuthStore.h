#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace LocalBackend {

class Jwt;
class PgConnection;

QByteArray sha256Hex(const QByteArray &secret);

// The longest address a sign-in, sign-up or recovery takes (the longest a mail system delivers).
constexpr qsizetype maxEmailLength = 254;
// Whether a text could be an e-mail address: one "@" between a local part and a domain, no spaces
// or control characters, at most maxEmailLength characters.
bool isEmailAddress(const QString &email);
// The form an address is counted and compared in: without surrounding spaces, lower-cased.
QString normalisedEmail(const QString &email);

// Whom an e-mail address and password sign in as.
struct PasswordMatch
{
    std::optional<QString> userId; // nothing when the address is unknown or the password wrong
    bool confirmed = false;
};

struct PkceChallenge
{
    QString challenge;
    QString method; // "s256" or "plain"
};

// The account rows behind the auth routes: users, sessions, refresh tokens, PKCE flows and mailed
// one-time tokens. Secrets are handed out once and kept only as digests.
class AuthStore
{
public:
    AuthStore(const Jwt &jwt, qint64 accessTokenSeconds, QString issuer);

    QJsonObject user(PgConnection &conn, const QString &userId) const;
    // What sign-up answers for a new address, for one that is taken: a user record never stored.
    QJsonObject unstoredUser(PgConnection &conn, const QString &email, const QString &password,
                             const QJsonObject &metadata) const;
    std::optional<QString> userIdForEmail(PgConnection &conn, const QString &email) const;
    // The account of an address for a caller that may make it: others claiming the same address
    // wait until this transaction ends, and then find the account it made.
    std::optional<QString> claimAddress(PgConnection &conn, const QString &email) const;
    // Takes as long for an unknown address as for a known one.
    PasswordMatch passwordMatch(PgConnection &conn, const QString &email, const QString &password) const;
    QString createUser(PgConnection &conn, const QString &email, const std::optional<QString> &password,
                       const QJsonObject &metadata, const QString &provider, bool confirmed) const;
    void addIdentity(PgConnection &conn, const QString &userId, const QString &provider, const QString &email) const;
    void setPassword(PgConnection &conn, const QString &userId, const QString &password) const;

    // A new sign-in session with its first refresh token.
    QJsonObject startSession(PgConnection &conn, const QString &userId) const;
    // The tokens answer for an existing session and a refresh token just issued for it.
    QJsonObject sessionAnswer(PgConnection &conn, const QString &userId, const QString &sessionId,
                              const QString &refreshToken) const;
    QString issueRefreshToken(PgConnection &conn, const QString &userId, const QString &sessionId,
                              const std::optional<QByteArray> &parentHash) const;

    QString startFlow(PgConnection &conn, const PkceChallenge &challenge, const QString &providerType,
                      const QString &method, const std::optional<QString> &userId) const;
    QString issueAuthCode(PgConnection &conn, const QString &flowId, const QString &userId) const;
    QString issueOneTimeToken(PgConnection &conn, const QString &userId, const QString &type,
                              const std::optional<QString> &flowId) const;

private:
    const Jwt &m_jwt;
    qint64 m_accessTokenSeconds;
    QString m_issuer;
};

} // namespace LocalBackend
