#pragma once

#include "LocalBackend/AuthStore.h"
#include "LocalBackend/Caller.h"
#include "LocalBackend/HttpExchange.h"

#include <QString>

#include <optional>

namespace LocalBackend {

class CaptchaStandIn;
class FailedAttempts;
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

// One request to a page as the browser sent it: its session, and the key its forms are bound to
// (new when the browser had none of the server's making, which the answer must then set).
struct PageVisit
{
    QByteArray sessionToken; // empty unless this browser's own sign-in issued it
    QByteArray formKey;
    bool newFormKey = false;
    // The browser sent a session cookie that is not its own sign-in's: the answer ends it.
    bool foreignSession = false;
};

// Who is signed in on the pages and whether a form came from them. A page session is an ordinary
// sign-in session whose access token lives in an HttpOnly cookie. The browser's form key is the
// server's: signed by it and bound to the page session it was issued with (or to none), it is
// replaced at every sign-in and sign-out. Every form carries a token signed by the server and bound
// to that key, so another site cannot post one, and a session cookie counts only beside the key
// its own sign-in issued, so a cookie planted by another site signs nobody in.
class PageSession
{
public:
    struct Checks
    {
        // The failed sign-ins of every account, shared with the app's sign-in.
        FailedAttempts *failures = nullptr;
        CaptchaStandIn *captcha = nullptr;
        // Every sign-in asks for the human check (--captcha on).
        bool requireHumanCheck = false;
    };

    // `secureCookies` for a site served over https.
    PageSession(const Jwt &jwt, qint64 sessionSeconds, QString issuer, bool secureCookies, Checks checks);

    PageVisit visit(const HttpExchange &exchange) const;
    // The token a form named `form` carries in its "form_token" field.
    QString formToken(const PageVisit &visit, const QString &form) const;
    bool acceptsForm(const PageVisit &visit, const QString &form, const QHash<QString, QString> &fields) const;
    // What a sign-in form carries for the human check, which the server asks for when it asks it
    // of every sign-in or of an account after repeated failures.
    QString humanCheck(const QString &form) const;

    // The signed-in person, or nothing when the cookie is missing, expired or its session has ended.
    std::optional<PageUser> user(const PageVisit &visit, PgConnection &conn) const;

    struct SignIn
    {
        QByteArray sessionToken; // empty when refused
        QString refusal;
        std::optional<qint64> retryAfter;
    };
    // A password sign-in from a form's fields ("email", "password" and the human check's token).
    SignIn signIn(PgConnection &conn, const QHash<QString, QString> &fields);
    void signOut(PgConnection &conn, const PageUser &user) const;

    // Adds the cookies the answer must set: a new form key, or the end of a foreign session.
    void finish(HttpReply &reply, const PageVisit &visit) const;
    // A new session, with a form key of its own in place of the one the browser signed in with.
    void startSession(HttpReply &reply, const QByteArray &sessionToken) const;
    void endSession(HttpReply &reply) const;

private:
    QByteArray cookie(const QByteArray &name, const QByteArray &value, qint64 maxAgeSeconds) const;
    QByteArray newFormKey(const QString &sessionId) const;
    QString sessionIdOf(const QByteArray &sessionToken) const;

    const Jwt &m_jwt;
    qint64 m_sessionSeconds;
    bool m_secureCookies;
    AuthStore m_store;
    Checks m_checks;
};

} // namespace LocalBackend
