#pragma once

#include <QByteArray>

#include <functional>
#include <memory>

namespace LocalBackend {

// One accepted WebSocket connection. It lives on the network threads; whoever owns it is told of
// text messages and of the end through the handlers, from a network thread. send() and close()
// may be called from any thread.
class WebSocketPeer
{
public:
    struct Handlers
    {
        std::function<void(QByteArray text)> text;
        std::function<void()> closed; // once, after the last text
    };

    virtual ~WebSocketPeer() = default;
    // The request target of the upgrade: path and raw query.
    virtual QByteArray target() const = 0;
    // Starts reading; the handlers are called only after this.
    virtual void start(Handlers handlers) = 0;
    virtual void send(QByteArray text) = 0;
    virtual void close(int code, QByteArray reason) = 0;
};

} // namespace LocalBackend
