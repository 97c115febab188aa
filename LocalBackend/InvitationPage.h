#pragma once

#include "LocalBackend/HttpExchange.h"

#include <functional>
#include <optional>

namespace LocalBackend {

class PageSession;
class PgConnection;
struct PageUser;
struct PageVisit;
struct PageInvitation;

// The page an invitation link opens: who invited which address into which workspace with which
// role. The invited person signs in (or signs up) as that address and accepts, which makes them an
// active member once; a withdrawn, used, expired or unknown invitation says so.
class InvitationPage
{
public:
    // Creates an unconfirmed account and mails its confirmation link, which leads back to
    // `returnTo`; answers as the sign-up route does. Absent where sign-up belongs to another service.
    using SignUp = std::function<HttpReply(const QString &email, const QString &password, const QString &captchaToken,
                                           const QString &returnTo)>;

    InvitationPage(PageSession &session, QString siteUrl, SignUp signUp);

    static bool serves(const QString &path);
    HttpReply handle(const HttpExchange &exchange, const PageVisit &visit, PgConnection &conn);

private:
    HttpReply show(const PageVisit &visit, const QString &token, const PageInvitation &invitation,
                   const std::optional<PageUser> &user, int status = 200, const QString &message = {},
                   bool isAlert = true);
    HttpReply signUp(const PageVisit &visit, const QString &token, const PageInvitation &invitation,
                     const QHash<QString, QString> &fields);
    HttpReply accept(const PageVisit &visit, const QString &token, const PageInvitation &invitation,
                     const PageUser &user, PgConnection &conn);

    PageSession &m_session;
    QString m_siteUrl;
    SignUp m_signUp;
};

} // namespace LocalBackend
