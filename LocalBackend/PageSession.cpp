/*
 * Keeps sign-in for the server's web pages in two cookies: a session token and a signed form key
 * that names the session it belongs to. A request goes through visit() first, and its PageVisit
 * then feeds user(), formToken() and acceptsForm(). After signIn() succeeds, startSession() puts
 * both cookies on the reply, while endSession() clears the session and swaps the key. finish()
 * comes last, because it looks at the cookies already on the reply before adding its own.
 */
#include "LocalBackend/PageSession.h"

#include "LocalBackend/Caller.h"
#include "LocalBackend/CaptchaStandIn.h"
#include "LocalBackend/FailedAttempts.h"
#include "LocalBackend/Jwt.h"
#include "LocalBackend/PgConnection.h"
#include "LocalBackend/Secrets.h"
#include "LocalBackend/SignInPage.h"

#include <QJsonObject>
#include <QRegularExpression>

#include <algorithm>

namespace LocalBackend {

namespace {

const QByteArray pageSessionCookie = QByteArrayLiteral("olvar_page_session");
const QByteArray pageFormKeyCookie = QByteArrayLiteral("olvar_page_form");
// A form stays usable this long after its page was shown.
constexpr qint64 pageFormSeconds = 2 * 3600;
// Serves as both the key's signed expiry and its cookie's Max-Age, 2,592,000 seconds, so the two
// run out together.
constexpr qint64 pageFormKeySeconds = 30 * 24 * 3600;

QByteArray pageCookieValue(const HttpExchange &exchange, const QByteArray &name)
{
    for (const auto &[key, value] : exchange.headers) {
        if (key.compare("Cookie", Qt::CaseInsensitive) != 0)
            continue;
        for (const QByteArray &pair : value.split(';')) {
            const QByteArray item = pair.trimmed();
            if (item.startsWith(name + '='))
                return item.mid(name.size() + 1);
        }
    }
    return {};
}

bool setsCookie(const HttpReply &reply, const QByteArray &name)
{
    return std::any_of(reply.headers.cbegin(), reply.headers.cend(), [&](const auto &header) {
        return header.first == "Set-Cookie" && header.second.startsWith(name + '=');
    });
}

} // namespace

// The Jwt is held by reference and the checks by pointer, so they must outlive this object; either
// pointer may be null.
PageSession::PageSession(const Jwt &jwt, qint64 sessionSeconds, QString issuer, bool secureCookies, Checks checks)
    : m_jwt(jwt)
    , m_sessionSeconds(sessionSeconds)
    , m_secureCookies(secureCookies)
    , m_store(jwt, sessionSeconds, std::move(issuer))
    , m_checks(checks)
{ }

// An empty sessionId makes a key for a signed-out browser. The random part makes keys differ, so
// form tokens tied to an older one stop matching.
QByteArray PageSession::newFormKey(const QString &sessionId) const
{
    return m_jwt.sign({{QStringLiteral("role"), QStringLiteral("page_form_key")},
                       {QStringLiteral("key"), randomToken(43)},
                       {QStringLiteral("session"), sessionId},
                       {QStringLiteral("exp"), nowSeconds() + pageFormKeySeconds}});
}

// Gives an empty string when the token does not verify, which visit() does not accept as a
// session.
QString PageSession::sessionIdOf(const QByteArray &sessionToken) const
{
    const auto verified = m_jwt.verify(sessionToken, nowSeconds());
    const QJsonObject *claims = std::get_if<QJsonObject>(&verified);
    return claims ? claims->value(QLatin1String("session_id")).toString() : QString();
}

PageVisit PageSession::visit(const HttpExchange &exchange) const
{
    PageVisit visit;
    const QByteArray sessionToken = pageCookieValue(exchange, pageSessionCookie);
    visit.formKey = pageCookieValue(exchange, pageFormKeyCookie);
    // Only keys of our own making are kept; anything else is replaced.
    const auto verified = m_jwt.verify(visit.formKey, nowSeconds());
    const QJsonObject *key = std::get_if<QJsonObject>(&verified);
    // The role check matters because the same Jwt also signs form tokens, which could verify here
    // too.
    if (!key || key->value(QLatin1String("role")).toString() != QLatin1String("page_form_key")) {
        visit.formKey = newFormKey({});
        visit.newFormKey = true;
        // Without this the rejected key could still vouch for the session. A valid session cookie
        // arriving with no key therefore ends as foreignSession, with sessionToken left empty.
        key = nullptr;
    }
    if (sessionToken.isEmpty())
        return visit;
    // A session counts only beside the key its own sign-in set in this browser.
    const QString sessionId = sessionIdOf(sessionToken);
    if (key && !sessionId.isEmpty() && key->value(QLatin1String("session")).toString() == sessionId)
        visit.sessionToken = sessionToken;
    else
        visit.foreignSession = true;
    return visit;
}

// The token names one form and holds a hash of the browser's key, so the page does not reveal the
// HttpOnly cookie's value. It lasts 7200 seconds from now.
QString PageSession::formToken(const PageVisit &visit, const QString &form) const
{
    // Never an access token: resolveCaller takes only the "authenticated" role.
    const QJsonObject claims{{QStringLiteral("role"), QStringLiteral("page_form")},
                             {QStringLiteral("form"), form},
                             {QStringLiteral("key"), QString::fromLatin1(sha256Hex(visit.formKey))},
                             {QStringLiteral("exp"), nowSeconds() + pageFormSeconds}};
    return QString::fromLatin1(m_jwt.sign(claims));
}

bool PageSession::acceptsForm(const PageVisit &visit, const QString &form, const QHash<QString, QString> &fields) const
{
    // A key made during this very request cannot have been behind a form shown earlier.
    if (visit.newFormKey)
        return false;
    const auto verified = m_jwt.verify(fields.value(QStringLiteral("form_token")).toLatin1(), nowSeconds());
    const QJsonObject *claims = std::get_if<QJsonObject>(&verified);
    // Role, form name and key hash must all agree, so a token issued for one form cannot be used
    // to post another, nor can another kind of signed token stand in.
    return claims && claims->value(QLatin1String("role")).toString() == QLatin1String("page_form")
        && claims->value(QLatin1String("form")).toString() == form
        && claims->value(QLatin1String("key")).toString() == QString::fromLatin1(sha256Hex(visit.formKey));
}

QString PageSession::humanCheck(const QString &form) const
{
    // Always on the form, where it costs nothing to see: the server may ask for it of any sign-in.
    QString suffix = form;
    // For example "sign-in" becomes "sign_in", and the field gets the suffix "_sign_in".
    suffix.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]")), QStringLiteral("_"));
    return humanCheckField(u'_' + suffix);
}

std::optional<PageUser> PageSession::user(const PageVisit &visit, PgConnection &conn) const
{
    if (visit.sessionToken.isEmpty())
        return std::nullopt;
    const CallerResult resolved = resolveCaller(m_jwt, {}, visit.sessionToken, conn);
    if (!resolved.caller || !resolved.caller->authenticated)
        return std::nullopt;
    // Reads the address fresh, so a changed e-mail shows at once and an account without a row
    // counts as signed out.
    const PgResult account
        = conn.exec("SELECT email FROM auth.users WHERE id = $1::uuid", {resolved.caller->userId.toUtf8()});
    if (account.rows() == 0)
        return std::nullopt;
    return PageUser{resolved.caller->userId, account.optionalText(0, 0).value_or(QString()), visit.sessionToken,
                    *resolved.caller};
}

PageSession::SignIn PageSession::signIn(PgConnection &conn, const QHash<QString, QString> &fields)
{
    SignIn outcome;
    // The address is trimmed but the password is not, since spaces may be part of it.
    const QString email = fields.value(QStringLiteral("email")).trimmed();
    const QString password = fields.value(QStringLiteral("password"));
    const QString mismatch = QStringLiteral("That e-mail address and password don't match an account.");
    // Refused before any work: nothing is hashed or counted for what cannot be an address.
    if (!isEmailAddress(email) || password.isEmpty()) {
        outcome.refusal = mismatch;
        return outcome;
    }
    // Failures count with the app's sign-in, and past a few the account asks for the human check
    // here as there, rather than locking its owner out.
    const qint64 now = nowSeconds();
    const QString account = normalisedEmail(email);
    const QString checkToken = fields.value(QStringLiteral("captcha_token"));
    const bool askHuman = m_checks.requireHumanCheck
        || (m_checks.failures && m_checks.failures->asksForHumanCheck(account, now));
    // A token that was sent is checked even when none was asked for, and with no captcha object
    // the check cannot pass.
    if ((askHuman || !checkToken.isEmpty())
        && !(m_checks.captcha && m_checks.captcha->verifyOwn(checkToken).success)) {
        outcome.refusal = QStringLiteral("Complete the human check, then try again.");
        return outcome;
    }
    const PasswordMatch match = m_store.passwordMatch(conn, account, password);
    if (!match.userId) {
        if (m_checks.failures)
            m_checks.failures->record(account, now);
        outcome.refusal = mismatch;
        return outcome;
    }
    // The password was right here, so this neither counts as a failure nor clears earlier ones.
    if (!match.confirmed) {
        outcome.refusal = QStringLiteral("Confirm your e-mail address first: open the link in the mail we sent, "
                                         "then sign in here.");
        return outcome;
    }
    if (m_checks.failures)
        m_checks.failures->forget(account);
    const QJsonObject session = m_store.startSession(conn, *match.userId);
    outcome.sessionToken = session.value(QLatin1String("access_token")).toString().toLatin1();
    return outcome;
}

// Deletes the session row alone; the cookies go with endSession(). Comparing the id as text lets a
// malformed one match nothing instead of failing a uuid cast.
void PageSession::signOut(PgConnection &conn, const PageUser &user) const
{
    const auto verified = m_jwt.verify(user.sessionToken, nowSeconds());
    if (const QJsonObject *claims = std::get_if<QJsonObject>(&verified)) {
        conn.exec("DELETE FROM auth.sessions WHERE id::text = $1 AND user_id = $2::uuid",
                  {claims->value(QLatin1String("session_id")).toString().toUtf8(), user.id.toUtf8()});
    }
}

// A maxAgeSeconds of 0 makes the browser drop the cookie at once. Secure is left off for plain
// http, where browsers may refuse to keep such a cookie.
QByteArray PageSession::cookie(const QByteArray &name, const QByteArray &value, qint64 maxAgeSeconds) const
{
    return name + '=' + value + "; Path=/; Max-Age=" + QByteArray::number(maxAgeSeconds) + "; HttpOnly; SameSite=Lax"
        + (m_secureCookies ? QByteArrayLiteral("; Secure") : QByteArray());
}

void PageSession::finish(HttpReply &reply, const PageVisit &visit) const
{
    reply.headers.append({QByteArrayLiteral("Cache-Control"), QByteArrayLiteral("no-store")});
    reply.headers.append({QByteArrayLiteral("X-Frame-Options"), QByteArrayLiteral("DENY")});
    // A session started in this same reply must survive: a later Set-Cookie of that name would
    // override it.
    if (visit.foreignSession && !setsCookie(reply, pageSessionCookie))
        endSession(reply);
    if (visit.newFormKey && !setsCookie(reply, pageFormKeyCookie))
        reply.headers.append({QByteArrayLiteral("Set-Cookie"), cookie(pageFormKeyCookie, visit.formKey, pageFormKeySeconds)});
}

void PageSession::startSession(HttpReply &reply, const QByteArray &sessionToken) const
{
    reply.headers.append({QByteArrayLiteral("Set-Cookie"), cookie(pageSessionCookie, sessionToken, m_sessionSeconds)});
    // The key carries this session's id, the pairing visit() demands on the next request.
    reply.headers.append({QByteArrayLiteral("Set-Cookie"),
                          cookie(pageFormKeyCookie, newFormKey(sessionIdOf(sessionToken)), pageFormKeySeconds)});
}

void PageSession::endSession(HttpReply &reply) const
{
    reply.headers.append({QByteArrayLiteral("Set-Cookie"), cookie(pageSessionCookie, QByteArray(), 0)});
    // A key bound to no session lets the signed-out browser go on using forms, while tokens made
    // under the old key stop being accepted.
    reply.headers.append({QByteArrayLiteral("Set-Cookie"), cookie(pageFormKeyCookie, newFormKey({}), pageFormKeySeconds)});
}

} // namespace LocalBackend
