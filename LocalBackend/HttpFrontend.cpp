/*
 * Passes each request from Qt's HTTP server to the dispatcher and writes the reply it returns
 * through a responder, headers first and body last.
 */
#include "LocalBackend/HttpFrontend.h"

#include <QHttpServerRequest>
#include <QHttpServerResponder>

namespace LocalBackend {

HttpFrontend::HttpFrontend(Dispatcher dispatcher, QObject *parent)
    : QAbstractHttpServer(parent)
    , m_dispatcher(std::move(dispatcher))
{ }

bool HttpFrontend::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket)
{
    const HttpExchange exchange(request);
    const std::optional<HttpReply> reply = m_dispatcher(exchange);
    // True reports the request as handled, so Qt does not go on to missingHandler() and write a
    // 404 on a socket left alone on purpose.
    if (!reply)
        return true;
    QHttpServerResponder responder = makeResponder(request, socket);
    responder.writeStatusLine(static_cast<QHttpServerResponder::StatusCode>(reply->status));
    for (const auto &[name, value] : reply->headers)
        responder.writeHeader(name, value);
    // Taken from the full body, so HEAD reports the same length as GET.
    responder.writeHeader("Content-Length", QByteArray::number(reply->body.size()));
    responder.writeBody(exchange.method == "HEAD" ? QByteArray() : reply->body);
    return true;
}

void HttpFrontend::missingHandler(const QHttpServerRequest &request, QTcpSocket *socket)
{
    QHttpServerResponder responder = makeResponder(request, socket);
    responder.write(QHttpServerResponder::StatusCode::NotFound);
}

} // namespace LocalBackend
