#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>

#include <memory>

namespace LocalBackend {

using HttpHeaders = QList<QPair<QByteArray, QByteArray>>;

struct HttpReply
{
    int status = 200;
    HttpHeaders headers;
    QByteArray body;
    // What the body's memory is counted against (an answer's share of the server's budget); let go
    // once the body has been sent.
    std::shared_ptr<void> hold;

    static HttpReply json(int status, const QJsonObject &object);
    static HttpReply jsonText(int status, QByteArray text);
    static HttpReply empty(int status);
    static HttpReply redirect(const QByteArray &location);
    static HttpReply html(int status, const QString &page);

    // Status line, headers and body as one block, so the answer leaves in a single write: split
    // writes meet the peer's delayed acknowledgement and stall medium-sized answers.
    QByteArray serialized(bool withBody, bool keepAlive) const;
    // The status line and headers alone, for a body sent from its own buffer in the same write.
    QByteArray head(bool keepAlive) const;
};

// What the routes read of a request: the method, the raw path and the query items split on the raw
// text, so that encoded "&" and "=" inside values keep their meaning as data. A "+" in the query is
// a space, as form encoding writes it; a literal plus travels as "%2B".
struct HttpExchange
{
    HttpExchange(QByteArray method, const QByteArray &target, HttpHeaders headers, QByteArray body);

    QByteArray method;
    QString path;
    QList<QPair<QString, QString>> query;
    QByteArray body;
    HttpHeaders headers;

    QByteArray header(const QByteArray &name) const;
    QString queryValue(const QString &name) const;
    bool hasQuery(const QString &name) const;
    // The caller's token from "Authorization: Bearer …", empty when absent.
    QByteArray bearerToken() const;

    // The path of a request target, percent-decoded, without its query.
    static QString pathOf(const QByteArray &target);
};

// "name=value&…" of an HTML form body: "+" is a space there.
QHash<QString, QString> formFields(const QByteArray &body);

} // namespace LocalBackend
