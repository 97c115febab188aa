#pragma once

#include "Platform/BackendClient/HttpTransport.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QString>
#include <QUrl>

#include <optional>

class BackendClient;

// Requests to the product's web API, authorised by the signed-in user's access token.
namespace WebApiCall {

// The web API's base URL with the path appended as further path components.
QUrl url(const QUrl &apiBase, const QString &path);

// Sends the request with a 60-second time-out, "Content-Type: application/json" and the bearer
// token; answers every HTTP status. A failure without an HTTP answer throws the transport error.
QCoro::Task<HttpAnswer> send(BackendClient *client, QUrl url, QByteArray method, std::optional<QJsonObject> body,
                             QString accessToken);

// As above, with the caller's workspace in "X-Organization-Id" (no header at all without one) and
// a time-out of the caller's choosing.
QCoro::Task<HttpAnswer> send(BackendClient *client, QUrl url, QByteArray method, std::optional<QJsonObject> body,
                             QString accessToken, std::optional<QString> workspaceID,
                             std::chrono::milliseconds timeout);

// The signed-in user's access token, the session renewed first when it has expired. Throws when
// no one is signed in or the renewal is refused.
QCoro::Task<QString> accessToken(BackendClient *client);

// The "error" text of a JSON object body, when it holds one as a string.
std::optional<QString> errorText(const QByteArray &body);

inline bool isSuccess(int status)
{
    return status >= 200 && status <= 299;
}

} // namespace WebApiCall
