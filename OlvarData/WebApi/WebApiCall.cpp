/*
 * Builds and sends bearer-authorised JSON requests and reads error texts from their answers. A
 * caller gets the token from accessToken() and the address from url(), then passes both to send();
 * the shorter send() only fills in defaults for the longer one. Nothing is kept between calls.
 */
#include "OlvarData/WebApi/WebApiCall.h"

#include "Platform/BackendClient/AuthClient.h"
#include "Platform/BackendClient/BackendClient.h"
#include "Platform/BackendClient/BackendSession.h"

#include <QJsonDocument>
#include <QNetworkRequest>

namespace WebApiCall {

QUrl url(const QUrl &apiBase, const QString &path)
{
    // A base path of "/api" and a path of "cards/1" give "/api/cards/1", with or without a slash
    // at the end of the base. The path itself should not begin with one, or the slash is doubled.
    QUrl result = apiBase;
    QString basePath = result.path(QUrl::FullyEncoded);
    if (!basePath.endsWith(QLatin1Char('/')))
        basePath += QLatin1Char('/');
    result.setPath(basePath + path, QUrl::TolerantMode);
    return result;
}

QCoro::Task<HttpAnswer> send(BackendClient *client, QUrl url, QByteArray method, std::optional<QJsonObject> body,
                             QString accessToken)
{
    co_return co_await send(client, std::move(url), std::move(method), std::move(body), std::move(accessToken),
                            std::nullopt, std::chrono::seconds(60));
}

QCoro::Task<HttpAnswer> send(BackendClient *client, QUrl url, QByteArray method, std::optional<QJsonObject> body,
                             QString accessToken, std::optional<QString> workspaceID, std::chrono::milliseconds timeout)
{
    QNetworkRequest request(url);
    request.setRawHeader("Authorization", "Bearer " + accessToken.toUtf8());
    request.setRawHeader("Content-Type", "application/json");
    if (workspaceID)
        request.setRawHeader("X-Organization-Id", workspaceID->toUtf8());
    // Without a body no bytes are sent, whereas an empty object is sent as "{}".
    const QByteArray bytes = body ? QJsonDocument(*body).toJson(QJsonDocument::Compact) : QByteArray();
    co_return co_await sendHttp(client->network(), request, method, bytes, url.path(), timeout);
}

QCoro::Task<QString> accessToken(BackendClient *client)
{
    const BackendSession session = co_await client->auth()->session();
    co_return session.accessToken;
}

std::optional<QString> errorText(const QByteArray &body)
{
    // Invalid JSON or an array yields an empty object here, so both end as nullopt.
    const QJsonValue error = QJsonDocument::fromJson(body).object().value(QStringLiteral("error"));
    if (!error.isString())
        return std::nullopt;
    return error.toString();
}

} // namespace WebApiCall
