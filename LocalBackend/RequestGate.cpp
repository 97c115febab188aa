#include "LocalBackend/RequestGate.h"

#include "LocalBackend/AuthRoutes.h"
#include "LocalBackend/AuthStore.h"
#include "LocalBackend/Caller.h"
#include "LocalBackend/Config.h"
#include "LocalBackend/ConnectionPool.h"
#include "LocalBackend/PlannerMediaRoutes.h"
#include "LocalBackend/RestError.h"
#include "LocalBackend/WebApiCaller.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace LocalBackend {

namespace {

bool isRest(const QString &path)
{
    return path.startsWith(QLatin1String("/rest/"));
}

bool isWebApi(const QString &path)
{
    return path.startsWith(QLatin1String("/api/"));
}

// The paths that answer only to the publishable key.
bool needsKey(const QString &path)
{
    return path.startsWith(QLatin1String("/rest/v1/"))
        || (path.startsWith(QLatin1String("/auth/v1/")) && !AuthRoutes::isBrowserPath(path));
}

HttpReply authError(int status, const QString &code, const QString &message)
{
    return HttpReply::json(status,
                           {{QStringLiteral("code"), code},
                            {QStringLiteral("error_code"), code},
                            {QStringLiteral("message"), message},
                            {QStringLiteral("msg"), message}});
}

} // namespace

RequestGate::RequestGate(const Config &config, ConnectionPool &pool, const Jwt &jwt, QString publishableKey)
    : m_config(config)
    , m_pool(pool)
    , m_jwt(jwt)
    , m_publishableKey(std::move(publishableKey))
{ }

qint64 RequestGate::bodyLimit(const HttpExchange &head) const
{
    const QString &path = head.path;
    if (isRest(path))
        return m_config.maxBodyBytes;
    if (!isWebApi(path))
        return m_config.maxAuthBodyBytes;
    const QStringList parts = WebApiCaller::plannerPath(path);
    if (parts == QStringList{QStringLiteral("voice"), QStringLiteral("upload")})
        return PlannerMediaRoutes::maxVoiceBytes + formFramingBytes;
    if (parts.size() == 3 && parts[0] == QLatin1String("cards") && parts[2] == QLatin1String("images"))
        return PlannerMediaRoutes::maxImageBytes + formFramingBytes;
    return m_config.maxWebApiBodyBytes;
}

std::optional<HttpReply> RequestGate::admit(const HttpExchange &head) const
{
    const QString &path = head.path;
    if (needsKey(path) && QString::fromUtf8(head.header("apikey")) != m_publishableKey)
        return invalidKey(path);
    if (!isWebApi(path))
        return std::nullopt;
    // The web API takes bodies only from signed-in users. The token is checked here; for bodies
    // larger than a form's, its session too, which costs the network thread one short query.
    const HttpReply unauthorized = WebApiCaller::error(401, QStringLiteral("Unauthorized"));
    const QByteArray token = head.bearerToken();
    const auto verified = m_jwt.verify(token, nowSeconds());
    const QJsonObject *claims = std::get_if<QJsonObject>(&verified);
    if (!claims || claims->value(QLatin1String("role")).toString() != QLatin1String("authenticated"))
        return unauthorized;
    if (bodyLimit(head) <= m_config.maxWebApiBodyBytes)
        return std::nullopt;
    try {
        auto conn = m_pool.acquire();
        if (!resolveCaller(m_jwt, m_publishableKey, token, *conn).caller)
            return unauthorized;
    } catch (const PgError &) {
        return WebApiCaller::error(503, QStringLiteral("The server cannot take uploads right now."));
    }
    return std::nullopt;
}

namespace {

// What an auth request without a session names: the account it signs in, signs up or recovers
// (its address), or the refresh token or code it exchanges.
struct AnonymousAuthRequest
{
    enum class Kind { None, Account, Token } kind = Kind::None;
    QByteArray value;
};

// The lane of requests naming an account: sign-ups, sign-ins and recoveries each have their own, so
// that a flood of one (sign-ups naming someone's address) never queues ahead of the owner's
// sign-in. The address is kept as a digest, whatever its length.
QByteArray accountLane(const char *kind, const QString &email)
{
    return kind + sha256Hex(normalisedEmail(email).toUtf8());
}

AnonymousAuthRequest anonymousAuthRequest(const HttpExchange &request)
{
    const QString &path = request.path;
    if (request.method != "POST" || !path.startsWith(QLatin1String("/auth/v1/")))
        return {};
    if (path == QLatin1String("/auth/v1/authorize"))
        return {AnonymousAuthRequest::Kind::Account,
                accountLane("account:", formFields(request.body).value(QStringLiteral("email")))};
    const QJsonObject body = QJsonDocument::fromJson(request.body).object();
    const QString grant = request.queryValue(QStringLiteral("grant_type"));
    if (path == QLatin1String("/auth/v1/token")
        && (grant == QLatin1String("refresh_token") || grant == QLatin1String("pkce"))) {
        const QString token
            = body.value(grant == QLatin1String("pkce") ? QLatin1String("auth_code") : QLatin1String("refresh_token"))
                  .toString();
        return {AnonymousAuthRequest::Kind::Token, sha256Hex(token.toUtf8())};
    }
    const QString email = body.value(QLatin1String("email")).toString();
    if (path == QLatin1String("/auth/v1/token"))
        return {AnonymousAuthRequest::Kind::Account, accountLane("account:", email)};
    if (path == QLatin1String("/auth/v1/signup"))
        return {AnonymousAuthRequest::Kind::Account, accountLane("sign-up:", email)};
    if (path == QLatin1String("/auth/v1/recover"))
        return {AnonymousAuthRequest::Kind::Account, accountLane("recovery:", email)};
    return {};
}

} // namespace

CallerLanes::Key RequestGate::callerKey(const HttpExchange &request, const QByteArray &peerAddress,
                                        quint64 connection) const
{
    if (request.path == QLatin1String("/health") || request.path == QLatin1String("/"))
        return {};
    const QByteArray token = request.bearerToken();
    if (!token.isEmpty() && token != m_publishableKey.toUtf8()) {
        const auto verified = m_jwt.verify(token, nowSeconds());
        if (const QJsonObject *claims = std::get_if<QJsonObject>(&verified)) {
            const QString session = claims->value(QLatin1String("session_id")).toString();
            // Each session has a lane of its own, but a user signed in many times is one caller:
            // otherwise every extra session would bring more requests at once and more turns.
            if (!session.isEmpty())
                return {"session:" + session.toUtf8(), "user:" + claims->value(QLatin1String("sub")).toString().toUtf8(),
                        true};
        }
    }
    // Every local caller has the same address, so the address alone would put everyone without a
    // session in one lane, where a flood of wrong passwords holds back everyone's refresh.
    const AnonymousAuthRequest auth = anonymousAuthRequest(request);
    switch (auth.kind) {
    case AnonymousAuthRequest::Kind::Token:
        // Cheap, and what keeps signed-in users signed in: each has a lane of its own.
        return QByteArray("token:" + auth.value);
    case AnonymousAuthRequest::Kind::Account:
        // One lane per account, and all sign-ins from an address one owner: together they take
        // no more than the shared workers, however many accounts they name.
        return {auth.value, "sign-ins:" + peerAddress};
    case AnonymousAuthRequest::Kind::None:
        break;
    }
    return {"connection:" + QByteArray::number(connection), "address:" + peerAddress};
}

void RequestGate::guard(HttpServer::Routes &routes) const
{
    routes.admit = [this](const HttpExchange &head) { return admit(head); };
    routes.bodyLimit = [this](const HttpExchange &head) { return bodyLimit(head); };
    routes.callerKey = [this](const HttpExchange &request, const QByteArray &peerAddress, quint64 connection) {
        return callerKey(request, peerAddress, connection);
    };
    routes.tooLarge = tooLarge;
    routes.tooManyWaiting = tooManyWaiting;
    routes.noRoomForBody = noRoomForBody;
}

HttpReply RequestGate::invalidKey(const QString &path)
{
    const QString message = QStringLiteral("Invalid API key");
    if (path.startsWith(QLatin1String("/auth/")))
        return authError(401, QStringLiteral("invalid_api_key"), message);
    return RestError(401, QStringLiteral("invalid_api_key"), message,
                     QStringLiteral("Send the publishable key in the \"apikey\" header"))
        .reply();
}

HttpReply RequestGate::tooLarge(const QString &path, qint64 limit)
{
    const QString message = QStringLiteral("The body is larger than %1 bytes").arg(limit);
    if (isRest(path))
        return RestError(413, QStringLiteral("PGRST413"), QStringLiteral("Payload Too Large"), message).reply();
    return HttpReply::json(413,
                           {{QStringLiteral("code"), 413},
                            {QStringLiteral("error_code"), QStringLiteral("request_too_large")},
                            {QStringLiteral("message"), message},
                            {QStringLiteral("msg"), message}});
}

namespace {

// A refusal the caller may try again a moment later, in the shape its route answers in.
HttpReply tryAgainSoon(const QString &path, int status, const QString &code, const QString &message)
{
    HttpReply reply = isRest(path) ? RestError(status, code, message).reply()
        : isWebApi(path)           ? WebApiCaller::error(status, message)
                                   : authError(status, code, message);
    reply.headers.append({QByteArrayLiteral("Retry-After"), QByteArrayLiteral("1")});
    return reply;
}

} // namespace

HttpReply RequestGate::tooManyWaiting(const QString &path)
{
    return tryAgainSoon(path, 429, QStringLiteral("over_request_rate_limit"),
                        QStringLiteral("Too many requests at once; try again in a moment"));
}

HttpReply RequestGate::noRoomForBody(const QString &path)
{
    return tryAgainSoon(path, 503, QStringLiteral("server_busy"),
                        QStringLiteral("The server is taking in too much at once; try again in a moment"));
}

} // namespace LocalBackend
