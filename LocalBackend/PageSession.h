#pragma once

#include "LocalBackend/AuthStore.h"
#include "LocalBackend/Caller.h"
#include "LocalBackend/FailedAttempts.h"
#include "LocalBackend/HttpExchange.h"

#include <QString>

#include <optional>

namespace LocalBackend {

class Jwt;
class PgConnection;

// The person on one of the server's own web pages.
struct PageUser
{
    QString id;
    QString email;
    QByteArray sessionToken;
    Caller caller;
};

// One request to a page as the browser sent it: its cookies, and the key its forms are bound to
// (new when the browser had none, which the answer must then set).
struct PageVisit
{
    QByteArray sessionToken;
    QByteArray formKey;
    bool newFormKey = false;
};

// Who is signed in on the pages and whether a form came from them. A page session is an ordinary
// sign-in session whose access token lives in an HttpOnly cookie; every form carries a token signed
// by the server and bound to the browser's form key, so another site cannot post one.
class PageSession
{
public:
    // `secureCookies` for a site served over https.
    PageSession(const Jwt &jwt, qint64 sessionSeconds, QString issuer, bool secureCookies);

    PageVisit visit(const HttpExchange &exchange) const;
    // The token a form named `form` carries in its "form_token" field.
    QString formToken(const PageVisit &visit, const QString &form) const;
    bool acceptsForm(const PageVisit &visit, const QString &form, const QHash<QString, QString> &fields) const;

    // The signed-in person, or nothing when the cookie is missing, expired or its session has ended.
    std::optional<PageUser> user(const PageVisit &visit, PgConnection &conn) const;

    struct SignIn
    {
        QByteArray sessionToken; // empty when refused
        QString refusal;
        std::optional<qint64> retryAfter;
    };
    // A password sign-in, slowed per address and per client after repeated failures.
    SignIn signIn(PgConnection &conn, const QString &email, const QString &password);
    void signOut(PgConnection &conn, const PageUser &user) const;

    // Adds the cookies the answer must set: a new form key, a new session, or the end of one.
    void finish(HttpReply &reply, const PageVisit &visit) const;
    void startSession(HttpReply &reply, const QByteArray &sessionToken) const;
    void endSession(HttpReply &reply) const;

private:
    QByteArray cookie(const QByteArray &name, const QByteArray &value, qint64 maxAgeSeconds) const;

    const Jwt &m_jwt;
    qint64 m_sessionSeconds;
    bool m_secureCookies;
    AuthStore m_store;
    FailedAttempts m_failuresByAccount;
};

} // namespace LocalBackend
