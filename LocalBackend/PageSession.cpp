#include "LocalBackend/PageSession.h"

#include "LocalBackend/Caller.h"
#include "LocalBackend/Jwt.h"
#include "LocalBackend/PgConnection.h"
#include "LocalBackend/Secrets.h"

#include <QJsonObject>

#include <algorithm>
#include <cctype>

namespace LocalBackend {

namespace {

const QByteArray pageSessionCookie = QByteArrayLiteral("olvar_page_session");
const QByteArray pageFormKeyCookie = QByteArrayLiteral("olvar_page_form");
// A form stays usable this long after its page was shown.
constexpr qint64 pageFormSeconds = 2 * 3600;
constexpr qint64 pageFormKeySeconds = 30 * 24 * 3600;
// As many wrong passwords as the sign-in page of the provider stand-in allows.
// Per account, as the password grant counts them: every caller of a local server is 127.0.0.1, so
// counting by address would lock everyone out together.
constexpr int pageSignInFailuresAllowed = 5;
constexpr qint64 pageSignInFirstDelaySeconds = 30;
constexpr qint64 pageSignInLongestDelaySeconds = 900;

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

} // namespace

PageSession::PageSession(const Jwt &jwt, qint64 sessionSeconds, QString issuer, bool secureCookies)
    : m_jwt(jwt)
    , m_sessionSeconds(sessionSeconds)
    , m_secureCookies(secureCookies)
    , m_store(jwt, sessionSeconds, std::move(issuer))
    , m_failuresByAccount(pageSignInFailuresAllowed, pageSignInFirstDelaySeconds, pageSignInLongestDelaySeconds)
{ }

PageVisit PageSession::visit(const HttpExchange &exchange) const
{
    PageVisit visit;
    visit.sessionToken = pageCookieValue(exchange, pageSessionCookie);
    visit.formKey = pageCookieValue(exchange, pageFormKeyCookie);
    // Only keys of our own making are kept; anything else is replaced.
    if (visit.formKey.size() != 43 || !std::all_of(visit.formKey.begin(), visit.formKey.end(), [](char c) {
            return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_';
        })) {
        visit.formKey = randomToken(43).toLatin1();
        visit.newFormKey = true;
    }
    return visit;
}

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
    if (visit.newFormKey)
        return false;
    const auto verified = m_jwt.verify(fields.value(QStringLiteral("form_token")).toLatin1(), nowSeconds());
    const QJsonObject *claims = std::get_if<QJsonObject>(&verified);
    return claims && claims->value(QLatin1String("role")).toString() == QLatin1String("page_form")
        && claims->value(QLatin1String("form")).toString() == form
        && claims->value(QLatin1String("key")).toString() == QString::fromLatin1(sha256Hex(visit.formKey));
}

std::optional<PageUser> PageSession::user(const PageVisit &visit, PgConnection &conn) const
{
    if (visit.sessionToken.isEmpty())
        return std::nullopt;
    const CallerResult resolved = resolveCaller(m_jwt, {}, visit.sessionToken, conn);
    if (!resolved.caller || !resolved.caller->authenticated)
        return std::nullopt;
    const PgResult account
        = conn.exec("SELECT email FROM auth.users WHERE id = $1::uuid", {resolved.caller->userId.toUtf8()});
    if (account.rows() == 0)
        return std::nullopt;
    return PageUser{resolved.caller->userId, account.optionalText(0, 0).value_or(QString()), visit.sessionToken,
                    *resolved.caller};
}

PageSession::SignIn PageSession::signIn(PgConnection &conn, const QString &email, const QString &password)
{
    SignIn outcome;
    const qint64 now = nowSeconds();
    const QString addressKey = email.trimmed().toLower();
    if (const std::optional<qint64> wait = m_failuresByAccount.waitFor(addressKey, now)) {
        outcome.refusal = QStringLiteral("Too many failed attempts. Try again in %1 seconds.").arg(*wait);
        outcome.retryAfter = wait;
        return outcome;
    }
    const PasswordMatch match = m_store.passwordMatch(conn, addressKey, password);
    if (!match.userId) {
        m_failuresByAccount.record(addressKey, now);
        outcome.refusal = QStringLiteral("That e-mail address and password don't match an account.");
        return outcome;
    }
    if (!match.confirmed) {
        outcome.refusal = QStringLiteral("Confirm your e-mail address first: open the link in the mail we sent, "
                                         "then sign in here.");
        return outcome;
    }
    m_failuresByAccount.forget(addressKey);
    const QJsonObject session = m_store.startSession(conn, *match.userId);
    outcome.sessionToken = session.value(QLatin1String("access_token")).toString().toLatin1();
    return outcome;
}

void PageSession::signOut(PgConnection &conn, const PageUser &user) const
{
    const auto verified = m_jwt.verify(user.sessionToken, nowSeconds());
    if (const QJsonObject *claims = std::get_if<QJsonObject>(&verified)) {
        conn.exec("DELETE FROM auth.sessions WHERE id::text = $1 AND user_id = $2::uuid",
                  {claims->value(QLatin1String("session_id")).toString().toUtf8(), user.id.toUtf8()});
    }
}

QByteArray PageSession::cookie(const QByteArray &name, const QByteArray &value, qint64 maxAgeSeconds) const
{
    return name + '=' + value + "; Path=/; Max-Age=" + QByteArray::number(maxAgeSeconds) + "; HttpOnly; SameSite=Lax"
        + (m_secureCookies ? QByteArrayLiteral("; Secure") : QByteArray());
}

void PageSession::finish(HttpReply &reply, const PageVisit &visit) const
{
    reply.headers.append({QByteArrayLiteral("Cache-Control"), QByteArrayLiteral("no-store")});
    reply.headers.append({QByteArrayLiteral("X-Frame-Options"), QByteArrayLiteral("DENY")});
    if (visit.newFormKey)
        reply.headers.append({QByteArrayLiteral("Set-Cookie"), cookie(pageFormKeyCookie, visit.formKey, pageFormKeySeconds)});
}

void PageSession::startSession(HttpReply &reply, const QByteArray &sessionToken) const
{
    reply.headers.append({QByteArrayLiteral("Set-Cookie"), cookie(pageSessionCookie, sessionToken, m_sessionSeconds)});
}

void PageSession::endSession(HttpReply &reply) const
{
    reply.headers.append({QByteArrayLiteral("Set-Cookie"), cookie(pageSessionCookie, QByteArray(), 0)});
}

} // namespace LocalBackend
