#include "Platform/SoftwareUpdate/UpdateFeed.h"

#include <QCoro/QCoroNetworkReply>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QVersionNumber>

#include <QPointer>
#include <stdexcept>

namespace UpdateFeed {

std::optional<AvailableUpdate> parse(const QByteArray &json, const QString &currentVersion)
{
    const QJsonDocument doc = QJsonDocument::fromJson(json);
    if (!doc.isObject())
        throw std::runtime_error("the update feed is not a JSON object");
    const QString version = doc.object().value(QStringLiteral("version")).toString();
    const QUrl page(doc.object().value(QStringLiteral("download_url")).toString(), QUrl::StrictMode);
    const QVersionNumber offered = QVersionNumber::fromString(version);
    if (offered.isNull())
        throw std::runtime_error("the update feed names no version");
    if (!page.isValid() || (page.scheme() != QLatin1String("https") && page.scheme() != QLatin1String("http")))
        throw std::runtime_error("the update feed's download page is not a web address");
    if (QVersionNumber::compare(offered, QVersionNumber::fromString(currentVersion)) <= 0)
        return std::nullopt;
    return AvailableUpdate{version, page};
}

QCoro::Task<std::optional<AvailableUpdate>> check(QNetworkAccessManager &network, QUrl feedURL, QString currentVersion)
{
    QNetworkRequest request(feedURL);
    request.setTransferTimeout(15000);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    // The manager owns the reply; it may go away with its owner while the request runs.
    QPointer<QNetworkReply> reply = network.get(request);
    co_await reply.data();
    if (!reply)
        throw std::runtime_error("the update check was abandoned");
    reply->deleteLater();
    if (reply->error() != QNetworkReply::NoError)
        throw std::runtime_error(reply->errorString().toStdString());
    co_return parse(reply->readAll(), currentVersion);
}

} // namespace UpdateFeed
