#include "LocalBackend/HttpExchange.h"

#include <QHttpServerRequest>
#include <QJsonDocument>
#include <QUrl>

namespace LocalBackend {

namespace {

QByteArray methodName(QHttpServerRequest::Method method)
{
    switch (method) {
    case QHttpServerRequest::Method::Get:
        return "GET";
    case QHttpServerRequest::Method::Put:
        return "PUT";
    case QHttpServerRequest::Method::Delete:
        return "DELETE";
    case QHttpServerRequest::Method::Post:
        return "POST";
    case QHttpServerRequest::Method::Head:
        return "HEAD";
    case QHttpServerRequest::Method::Options:
        return "OPTIONS";
    case QHttpServerRequest::Method::Patch:
        return "PATCH";
    default:
        return "OTHER";
    }
}

QString decode(const QByteArray &raw)
{
    return QString::fromUtf8(QByteArray::fromPercentEncoding(raw));
}

} // namespace

HttpReply HttpReply::json(int status, const QJsonObject &object)
{
    return jsonText(status, QJsonDocument(object).toJson(QJsonDocument::Compact));
}

HttpReply HttpReply::jsonText(int status, QByteArray text)
{
    HttpReply reply;
    reply.status = status;
    reply.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json; charset=utf-8")));
    reply.body = std::move(text);
    return reply;
}

HttpReply HttpReply::empty(int status)
{
    HttpReply reply;
    reply.status = status;
    return reply;
}

HttpReply HttpReply::redirect(const QByteArray &location)
{
    HttpReply reply;
    reply.status = 303;
    reply.headers.append(qMakePair(QByteArray("Location"), QByteArray(location)));
    return reply;
}

HttpReply HttpReply::html(int status, const QString &page)
{
    HttpReply reply;
    reply.status = status;
    reply.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("text/html; charset=utf-8")));
    reply.body = page.toUtf8();
    return reply;
}

HttpExchange::HttpExchange(const QHttpServerRequest &req)
    : method(methodName(req.method()))
    , path(req.url().path(QUrl::FullyDecoded))
    , body(req.body())
    , request(req)
{
    const QByteArray rawQuery = req.url().query(QUrl::FullyEncoded).toUtf8();
    for (const QByteArray &item : rawQuery.split('&')) {
        if (item.isEmpty())
            continue;
        const qsizetype eq = item.indexOf('=');
        if (eq < 0)
            query.append({decode(item), QString()});
        else
            query.append({decode(item.left(eq)), decode(item.mid(eq + 1))});
    }
}

QByteArray HttpExchange::header(const QByteArray &name) const
{
    for (const auto &[key, value] : request.headers()) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

QString HttpExchange::queryValue(const QString &name) const
{
    for (const auto &[key, value] : query) {
        if (key == name)
            return value;
    }
    return {};
}

bool HttpExchange::hasQuery(const QString &name) const
{
    for (const auto &item : query) {
        if (item.first == name)
            return true;
    }
    return false;
}

QByteArray HttpExchange::bearerToken() const
{
    const QByteArray value = header("Authorization").trimmed();
    if (value.size() > 7 && value.left(7).compare("Bearer ", Qt::CaseInsensitive) == 0)
        return value.mid(7).trimmed();
    return {};
}

} // namespace LocalBackend
