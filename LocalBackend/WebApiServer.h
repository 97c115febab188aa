#pragma once

#include "LocalBackend/Config.h"
#include "LocalBackend/HttpExchange.h"

#include <memory>

namespace LocalBackend {

class ConnectionPool;
class HttpServer;
class Jwt;
class MailSink;
class MediaFolder;
class RequestGate;
class WebApiRoutes;
class WebPages;

// The product's web API on its own, for a hosted deployment: the database and its schema, sign-in
// and realtime belong to the hosted service. It verifies the service's access tokens with the
// service's signing secret and keeps nothing of its own between requests but files in the media
// folder, so any number of instances can share one database and one media folder.
class WebApiServer
{
public:
    explicit WebApiServer(Config config);
    ~WebApiServer();

    // Throws std::runtime_error with a text fit for the log (never the secret).
    void start();
    QString url() const { return m_url; }

private:
    HttpReply dispatch(const HttpExchange &exchange);

    Config m_config;
    QString m_url;
    std::unique_ptr<Jwt> m_jwt;
    std::unique_ptr<ConnectionPool> m_pool;
    std::unique_ptr<MailSink> m_mail;
    std::unique_ptr<MediaFolder> m_media;
    std::unique_ptr<RequestGate> m_gate;
    std::unique_ptr<WebApiRoutes> m_webApi;
    std::unique_ptr<WebPages> m_pages;
    // Last, so that it goes first: no request may reach a route that is already gone.
    std::unique_ptr<HttpServer> m_http;
};

// The signing secret of a file (surrounding white space dropped); throws when there is none.
QByteArray readSigningSecret(const QString &path);

} // namespace LocalBackend
