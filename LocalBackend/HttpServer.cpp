#include "LocalBackend/HttpServer.h"

#include "LocalBackend/AnswerBudget.h"
#include "LocalBackend/CallerLanes.h"

#include <boost/asio/bind_executor.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <QJsonObject>

#include <array>
#include <atomic>
#include <deque>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

namespace LocalBackend {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

namespace {

// A subscriber that reads nothing must not make us keep its messages without end.
constexpr std::size_t maxQueuedWebSocketBytes = 64 * 1024 * 1024;
// After refusing a body we stop reading it, but read (and drop) what is already on its way for a
// moment, so that closing does not reset the connection before the refusal is read.
constexpr std::chrono::seconds drainTime{1};

QByteArray bytesOf(beast::string_view text)
{
    return QByteArray(text.data(), qsizetype(text.size()));
}

class BeastPeer : public WebSocketPeer, public std::enable_shared_from_this<BeastPeer>
{
public:
    BeastPeer(beast::tcp_stream stream, QByteArray target, std::size_t maxMessageBytes)
        : m_ws(std::move(stream))
        , m_target(std::move(target))
    {
        m_ws.read_message_max(maxMessageBytes);
        m_ws.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
    }

    void accept(const http::request<http::string_body> &request,
                std::function<void(std::shared_ptr<WebSocketPeer>)> accepted)
    {
        m_ws.async_accept(request, [self = shared_from_this(), accepted = std::move(accepted)](beast::error_code ec) {
            if (!ec)
                accepted(self);
        });
    }

    QByteArray target() const override { return m_target; }

    void start(Handlers handlers) override
    {
        asio::post(m_ws.get_executor(), [self = shared_from_this(), handlers = std::move(handlers)]() mutable {
            self->m_handlers = std::move(handlers);
            self->m_started = true;
            if (self->m_ended)
                return self->notifyClosed();
            self->read();
        });
    }

    void send(QByteArray text) override
    {
        asio::post(m_ws.get_executor(), [self = shared_from_this(), text = std::move(text)]() mutable {
            if (self->m_ended || self->m_closing)
                return;
            self->m_queuedBytes += std::size_t(text.size());
            self->m_queue.push_back(std::move(text));
            if (self->m_queuedBytes > maxQueuedWebSocketBytes) {
                self->m_queue.resize(1);
                self->m_closing = true;
                self->m_closeReason = websocket::close_reason(websocket::close_code::policy_error, "Too slow");
                return;
            }
            if (self->m_queue.size() == 1)
                self->writeNext();
        });
    }

    void close(int code, QByteArray reason) override
    {
        asio::post(m_ws.get_executor(), [self = shared_from_this(), code, reason = std::move(reason)] {
            if (self->m_closing || self->m_ended)
                return;
            self->m_closing = true;
            self->m_closeReason = websocket::close_reason(websocket::close_code(code), reason.toStdString());
            if (self->m_queue.empty())
                self->closeNow();
        });
    }

private:
    void read()
    {
        m_ws.async_read(m_in, [self = shared_from_this()](beast::error_code ec, std::size_t) {
            if (ec)
                return self->ended();
            const auto data = self->m_in.cdata();
            QByteArray text(static_cast<const char *>(data.data()), qsizetype(data.size()));
            self->m_in.consume(self->m_in.size());
            if (self->m_ws.got_text() && self->m_handlers.text)
                self->m_handlers.text(std::move(text));
            self->read();
        });
    }

    void writeNext()
    {
        m_ws.text(true);
        const QByteArray &front = m_queue.front();
        m_ws.async_write(asio::buffer(front.constData(), std::size_t(front.size())),
                         [self = shared_from_this()](beast::error_code ec, std::size_t) {
                             self->m_queuedBytes -= std::size_t(self->m_queue.front().size());
                             self->m_queue.pop_front();
                             if (ec) {
                                 self->m_queue.clear();
                                 self->m_queuedBytes = 0;
                                 return;
                             }
                             if (!self->m_queue.empty())
                                 self->writeNext();
                             else if (self->m_closing)
                                 self->closeNow();
                         });
    }

    void closeNow()
    {
        m_ws.async_close(m_closeReason, [self = shared_from_this()](beast::error_code) {
            if (!self->m_started)
                self->ended();
        });
    }

    void ended()
    {
        if (m_ended)
            return;
        m_ended = true;
        if (m_started)
            notifyClosed();
    }

    void notifyClosed()
    {
        if (m_notified)
            return;
        m_notified = true;
        if (m_handlers.closed)
            m_handlers.closed();
        m_handlers = {};
    }

    websocket::stream<beast::tcp_stream> m_ws;
    QByteArray m_target;
    beast::flat_buffer m_in;
    std::deque<QByteArray> m_queue;
    std::size_t m_queuedBytes = 0;
    Handlers m_handlers;
    websocket::close_reason m_closeReason;
    bool m_started = false;
    bool m_closing = false;
    bool m_ended = false;
    bool m_notified = false;
};

} // namespace

struct HttpServer::Impl
{
    Impl(Routes r, Limits l)
        : routes(std::move(r))
        , limits(l)
        , workers(std::size_t(std::max(1, l.workers)))
        , inPlace(std::max(0, l.networkThreads - 1))
        , lanes(l.requestsPerCaller, l.waitingPerCaller, std::max(1, l.workers - l.reservedWorkers))
        , bodies(l.bodyMemoryBytes)
    { }

    void accept();

    Routes routes;
    Limits limits;
    asio::io_context io;
    tcp::acceptor acceptor{io};
    asio::thread_pool workers;
    // Requests being served on the network thread that read them may take all network threads but
    // one, so that reading, writing and the realtime sockets always have a thread.
    std::atomic<int> inPlace;
    CallerLanes lanes;
    // Bodies are held whole from their first byte until their request is served.
    AnswerBudget bodies;
    std::vector<std::thread> threads;
    std::atomic<bool> stopped = false;
};

namespace {

quint64 nextConnectionNumber()
{
    static std::atomic<quint64> last{0};
    return ++last;
}

class Session : public std::enable_shared_from_this<Session>
{
public:
    Session(HttpServer::Routes &routes, const HttpServer::Limits &limits, asio::thread_pool &workers,
            std::atomic<int> &inPlace, CallerLanes &lanes, AnswerBudget &bodies, tcp::socket socket)
        : m_routes(routes)
        , m_limits(limits)
        , m_workers(workers)
        , m_inPlace(inPlace)
        , m_lanes(lanes)
        , m_bodies(bodies)
        , m_stream(std::move(socket))
    {
        beast::error_code ec;
        const auto peer = m_stream.socket().remote_endpoint(ec);
        if (!ec)
            m_peerAddress = QByteArray::fromStdString(peer.address().to_string());
    }

    void start()
    {
        beast::error_code ignored;
        m_stream.socket().set_option(tcp::no_delay(true), ignored);
        asio::dispatch(m_stream.get_executor(), [self = shared_from_this()] { self->awaitRequest(); });
    }

private:
    // An idle keep-alive connection may wait long for its next request; once its first byte is
    // here, the whole header must follow promptly.
    void awaitRequest()
    {
        if (m_buffer.size() > 0)
            return readHeader();
        m_stream.expires_after(m_limits.idleTimeout);
        m_stream.async_read_some(m_buffer.prepare(8192),
                                 [self = shared_from_this()](beast::error_code ec, std::size_t n) {
                                     if (ec)
                                         return self->closeNow();
                                     self->m_buffer.commit(n);
                                     self->readHeader();
                                 });
    }

    void readHeader()
    {
        m_parser.emplace();
        m_parser->header_limit(std::uint32_t(m_limits.headerBytes));
        // The limit depends on the route, which only the header names.
        m_parser->body_limit(boost::none);
        m_stream.expires_after(m_limits.headerTimeout);
        http::async_read_header(m_stream, m_buffer, *m_parser,
                                [self = shared_from_this()](beast::error_code ec, std::size_t) { self->onHeader(ec); });
    }

    void onHeader(beast::error_code ec)
    {
        if (ec == http::error::header_limit) {
            m_keepAlive = false;
            return send(HttpReply::json(431, {{QStringLiteral("message"), QStringLiteral("Header too large")}}));
        }
        if (ec)
            return closeNow();
        const auto &request = m_parser->get();
        m_target = bytesOf(request.target());
        m_path = HttpExchange::pathOf(m_target);
        if (websocket::is_upgrade(request) && m_routes.isWebSocket && m_routes.isWebSocket(m_path))
            return upgrade();
        m_keepAlive = request.keep_alive();
        m_head = request.method() == http::verb::head;
        HttpHeaders headers;
        for (const auto &field : request)
            headers.append({bytesOf(field.name_string()), bytesOf(field.value())});
        m_exchange.emplace(bytesOf(request.method_string()), m_target, std::move(headers), QByteArray());
        // Who asks, and whether they may send a body at all, is known from the header: a body
        // nobody may send is never read.
        if (m_routes.admit) {
            if (std::optional<HttpReply> refusal = m_routes.admit(*m_exchange); refusal && !m_parser->is_done())
                return refuseBody(std::move(*refusal));
        }
        m_limit = m_routes.bodyLimit ? m_routes.bodyLimit(*m_exchange) : 1024 * 1024;
        if (const auto length = m_parser->content_length(); length && *length > std::uint64_t(m_limit))
            return refuseBody();
        m_parser->body_limit(std::uint64_t(m_limit));
        // A large body takes its room before it is read (a chunked one, all its route allows), and
        // keeps it until its request is served: many large bodies at once, or waiting in a lane,
        // are refused instead of filling the server's memory.
        const qint64 expected = m_parser->content_length() ? qint64(*m_parser->content_length()) : m_limit;
        if (!m_parser->is_done() && expected > m_limits.smallBodyBytes) {
            m_bodyRoom = m_bodies.lease();
            if (!m_bodyRoom->resize(expected)) {
                m_bodyRoom.reset();
                return refuseBody(m_routes.noRoomForBody ? m_routes.noRoomForBody(m_path)
                                                         : m_routes.tooLarge(m_path, m_limit));
            }
        }
        if (beast::iequals(request[http::field::expect], "100-continue") && !m_parser->is_done()) {
            static const QByteArray goOn("HTTP/1.1 100 Continue\r\n\r\n");
            m_stream.expires_after(m_limits.bodyTimeout);
            return asio::async_write(m_stream, asio::buffer(goOn.constData(), std::size_t(goOn.size())),
                                     [self = shared_from_this()](beast::error_code ec, std::size_t) {
                                         if (ec)
                                             return self->closeNow();
                                         self->readBody();
                                     });
        }
        readBody();
    }

    void readBody()
    {
        m_stream.expires_after(m_limits.bodyTimeout);
        http::async_read(m_stream, m_buffer, *m_parser,
                         [self = shared_from_this()](beast::error_code ec, std::size_t) { self->onBody(ec); });
    }

    void onBody(beast::error_code ec)
    {
        if (ec == http::error::body_limit)
            return refuseBody();
        if (ec)
            return closeNow();
        auto request = m_parser->release();
        m_parser.reset();
        std::string &body = request.body();
        HttpExchange exchange = std::move(*m_exchange);
        m_exchange.reset();
        exchange.body = QByteArray(body.data(), qsizetype(body.size()));
        body.clear();
        body.shrink_to_fit();
        // Callers without a session are told apart by what they send, so the lane waits for the body.
        m_lane = m_routes.callerKey ? m_routes.callerKey(exchange, m_peerAddress, m_connection) : CallerLanes::Key();
        // The route's own statement time-out bounds the wait from here.
        m_stream.expires_never();
        CallerLanes::Job serve = [self = shared_from_this(), exchange = std::move(exchange),
                                  room = std::exchange(m_bodyRoom, nullptr)]() mutable {
            HttpReply reply;
            try {
                reply = self->m_routes.dispatch(exchange);
            } catch (const std::exception &) {
                reply = HttpReply::json(500, {{QStringLiteral("message"), QStringLiteral("Internal error")}});
            }
            exchange.body = QByteArray();
            room.reset();
            QByteArray head = reply.head(self->m_keepAlive);
            QByteArray body = self->m_head ? QByteArray() : std::move(reply.body);
            // Nothing else touches the connection while its request is served, so the answer goes
            // out from here, as far as the socket takes it now: a hop back to the network thread
            // first would only delay it. What is left, and the wait for the next request, go there.
            // The lane is left first: once the rest goes to the network thread, the connection may
            // read its next request there.
            self->leaveLane();
            const std::size_t written = self->writeNow(head, body);
            asio::post(self->m_stream.get_executor(), [self, head = std::move(head), body = std::move(body),
                                                       hold = std::move(reply.hold), written]() mutable {
                self->send(std::move(head), std::move(body), std::move(hold), written);
            });
        };
        if (!m_lane.isEmpty()) {
            switch (m_lanes.admit(m_lane, serve)) {
            case CallerLanes::Admission::Run:
                break;
            case CallerLanes::Admission::Waiting:
                return;
            case CallerLanes::Admission::Refused:
                m_lane = {};
                return send(m_routes.tooManyWaiting(m_path));
            }
        }
        // Served here when a network thread is to spare: the hand-over to a worker costs a thread
        // wake-up, which is most of what a small read costs beyond the database. Otherwise a worker
        // takes it, so a slow route never holds the last network thread.
        if (m_inPlace.fetch_sub(1) > 0) {
            serve();
            ++m_inPlace;
        } else {
            ++m_inPlace;
            asio::post(m_workers, std::move(serve));
        }
    }

    // The caller's next waiting request, if any, goes to a worker: it has waited long enough.
    void leaveLane()
    {
        if (m_lane.isEmpty())
            return;
        const CallerLanes::Key lane = std::exchange(m_lane, CallerLanes::Key());
        if (CallerLanes::Job next = m_lanes.finished(lane))
            asio::post(m_workers, std::move(next));
    }

    // Writes what the socket takes without waiting; returns how much that was.
    std::size_t writeNow(const QByteArray &head, const QByteArray &body)
    {
        auto &socket = m_stream.socket();
        beast::error_code ec;
        socket.non_blocking(true, ec);
        if (ec)
            return 0;
        const std::size_t written = socket.write_some(buffersFrom(head, body, 0), ec);
        return ec ? 0 : written;
    }

    // Head and body from `skip` bytes on, for one gathering write.
    static std::array<asio::const_buffer, 2> buffersFrom(const QByteArray &head, const QByteArray &body,
                                                         std::size_t skip)
    {
        const std::size_t headSize = std::size_t(head.size());
        const std::size_t headSkip = std::min(skip, headSize);
        const std::size_t bodySkip = skip - headSkip;
        return {asio::const_buffer(head.constData() + headSkip, headSize - headSkip),
                asio::const_buffer(body.constData() + bodySkip, std::size_t(body.size()) - bodySkip)};
    }

    void refuseBody(std::optional<HttpReply> refusal = std::nullopt)
    {
        m_keepAlive = false;
        m_draining = true;
        send(refusal ? std::move(*refusal) : m_routes.tooLarge(m_path, m_limit));
    }

    void send(HttpReply reply)
    {
        QByteArray head = reply.head(m_keepAlive);
        send(std::move(head), m_head ? QByteArray() : std::move(reply.body), std::move(reply.hold));
    }

    // Sends the answer, of which the first `alreadyWritten` bytes went out already.
    void send(QByteArray head, QByteArray body, std::shared_ptr<void> hold, std::size_t alreadyWritten = 0)
    {
        m_outHead = std::move(head);
        m_outBody = std::move(body);
        m_hold = std::move(hold);
        if (alreadyWritten == std::size_t(m_outHead.size() + m_outBody.size()))
            return sent({});
        m_stream.expires_after(m_limits.bodyTimeout);
        asio::async_write(m_stream, buffersFrom(m_outHead, m_outBody, alreadyWritten),
                          [self = shared_from_this()](beast::error_code ec, std::size_t) { self->sent(ec); });
    }

    void sent(beast::error_code ec)
    {
        // The body first: letting go of its share of the budget may hand its pages back.
        m_outHead.clear();
        m_outBody.clear();
        m_hold.reset();
        if (ec)
            return closeNow();
        if (!m_keepAlive)
            return finish();
        awaitRequest();
    }

    void finish()
    {
        beast::error_code ignored;
        m_stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
        if (!m_draining)
            return closeNow();
        m_stream.expires_after(drainTime);
        drain();
    }

    void drain()
    {
        m_buffer.clear();
        m_stream.async_read_some(m_buffer.prepare(64 * 1024),
                                 [self = shared_from_this()](beast::error_code ec, std::size_t) {
                                     if (ec)
                                         return self->closeNow();
                                     self->drain();
                                 });
    }

    void closeNow()
    {
        beast::error_code ignored;
        m_stream.socket().close(ignored);
    }

    void upgrade()
    {
        m_stream.expires_never();
        auto request = m_parser->release();
        auto peer = std::make_shared<BeastPeer>(std::move(m_stream), m_target, m_limits.webSocketMessageBytes);
        peer->accept(request, m_routes.webSocket);
    }

    HttpServer::Routes &m_routes;
    const HttpServer::Limits &m_limits;
    asio::thread_pool &m_workers;
    std::atomic<int> &m_inPlace;
    CallerLanes &m_lanes;
    AnswerBudget &m_bodies;
    std::shared_ptr<AnswerBudget::Lease> m_bodyRoom;
    beast::tcp_stream m_stream;
    QByteArray m_peerAddress;
    const quint64 m_connection = nextConnectionNumber();
    // The request being read, without its body until that has come.
    std::optional<HttpExchange> m_exchange;
    CallerLanes::Key m_lane;
    beast::flat_buffer m_buffer;
    std::optional<http::request_parser<http::string_body>> m_parser;
    QByteArray m_target;
    QString m_path;
    QByteArray m_outHead;
    QByteArray m_outBody;
    std::shared_ptr<void> m_hold;
    qint64 m_limit = 0;
    bool m_keepAlive = true;
    bool m_head = false;
    bool m_draining = false;
};

} // namespace

void HttpServer::Impl::accept()
{
    acceptor.async_accept(asio::make_strand(io), [this](beast::error_code ec, tcp::socket socket) {
        if (stopped)
            return;
        if (!ec)
            std::make_shared<Session>(routes, limits, workers, inPlace, lanes, bodies, std::move(socket))->start();
        accept();
    });
}

HttpServer::HttpServer(Routes routes, Limits limits)
    : d(std::make_shared<Impl>(std::move(routes), limits))
{ }

HttpServer::~HttpServer()
{
    stop();
}

quint16 HttpServer::listen(quint16 port)
{
    const tcp::endpoint endpoint(asio::ip::make_address_v4("127.0.0.1"), port);
    beast::error_code ec;
    d->acceptor.open(endpoint.protocol(), ec);
    if (!ec)
        d->acceptor.set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec)
        d->acceptor.bind(endpoint, ec);
    if (!ec)
        d->acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (ec)
        throw std::system_error(ec);
    return d->acceptor.local_endpoint().port();
}

void HttpServer::start()
{
    d->accept();
    for (int i = 0; i < std::max(1, d->limits.networkThreads); ++i)
        d->threads.emplace_back([impl = d.get()] { impl->io.run(); });
}

void HttpServer::stop()
{
    if (d->stopped)
        return;
    d->stopped = true;
    asio::post(d->io, [impl = d.get()] {
        beast::error_code ignored;
        impl->acceptor.close(ignored);
    });
    d->workers.join();
    d->io.stop();
    for (auto &thread : d->threads)
        thread.join();
    d->threads.clear();
}

} // namespace LocalBackend
