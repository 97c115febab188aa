#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>

class QHttpServerRequest;

namespace LocalBackend {

struct HttpReply
{
    int status = 200;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    static HttpReply json(int status, const QJsonObject &object);
    static HttpReply jsonText(int status, QByteArray text);
    static HttpReply empty(int status);
    static HttpReply redirect(const QByteArray &location);
    static HttpReply html(int status, const QString &page);
};

// What the routes read of a request: the method, the raw path and the query items split on the raw
// text, so that encoded "&", "=" and "+" inside values keep their meaning as data.
struct HttpExchange
{
    explicit HttpExchange(const QHttpServerRequest &request);

    QByteArray method;
    QString path;
    QList<QPair<QString, QString>> query;
    QByteArray body;
    const QHttpServerRequest &request;

    QByteArray header(const QByteArray &name) const;
    QString queryValue(const QString &name) const;
    bool hasQuery(const QString &name) const;
    // The caller's token from "Authorization: Bearer …", empty when absent.
    QByteArray bearerToken() const;
};

} // namespace LocalBackend
