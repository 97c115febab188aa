#pragma once

#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QString>
#include <QUrl>
#include <QUrlQuery>

// The local verification stand-in's widget exchange, without a web page: a challenge for the site
// key, then the answer to it. Answers what the widget hands its page: {"token": …}, {"error": …}
// or, for the key that never answers, {}.
namespace LocalHumanCheck {

inline const QString passKey = QStringLiteral("1x00000000000000000000AA");

inline QJsonObject post(QNetworkAccessManager &network, const QString &server, const QString &path,
                        const QUrlQuery &fields)
{
    QNetworkRequest request{QUrl(server + path)};
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    QNetworkReply *reply = network.post(request, fields.toString(QUrl::FullyEncoded).toUtf8());
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    reply->deleteLater();
    return QJsonDocument::fromJson(reply->readAll()).object();
}

inline QJsonObject challenge(const QString &server, const QString &siteKey)
{
    QNetworkAccessManager network;
    return post(network, server, QStringLiteral("/turnstile/v0/local/challenge"),
                QUrlQuery{{QStringLiteral("sitekey"), siteKey}});
}

inline QJsonObject answer(const QString &server, const QString &siteKey, const QString &challengeCode)
{
    QNetworkAccessManager network;
    return post(network, server, QStringLiteral("/turnstile/v0/local/answer"),
                QUrlQuery{{QStringLiteral("sitekey"), siteKey}, {QStringLiteral("challenge"), challengeCode}});
}

// Both steps, as the widget takes them.
inline QJsonObject solve(const QString &server, const QString &siteKey = passKey)
{
    const QJsonObject step = challenge(server, siteKey);
    if (!step.value(QLatin1String("challenge")).isString())
        return step;
    return answer(server, siteKey, step.value(QLatin1String("challenge")).toString());
}

// A token that passes the server's check once.
inline QString token(const QString &server)
{
    return solve(server).value(QLatin1String("token")).toString();
}

} // namespace LocalHumanCheck
