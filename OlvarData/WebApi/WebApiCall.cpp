#include "OlvarData/WebApi/WebApiCall.h"

#include "Platform/BackendClient/BackendClient.h"

#include <QJsonDocument>
#include <QNetworkRequest>

namespace WebApiCall {

QUrl url(const QUrl &apiBase, const QString &path)
{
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
    QNetworkRequest request(url);
    request.setRawHeader("Content-Type", "application/json");
    request.setRawHeader("Authorization", "Bearer " + accessToken.toUtf8());
    const QByteArray bytes = body ? QJsonDocument(*body).toJson(QJsonDocument::Compact) : QByteArray();
    co_return co_await sendHttp(client->network(), request, method, bytes, url.path(), std::chrono::seconds(60));
}

std::optional<QString> errorText(const QByteArray &body)
{
    const QJsonValue error = QJsonDocument::fromJson(body).object().value(QStringLiteral("error"));
    if (!error.isString())
        return std::nullopt;
    return error.toString();
}

} // namespace WebApiCall
