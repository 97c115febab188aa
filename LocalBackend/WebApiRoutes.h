#pragma once

#include "LocalBackend/HttpExchange.h"

namespace LocalBackend {

class AuthStore;
class ConnectionPool;
class Jwt;
class MailSink;
class MediaFolder;

// The product's web API under /api. Its callers send "Authorization: Bearer <access token>" and JSON;
// answers are {"data": …} or {"error": "…"}. The routes themselves come with the features that use
// them; until then every path is unknown.
class WebApiRoutes
{
public:
    WebApiRoutes(ConnectionPool &pool, const Jwt &jwt, MailSink &mail, MediaFolder &media, QString mediaUrl);
    HttpReply handle(const HttpExchange &exchange);
    // Where links in mails lead (invitations); never taken from a request's headers.
    void setSiteUrl(QString siteUrl) { m_siteUrl = std::move(siteUrl); }

private:
    ConnectionPool &m_pool;
    const Jwt &m_jwt;
    MailSink &m_mail;
    MediaFolder &m_media;
    QString m_siteUrl;
    QString m_mediaUrl;
};

} // namespace LocalBackend
