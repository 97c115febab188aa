/*
 * Offers each request to the route groups in turn: the first reply wins, an empty optional passes
 * the request on, and the 404 is reached only when all four decline. The group objects are built
 * anew for each request from the references held here.
 */
#include "LocalBackend/WebApiRoutes.h"

#include "LocalBackend/AccountRoutes.h"
#include "LocalBackend/CommentRoutes.h"
#include "LocalBackend/PlannerMediaRoutes.h"
#include "LocalBackend/TeamRoutes.h"

#include <QJsonObject>

namespace LocalBackend {

WebApiRoutes::WebApiRoutes(ConnectionPool &pool, const Jwt &jwt, MailSink &mail, MediaFolder &media, QString mediaUrl)
    : m_pool(pool)
    , m_jwt(jwt)
    , m_mail(mail)
    , m_media(media)
    , m_mediaUrl(std::move(mediaUrl))
{ }

HttpReply WebApiRoutes::handle(const HttpExchange &exchange)
{
    if (std::optional<HttpReply> reply = AccountRoutes(m_pool, m_jwt).handle(exchange))
        return *reply;
    // The site URL is not a constructor argument, so it stays empty until setSiteUrl is called.
    if (std::optional<HttpReply> reply = TeamRoutes(m_pool, m_jwt, m_mail, m_siteUrl).handle(exchange))
        return *reply;
    if (std::optional<HttpReply> reply = CommentRoutes(m_pool, m_jwt).handle(exchange))
        return *reply;
    if (std::optional<HttpReply> reply = PlannerMediaRoutes(m_pool, m_jwt, m_media, m_mediaUrl).handle(exchange))
        return *reply;
    return HttpReply::json(404, {{QStringLiteral("error"), QStringLiteral("Not found")}});
}

} // namespace LocalBackend
