#pragma once

#include "LocalBackend/AuthStore.h"
#include "LocalBackend/FailedAttempts.h"
#include "LocalBackend/HttpExchange.h"

#include <QHash>

namespace LocalBackend {

class CaptchaStandIn;
class ConnectionPool;
class MailSink;
class PgConnection;
struct Caller;

struct AuthSettings
{
    QString baseUrl; // this server, e.g. http://127.0.0.1:54321
    QString siteUrl;
    bool confirmEmail = true;
    bool requireCaptcha = false;
    qint64 accessTokenSeconds = 3600;
    QString publishableKey;
    // Failed sign-ins an account may have before its sign-ins ask for the human check (0: never).
    int signInFailuresAllowed = 5;
};

// Sign-up, sign-in (password, refresh, PKCE code, browser providers), sign-out, the user, recovery
// and the mailed links, under /auth/v1.
class AuthRoutes
{
public:
    AuthRoutes(ConnectionPool &pool, const Jwt &jwt, MailSink &mail, CaptchaStandIn &captcha, AuthSettings settings);
    HttpReply handle(const HttpExchange &exchange);
    // Mailed links and the provider page are opened by a browser, which sends no key.
    static bool isBrowserPath(const QString &path);
    // The failed sign-ins of every account, which the web pages' sign-in counts too.
    FailedAttempts &signInFailures() { return m_failuresByAccount; }

private:
    HttpReply token(const HttpExchange &exchange, PgConnection &conn);
    HttpReply passwordGrant(const QJsonObject &body, PgConnection &conn);
    HttpReply refreshGrant(const QJsonObject &body, PgConnection &conn);
    HttpReply pkceGrant(const QJsonObject &body, PgConnection &conn);
    HttpReply signUp(const HttpExchange &exchange, PgConnection &conn);
    HttpReply recover(const HttpExchange &exchange, PgConnection &conn);
    HttpReply verify(const HttpExchange &exchange, PgConnection &conn);
    HttpReply authorizePage(const HttpExchange &exchange);
    HttpReply authorizeSubmit(const HttpExchange &exchange, PgConnection &conn);
    HttpReply linkIdentity(const HttpExchange &exchange, PgConnection &conn);
    HttpReply linkIdentitySubmit(const QHash<QString, QString> &fields, PgConnection &conn);
    HttpReply currentUser(const HttpExchange &exchange, PgConnection &conn);
    HttpReply updateUser(const HttpExchange &exchange, PgConnection &conn);
    HttpReply logout(const HttpExchange &exchange, PgConnection &conn);

    // `askedFor`: this request needs the human check even where the server does not ask it of all.
    std::optional<HttpReply> checkCaptcha(const QJsonObject &body, bool askedFor = false);
    QString allowedRedirect(const QString &requested) const;
    QString verifyLink(const QString &token, const QString &type, const QString &redirectTo) const;

    ConnectionPool &m_pool;
    const Jwt &m_jwt;
    MailSink &m_mail;
    CaptchaStandIn &m_captcha;
    AuthSettings m_settings;
    AuthStore m_store;
    // When each address was last sent a recovery mail, in a table of bounded size.
    FailedAttempts m_mailsByAddress{1};
    FailedAttempts m_failuresByAccount; // the password grant's, the sign-in page's and the web pages'

};

} // namespace LocalBackend
