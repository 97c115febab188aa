#include "LocalBackend/WebApiRoutes.h"

#include "LocalBackend/AccountRoutes.h"
#include "LocalBackend/TeamRoutes.h"

#include <QJsonObject>

namespace LocalBackend {

WebApiRoutes::WebApiRoutes(ConnectionPool &pool, const Jwt &jwt, MailSink &mail, MediaFolder &media)
    : m_pool(pool)
    , m_jwt(jwt)
    , m_mail(mail)
    , m_media(media)
{ }

HttpReply WebApiRoutes::handle(const HttpExchange &exchange)
{
    if (std::optional<HttpReply> reply = AccountRoutes(m_pool, m_jwt).handle(exchange))
        return *reply;
    if (std::optional<HttpReply> reply = TeamRoutes(m_pool, m_jwt, m_mail, m_siteUrl).handle(exchange))
        return *reply;
    return HttpReply::json(404, {{QStringLiteral("error"), QStringLiteral("Not found")}});
}

} // namespace LocalBackend
