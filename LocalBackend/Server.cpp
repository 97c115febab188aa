/*
 * Builds the backend's parts in the order they depend on each other, then passes HTTP requests to
 * the part that owns their path. start() loads secrets and schema first, opens the listeners early
 * because later parts need their URLs, and starts serving only once the routes exist. After that
 * dispatch() picks the route, while WebSocket peers go to the realtime hub, which also receives
 * the change listener's notices. The routes share one connection pool and one Jwt, both owned by
 * the server.
 */
#include "LocalBackend/Server.h"

#include "LocalBackend/AnswerBudget.h"
#include "LocalBackend/AuthRoutes.h"
#include "LocalBackend/CaptchaStandIn.h"
#include "LocalBackend/ChangeListener.h"
#include "LocalBackend/ConfirmedPage.h"
#include "LocalBackend/ConnectionPool.h"
#include "LocalBackend/HttpServer.h"
#include "LocalBackend/Jwt.h"
#include "LocalBackend/LoopbackListener.h"
#include "LocalBackend/MailSink.h"
#include "LocalBackend/MediaCertificate.h"
#include "LocalBackend/MediaFolder.h"
#include "LocalBackend/MediaHost.h"
#include "LocalBackend/RealtimeHub.h"
#include "LocalBackend/RestError.h"
#include "LocalBackend/RequestGate.h"
#include "LocalBackend/RestRoutes.h"
#include "LocalBackend/Secrets.h"
#include "LocalBackend/SqlMigrator.h"
#include "LocalBackend/WebApiRoutes.h"
#include "LocalBackend/WebPages.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QUrl>

#include <stdexcept>

namespace LocalBackend {

namespace {

// Used both to recognise an upgrade and to answer a plain request to the same path with 426.
const QString realtimePath = QStringLiteral("/realtime/v1/websocket");

} // namespace

Server::Server(Config config, QObject *parent)
    : QObject(parent)
    , m_config(std::move(config))
{ }

Server::~Server()
{
    // The network threads stop first; the realtime peers still held go before the network state.
    if (m_http)
        m_http->stop();
    if (m_mediaHost)
        m_mediaHost->stop();
    // Both are also children of this QObject, but the base destructor would delete them only after
    // the unique_ptr members are gone. The listener's connection factory uses m_pool and the hub
    // was built on m_pool and m_jwt, so they are deleted by hand while those still exist.
    delete m_listener;
    delete m_realtime;
}

QString Server::url() const
{
    // Empty until start() has opened the loopback listener.
    return m_url;
}
QString Server::publishableKey() const
{
    return m_publishableKey;
}

void Server::start()
{
    const Secrets secrets = Secrets::loadOrCreate(m_config.dataDir, m_config.jwtSecret, m_config.publishableKey);
    m_publishableKey = secrets.publishableKey;
    m_jwt = std::make_unique<Jwt>(secrets.jwtSecret);
    m_pool = std::make_unique<ConnectionPool>(m_config.databaseUrl, m_config.workers + 4, m_config.statementTimeoutMs);
    // PgError is turned into std::runtime_error here, because that is the type start() promises
    // its caller. The schema is applied before any part that queries it is built.
    try {
        auto conn = m_pool->openDedicated();
        applySqlFolder(*conn, m_config.sqlDir);
    } catch (const PgError &error) {
        throw std::runtime_error(QStringLiteral("database: %1 (%2)").arg(error.message, error.sqlState).toStdString());
    }
    m_mail = std::make_unique<MailSink>(m_config.mailDir);
    m_captcha = std::make_unique<CaptchaStandIn>(secrets.captchaSecret);
    m_media = std::make_unique<MediaFolder>(m_config.mediaDir);
    const MediaCertificate mediaCertificate = MediaCertificate::loadOrCreate(m_config.dataDir);
    m_mediaAuthorityFile = mediaCertificate.authorityFile;
    m_mediaHost = std::make_unique<MediaHost>(*m_media, mediaCertificate);
    try {
        // The URL takes the port that listen() returns, not the configured one.
        m_mediaUrl = QStringLiteral("https://127.0.0.1:%1").arg(m_mediaHost->listen(m_config.mediaPort));
    } catch (const std::exception &error) {
        throw std::runtime_error(QStringLiteral("cannot listen on 127.0.0.1:%1 for media (%2); choose another port "
                                                "with --media-port")
                                     .arg(m_config.mediaPort)
                                     .arg(QString::fromUtf8(error.what()))
                                     .toStdString());
    }

    m_realtime = new RealtimeHub(*m_pool, *m_jwt, m_publishableKey, this);
    m_gate = std::make_unique<RequestGate>(m_config, *m_pool, *m_jwt, m_publishableKey);
    HttpServer::Routes routes;
    // The handler reaches m_rest, m_auth, m_webApi and m_pages, which are created further down. It
    // may therefore run only after m_http->start() at the end.
    routes.dispatch = [this](const HttpExchange &exchange) { return dispatch(exchange); };
    // Needs dispatch to be set already; assigning dispatch after this call would overwrite
    // whatever the gate had put there.
    m_gate->guard(routes);
    routes.isWebSocket = [](const QString &path) { return path == realtimePath; };
    // The peer is handed over through the event loop of the hub's thread, so accept() runs there
    // and not on the calling thread. The QPointer is tested again inside the queued call, since
    // the hub may be deleted between posting and running.
    routes.webSocket = [hub = QPointer<RealtimeHub>(m_realtime)](std::shared_ptr<WebSocketPeer> peer) {
        QMetaObject::invokeMethod(
            hub,
            [hub, peer = std::move(peer)]() mutable {
                if (hub)
                    hub->accept(std::move(peer));
            },
            Qt::QueuedConnection);
    };
    // Opened before the auth routes and pages are built, because their base URL, site URL and
    // issuer come from the listener's address.
    LoopbackListener listener = listenOnLoopback(std::move(routes), m_config);
    m_http = std::move(listener.http);
    m_url = listener.url;

    m_answers = std::make_unique<AnswerBudget>(m_config.answerMemoryBytes);
    m_rest = std::make_unique<RestRoutes>(*m_pool, *m_jwt, m_publishableKey, m_config.maxBodyBytes,
                                          m_config.maxAnswerBytes, *m_answers);
    AuthSettings auth;
    auth.baseUrl = m_url;
    auth.siteUrl = m_config.siteUrl.isEmpty() ? m_url : m_config.siteUrl;
    auth.confirmEmail = m_config.confirmEmail;
    auth.requireCaptcha = m_config.requireCaptcha;
    auth.signInFailuresAllowed = m_config.signInFailuresAllowed;
    auth.accessTokenSeconds = m_config.accessTokenSeconds;
    auth.publishableKey = m_publishableKey;
    m_auth = std::make_unique<AuthRoutes>(*m_pool, *m_jwt, *m_mail, *m_captcha, auth);
    m_webApi = std::make_unique<WebApiRoutes>(*m_pool, *m_jwt, *m_mail, *m_media, m_mediaUrl);
    m_webApi->setSiteUrl(auth.siteUrl);
    WebPageSettings pages;
    pages.siteUrl = auth.siteUrl;
    pages.issuer = m_url + QStringLiteral("/auth/v1");
    pages.sessionSeconds = m_config.accessTokenSeconds;
    // The pages use the same sign-in failure record as the auth routes, by pointer, so failures on
    // either side count together. m_pages is declared after m_auth and m_captcha and is thus
    // destroyed before them.
    pages.checks = {&m_auth->signInFailures(), m_captcha.get(), m_config.requireCaptcha};
    // Sign-up on a page is the sign-up route itself: the same checks, the same confirmation mail.
    pages.signUp = [this](const QString &email, const QString &password, const QString &captchaToken,
                          const QString &returnTo) {
        QJsonObject credentials{{QStringLiteral("email"), email}, {QStringLiteral("password"), password}};
        if (!captchaToken.isEmpty())
            credentials.insert(QStringLiteral("gotrue_meta_security"),
                               QJsonObject{{QStringLiteral("captcha_token"), captchaToken}});
        // The request is built in memory and goes straight to the auth routes, without passing
        // dispatch(). Percent-encoding keeps the return address a single query value: "a&b"
        // travels as "a%26b" instead of starting a second parameter.
        const HttpExchange signUp("POST",
                                  "/auth/v1/signup?redirect_to=" + QUrl::toPercentEncoding(returnTo),
                                  {{"apikey", m_publishableKey.toUtf8()}, {"Content-Type", "application/json"}},
                                  QJsonDocument(credentials).toJson(QJsonDocument::Compact));
        return m_auth->handle(signUp);
    };
    m_pages = std::make_unique<WebPages>(*m_pool, *m_jwt, std::move(pages));

    m_listener = new ChangeListener([this] { return m_pool->openDedicated(); }, this);
    // Connected before the servers start, so that notices already have a receiver when the first
    // client arrives.
    connect(m_listener, &ChangeListener::notice, m_realtime, &RealtimeHub::deliver);

    m_pool->warm();
    m_mediaHost->start();
    m_http->start();
}

namespace {
// The application's version feed. The latest version is configurable so that an update can be
// announced locally; the download page is this server's own.
HttpReply updateFeed(const HttpExchange &exchange)
{
    // Read on each request; the default applies only while the variable is unset.
    const QString latest = qEnvironmentVariable("OLVAR_LOCAL_LATEST_VERSION", QStringLiteral("0.1.0"));
    // The download link repeats the host and port the client itself used, so it leads back to this
    // server under the same name.
    const QString host = QString::fromUtf8(exchange.header("Host"));
    return HttpReply::json(
        200,
        {{QStringLiteral("version"), latest},
         {QStringLiteral("download_url"), QStringLiteral("http://") + host + QStringLiteral("/updates/download")}});
}
} // namespace

// The order of the tests matters: the first match answers. Handlers returning an optional leave it
// empty to let the request fall through to the next test. Only what reaches the end, the REST and
// remaining auth paths, must carry the publishable key.
HttpReply Server::dispatch(const HttpExchange &exchange)
{
    const QString &path = exchange.path;
    if (path == QLatin1String("/health") || path == QLatin1String("/"))
        return HttpReply::json(200, {{QStringLiteral("status"), QStringLiteral("ok")}});
    // An upgrade never gets here: the network side hands it to the realtime hub.
    if (path == realtimePath)
        return HttpReply::json(426, {{QStringLiteral("message"), QStringLiteral("Upgrade Required")}});
    if (path == QLatin1String("/updates/feed.json") && exchange.method == "GET")
        return updateFeed(exchange);
    if (std::optional<HttpReply> verification = m_captcha->handle(exchange))
        return *verification;
    if (path.startsWith(QLatin1String("/api/")))
        return m_webApi->handle(exchange);
    if (ConfirmedPage::serves(path))
        return ConfirmedPage::answer(exchange);
    if (std::optional<HttpReply> page = m_pages->handle(exchange))
        return *page;
    // Has to come before the key check: a browser that follows a link or posts a plain form cannot
    // add an apikey header.
    if (AuthRoutes::isBrowserPath(path))
        return m_auth->handle(exchange);
    const bool rest = path.startsWith(QLatin1String("/rest/v1/"));
    const bool auth = path.startsWith(QLatin1String("/auth/v1/"));
    // Unknown paths get 404 whatever key they carry. The prefixes include the final slash, so
    // "/rest/v1" alone ends here too.
    if (!rest && !auth)
        return HttpReply::json(404, {{QStringLiteral("message"), QStringLiteral("Not found")}});
    if (QString::fromUtf8(exchange.header("apikey")) != m_publishableKey)
        return RequestGate::invalidKey(path);
    return rest ? m_rest->handle(exchange) : m_auth->handle(exchange);
}

} // namespace LocalBackend
