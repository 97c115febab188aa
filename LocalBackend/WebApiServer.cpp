/*
 * Brings the web API up in dependency order and sorts its requests. start() reads the secret,
 * opens the pool and proves the schema is there, then builds the gate, routes and pages on those
 * shared objects, and starts the HTTP server last. Requests come back through dispatch(), which
 * chooses by path between the API routes and the pages.
 */
#include "LocalBackend/WebApiServer.h"

#include "LocalBackend/ConnectionPool.h"
#include "LocalBackend/HttpServer.h"
#include "LocalBackend/Jwt.h"
#include "LocalBackend/LoopbackListener.h"
#include "LocalBackend/MailSink.h"
#include "LocalBackend/MediaFolder.h"
#include "LocalBackend/RequestGate.h"
#include "LocalBackend/WebApiRoutes.h"
#include "LocalBackend/WebPages.h"

#include <QFile>
#include <QJsonObject>

#include <stdexcept>

namespace LocalBackend {

// Trimming keeps a closing newline in the file out of the key; a file of white space alone counts
// as empty.
QByteArray readSigningSecret(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(("cannot read the signing secret file " + path).toStdString());
    const QByteArray secret = file.readAll().trimmed();
    if (secret.isEmpty())
        throw std::runtime_error(("the signing secret file " + path + " is empty").toStdString());
    return secret;
}

WebApiServer::WebApiServer(Config config)
    : m_config(std::move(config))
{ }

// The server pointer is still null when start() never ran or threw before the listener was made.
WebApiServer::~WebApiServer()
{
    if (m_http)
        m_http->stop();
}

void WebApiServer::start()
{
    m_jwt = std::make_unique<Jwt>(readSigningSecret(m_config.jwtSecretFile));
    m_pool = std::make_unique<ConnectionPool>(m_config.databaseUrl, m_config.workers + 4, m_config.statementTimeoutMs);
    try {
        // The schema is deployed beforehand (scripts/deploy-schema.sh); a database without it would
        // only fail request by request.
        const PgResult schema = m_pool->openDedicated()->exec(
            "SELECT to_regclass('public.organization_members') IS NOT NULL AND to_regclass('auth.sessions') IS NOT NULL");
        // to_regclass gives null for an unknown table instead of raising an error, so a missing
        // table reads as false here.
        if (schema.bytes(0, 0) != "t")
            throw std::runtime_error("the database has no planner schema or no auth.sessions; deploy the schema with "
                                     "scripts/deploy-schema.sh first");
    } catch (const PgError &error) {
        // A PgError leaves as std::runtime_error, the type start() promises; the missing-schema
        // error above is one already and is not caught here.
        throw std::runtime_error(QStringLiteral("database: %1 (%2)").arg(error.message, error.sqlState).toStdString());
    }
    m_mail = std::make_unique<MailSink>(m_config.mailDir);
    m_media = std::make_unique<MediaFolder>(m_config.mediaDir);
    // No publishable key: nothing here answers to it, and every web API call needs a user's token.
    m_gate = std::make_unique<RequestGate>(m_config, *m_pool, *m_jwt, QString());
    m_webApi = std::make_unique<WebApiRoutes>(*m_pool, *m_jwt, *m_mail, *m_media, m_config.publicUrl);
    m_webApi->setSiteUrl(m_config.siteUrl);
    // Sign-up belongs to the hosted service here; the pages sign people in against the shared database.
    WebPageSettings pages;
    pages.siteUrl = m_config.siteUrl;
    pages.issuer = m_config.siteUrl + QStringLiteral("/auth/v1");
    pages.sessionSeconds = m_config.accessTokenSeconds;
    m_pages = std::make_unique<WebPages>(*m_pool, *m_jwt, std::move(pages));

    HttpServer::Routes routes;
    // The lambda keeps this object's address, so the server must stay in place while requests run.
    routes.dispatch = [this](const HttpExchange &exchange) { return dispatch(exchange); };
    m_gate->guard(routes);
    routes.isWebSocket = [](const QString &) { return false; };
    routes.webSocket = [](std::shared_ptr<WebSocketPeer>) {};
    LoopbackListener listener = listenOnLoopback(std::move(routes), m_config);
    m_http = std::move(listener.http);
    m_url = listener.url;
    m_pool->warm();
    m_http->start();
}

// The order matters: "/" is answered as a health check and never reaches the pages, and an unknown
// path under "/api/" ends with the API's own 404. "/api" without the closing slash is offered to
// the pages instead.
HttpReply WebApiServer::dispatch(const HttpExchange &exchange)
{
    const QString &path = exchange.path;
    if (path == QLatin1String("/health") || path == QLatin1String("/"))
        return HttpReply::json(200, {{QStringLiteral("status"), QStringLiteral("ok")}});
    if (path.startsWith(QLatin1String("/api/")))
        return m_webApi->handle(exchange);
    if (std::optional<HttpReply> page = m_pages->handle(exchange))
        return *page;
    return HttpReply::json(404, {{QStringLiteral("message"), QStringLiteral("Not found")}});
}

} // namespace LocalBackend
