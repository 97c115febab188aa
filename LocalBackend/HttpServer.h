#pragma once

#include "LocalBackend/CallerLanes.h"
#include "LocalBackend/HttpExchange.h"
#include "LocalBackend/WebSocketPeer.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace LocalBackend {

// The network side of the server, on Boost.Beast: it reads every request's header before its body,
// refuses a body over the route's limit from its Content-Length (and counts chunked ones as they
// come), and drops peers that are slow to send a header or a body. A complete request is served on
// the network thread that read it as long as another network thread stays free of requests, and
// otherwise by a pool of worker threads, so a slow route holds only its own thread and one network
// thread always stays for everyone else. Each caller runs a few requests at once and queues the
// rest, and only a caller's first request may take the last few workers, so that one caller's
// flood (even from several sessions) cannot take every worker. A large body takes its room from a
// shared limit before it is read. WebSocket upgrades on the paths the routes name become
// WebSocketPeers.
class HttpServer
{
public:
    struct Routes
    {
        // Runs on a worker or network thread, several at once.
        std::function<HttpReply(const HttpExchange &)> dispatch;
        // These two see the request without its body, which has not been read yet.
        // A refusal sent instead of reading the body (a missing key or session), or none.
        std::function<std::optional<HttpReply>(const HttpExchange &head)> admit;
        std::function<qint64(const HttpExchange &head)> bodyLimit;
        // Whose requests share a lane (see Limits::requestsPerCaller); empty: no lane at all. It
        // sees the whole request, body included, the peer's address and which connection (a
        // number of its own) the request came on.
        std::function<CallerLanes::Key(const HttpExchange &request, const QByteArray &peerAddress, quint64 connection)>
            callerKey;
        std::function<HttpReply(const QString &path, qint64 limit)> tooLarge;
        std::function<HttpReply(const QString &path)> tooManyWaiting;
        // Refuses a body the server has no room to hold now (see Limits::bodyMemoryBytes).
        std::function<HttpReply(const QString &path)> noRoomForBody;
        std::function<bool(const QString &path)> isWebSocket;
        // Called on a network thread with a peer that has not started reading yet.
        std::function<void(std::shared_ptr<WebSocketPeer>)> webSocket;
    };

    struct Limits
    {
        int workers = 16;
        // Requests one caller has in flight; past it they wait, at most `waitingPerCaller` of them.
        int requestsPerCaller = 4;
        std::size_t waitingPerCaller = 256;
        // Workers that only a caller's first request in flight may take (see CallerLanes).
        int reservedWorkers = 4;
        // What the bodies being read or waiting for a worker may hold together; a body over
        // `smallBodyBytes` is refused from its header while they hold this much (0: no limit).
        qint64 bodyMemoryBytes = 256 * 1024 * 1024;
        qint64 smallBodyBytes = 64 * 1024;
        int networkThreads = 2;
        std::size_t headerBytes = 16 * 1024;
        std::chrono::seconds headerTimeout{10};
        std::chrono::seconds bodyTimeout{60};
        std::chrono::seconds idleTimeout{120};
        std::size_t webSocketMessageBytes = 1024 * 1024;
    };

    HttpServer(Routes routes, Limits limits);
    ~HttpServer();
    HttpServer(const HttpServer &) = delete;
    HttpServer &operator=(const HttpServer &) = delete;

    // Binds 127.0.0.1:port (0: any free port) and returns the port; peers wait in the backlog until
    // start(). Throws std::system_error when the port cannot be had.
    quint16 listen(quint16 port);
    void start();
    // Stops accepting and serving and waits for the threads; peers still held elsewhere are closed.
    void stop();

private:
    struct Impl;
    std::shared_ptr<Impl> d;
};

} // namespace LocalBackend
