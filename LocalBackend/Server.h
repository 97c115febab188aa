#pragma once

#include "LocalBackend/Config.h"
#include "LocalBackend/HttpExchange.h"

#include <QObject>

#include <memory>
#include <optional>

namespace LocalBackend {

class AnswerBudget;
class AuthRoutes;
class CaptchaStandIn;
class ChangeListener;
class ConnectionPool;
class HttpServer;
class Jwt;
class MailSink;
class MediaFolder;
class MediaHost;
class RealtimeHub;
class RequestGate;
class RestRoutes;
class WebApiRoutes;
class WebPages;

// The whole local backend: the schema at start, then REST, auth, realtime, the media folder and
// the human-verification stand-in on one loopback port.
class Server : public QObject
{
    Q_OBJECT
public:
    explicit Server(Config config, QObject *parent = nullptr);
    ~Server() override;

    // Throws std::runtime_error with a text fit for the log (never a secret).
    void start();
    QString url() const;
    QString publishableKey() const;
    // The media host's https address and the authority file its clients trust.
    QString mediaUrl() const { return m_mediaUrl; }
    QString mediaAuthorityFile() const { return m_mediaAuthorityFile; }
    const Config &config() const { return m_config; }

private:
    HttpReply dispatch(const HttpExchange &exchange);

    Config m_config;
    QString m_url;
    QString m_publishableKey;
    QString m_mediaUrl;
    QString m_mediaAuthorityFile;
    std::unique_ptr<Jwt> m_jwt;
    std::unique_ptr<ConnectionPool> m_pool;
    std::unique_ptr<MailSink> m_mail;
    std::unique_ptr<CaptchaStandIn> m_captcha;
    std::unique_ptr<MediaFolder> m_media;
    std::unique_ptr<MediaHost> m_mediaHost;
    std::unique_ptr<AnswerBudget> m_answers;
    std::unique_ptr<RequestGate> m_gate;
    std::unique_ptr<RestRoutes> m_rest;
    std::unique_ptr<AuthRoutes> m_auth;
    std::unique_ptr<WebApiRoutes> m_webApi;
    std::unique_ptr<WebPages> m_pages;
    RealtimeHub *m_realtime = nullptr;
    ChangeListener *m_listener = nullptr;
    // Last, so that it goes first: no request may reach a route that is already gone.
    std::unique_ptr<HttpServer> m_http;
};

} // namespace LocalBackend
