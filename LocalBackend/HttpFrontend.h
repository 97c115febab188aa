#pragma once

#include "LocalBackend/HttpExchange.h"

#include <QAbstractHttpServer>

#include <functional>
#include <optional>

namespace LocalBackend {

// The HTTP side of the server: every request goes to one dispatcher. A dispatcher that answers
// nothing leaves the socket alone, which is how a WebSocket upgrade reaches newWebSocketConnection.
class HttpFrontend : public QAbstractHttpServer
{
    Q_OBJECT
public:
    using Dispatcher = std::function<std::optional<HttpReply>(const HttpExchange &)>;
    explicit HttpFrontend(Dispatcher dispatcher, QObject *parent = nullptr);

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;

private:
    Dispatcher m_dispatcher;
};

} // namespace LocalBackend
