/*
 * Turns a raw request target, headers and body into fields that routes can read, and turns a
 * route's reply into HTTP/1.1 bytes. Query text is split first and decoded after, item by item.
 * Replies are made by the static builders, then written out through head(), which serialized()
 * also uses.
 */
#include "LocalBackend/HttpExchange.h"

#include <QJsonDocument>

namespace LocalBackend {

namespace {

QString decodeQueryPart(QByteArray raw)
{
    // Plus signs go before percent-decoding, or a decoded "%2B" would become a space too:
    // "a+b%2Bc" must give "a b+c".
    raw.replace('+', ' ');
    return QString::fromUtf8(QByteArray::fromPercentEncoding(raw));
}

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 100:
        return "Continue";
    case 101:
        return "Switching Protocols";
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 204:
        return "No Content";
    case 206:
        return "Partial Content";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 303:
        return "See Other";
    case 304:
        return "Not Modified";
    case 307:
        return "Temporary Redirect";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 406:
        return "Not Acceptable";
    case 408:
        return "Request Timeout";
    case 409:
        return "Conflict";
    case 411:
        return "Length Required";
    case 413:
        return "Payload Too Large";
    case 415:
        return "Unsupported Media Type";
    case 416:
        return "Range Not Satisfiable";
    case 422:
        return "Unprocessable Entity";
    case 426:
        return "Upgrade Required";
    case 429:
        return "Too Many Requests";
    case 431:
        return "Request Header Fields Too Large";
    case 500:
        return "Internal Server Error";
    case 501:
        return "Not Implemented";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    case 504:
        return "Gateway Timeout";
    default:
        // A status missing from the list still gets a well-formed status line; clients act on the
        // number.
        return "Status";
    }
}

} // namespace

HttpReply HttpReply::json(int status, const QJsonObject &object)
{
    return jsonText(status, QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// The text goes out unchanged, so the caller must pass finished JSON in UTF-8.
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
    // 303 makes the client fetch the new address with GET, even after a POST.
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

QByteArray HttpReply::serialized(bool withBody, bool keepAlive) const
{
    QByteArray out;
    out.reserve(256 + (withBody ? body.size() : 0));
    out += head(keepAlive);
    if (withBody)
        out += body;
    return out;
}

// Reads the size of `body` for Content-Length, so call it before moving the body out of the reply.
// For a HEAD request the length still tells what a GET would have sent.
QByteArray HttpReply::head(bool keepAlive) const
{
    QByteArray out;
    out.reserve(256);
    out += "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\n";
    for (const auto &[name, value] : headers) {
        // A line break inside a header would start a header, or a body, of the peer's choosing.
        if (name.contains('\r') || name.contains('\n') || value.contains('\r') || value.contains('\n'))
            continue;
        out += name + ": " + value + "\r\n";
    }
    // 1xx and 204 answers may not carry Content-Length. A 304 has no body, and a length of 0 there
    // would misstate the size of the resource.
    if (status >= 200 && status != 204 && status != 304)
        out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    if (!keepAlive)
        out += "Connection: close\r\n";
    // The empty line ends the headers; the body must follow directly.
    out += "\r\n";
    return out;
}

HttpExchange::HttpExchange(QByteArray m, const QByteArray &target, HttpHeaders h, QByteArray b)
    : method(std::move(m))
    , path(pathOf(target))
    , body(std::move(b))
    , headers(std::move(h))
{
    const qsizetype mark = target.indexOf('?');
    if (mark < 0)
        return;
    QByteArray rawQuery = target.mid(mark + 1);
    const qsizetype fragment = rawQuery.indexOf('#');
    if (fragment >= 0)
        rawQuery.truncate(fragment);
    // Splitting comes before decoding: "a=1%262&b" gives a = "1&2" and b = "", where decoding
    // first would have cut the value in two. Repeated names are all kept, in order.
    for (const QByteArray &item : rawQuery.split('&')) {
        if (item.isEmpty())
            continue;
        // Only the first "=" separates, so "x=1=2" gives x the value "1=2".
        const qsizetype eq = item.indexOf('=');
        if (eq < 0)
            query.append({decodeQueryPart(item), QString()});
        else
            query.append({decodeQueryPart(item.left(eq)), decodeQueryPart(item.mid(eq + 1))});
    }
}

QString HttpExchange::pathOf(const QByteArray &target)
{
    qsizetype end = target.indexOf('?');
    if (end < 0)
        end = target.indexOf('#');
    return QString::fromUtf8(QByteArray::fromPercentEncoding(end < 0 ? target : target.left(end)));
}

// Returns the first header of that name, whatever its case. A missing header and an empty one look
// the same to the caller.
QByteArray HttpExchange::header(const QByteArray &name) const
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

// The first of several items with the same name wins. An absent item and one without a value both
// give an empty string; hasQuery() tells them apart.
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
    // "Bearer " is 7 characters. Trimming has already removed a trailing space, so a scheme
    // without a token is too short and counts as absent.
    if (value.size() > 7 && value.left(7).compare("Bearer ", Qt::CaseInsensitive) == 0)
        return value.mid(7).trimmed();
    return {};
}

// Differs from the query in two ways: items without "=" or with an empty name are dropped, and a
// repeated name keeps its last value, so "a=1&a=2" gives 2.
QHash<QString, QString> formFields(const QByteArray &body)
{
    QHash<QString, QString> fields;
    for (QByteArray item : body.split('&')) {
        // As in the query, this must precede percent-decoding to keep an encoded plus.
        item.replace('+', ' ');
        const qsizetype eq = item.indexOf('=');
        if (eq > 0) {
            fields.insert(QString::fromUtf8(QByteArray::fromPercentEncoding(item.left(eq))),
                          QString::fromUtf8(QByteArray::fromPercentEncoding(item.mid(eq + 1))));
        }
    }
    return fields;
}

} // namespace LocalBackend
