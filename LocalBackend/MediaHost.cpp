/*
 * Serves stored media files over TLS on loopback from one background thread. The accept loop gives
 * each connection its own session, which does the handshake and then alternates between reading a
 * request and writing its answer until either side ends it. Handlers hold shared ownership of the
 * session or host state they use. The order is construct, listen, start, then stop, and the media
 * folder must outlive the host.
 */
#include "LocalBackend/MediaHost.h"

#include "LocalBackend/MediaCertificate.h"
#include "LocalBackend/MediaFolder.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

#include <stdexcept>
#include <thread>

namespace LocalBackend {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;

namespace {

// Renewed for the handshake, each read and each write, so an idle kept-alive connection also ends
// after 30 seconds.
constexpr std::chrono::seconds peerTimeout{30};
const QString servedPrefix = QStringLiteral("/planner/");

// One connection, with one operation pending at a time. Each handler holds a shared pointer to the
// session, so it must be owned by one before run() is called, and it dies when no handler is left.
class MediaSession : public std::enable_shared_from_this<MediaSession>
{
public:
    MediaSession(tcp::socket socket, ssl::context &tls, const MediaFolder &media)
        : m_stream(std::move(socket), tls)
        , m_media(media)
    { }

    void run()
    {
        beast::get_lowest_layer(m_stream).expires_after(peerTimeout);
        // After a failed handshake nothing further is queued, so the session is released and its
        // socket closes with it.
        m_stream.async_handshake(ssl::stream_base::server, [self = shared_from_this()](beast::error_code ec) {
            if (!ec)
                self->read();
        });
    }

private:
    void read()
    {
        m_request = {};
        // A parser handles a single message, so each request gets a new one. The buffer stays, as
        // it may already hold the start of the next request.
        m_parser.emplace();
        m_parser->header_limit(8 * 1024);
        // A request that announces a body fails to parse and the connection is closed.
        m_parser->body_limit(0);
        beast::get_lowest_layer(m_stream).expires_after(peerTimeout);
        http::async_read(m_stream, m_buffer, *m_parser, [self = shared_from_this()](beast::error_code ec, std::size_t) {
            if (ec)
                return self->close();
            self->m_request = self->m_parser->release();
            self->answer();
        });
    }

    void answer()
    {
        auto response = std::make_shared<http::response<http::string_body>>();
        response->version(m_request.version());
        response->keep_alive(m_request.keep_alive());
        response->set(http::field::server, "olvar-local-media");
        response->set("X-Content-Type-Options", "nosniff");
        const bool head = m_request.method() == http::verb::head;
        if (m_request.method() != http::verb::get && !head) {
            response->result(http::status::method_not_allowed);
            response->set(http::field::allow, "GET, HEAD");
        } else {
            const beast::string_view target = m_request.target();
            // The query is cut off before the lookup: "/planner/abc.png?x=1" asks the folder for
            // "abc.png".
            const QString path = QString::fromUtf8(target.data(), qsizetype(target.size())).section(u'?', 0, 0);
            HttpReply reply = path.startsWith(servedPrefix)
                ? m_media.serve(path.mid(servedPrefix.size()))
                : HttpReply::json(404, {{QStringLiteral("error"), QStringLiteral("Not found")}});
            response->result(unsigned(reply.status));
            for (const auto &[name, value] : reply.headers)
                response->set(beast::string_view(name.constData(), std::size_t(name.size())),
                              beast::string_view(value.constData(), std::size_t(value.size())));
            // Each upload gets a new random name, so a cached copy can stay for a year (365 ×
            // 86400 seconds). Error replies get no such header, as a missing file must not be
            // remembered.
            if (reply.status == 200)
                response->set(http::field::cache_control, "private, max-age=31536000, immutable");
            response->body().assign(reply.body.constData(), std::size_t(reply.body.size()));
        }
        // Sets Content-Length from the body, so it must run before the body is cleared: HEAD on a
        // 5000-byte file then still reports 5000.
        response->prepare_payload();
        if (head)
            response->body().clear();
        beast::get_lowest_layer(m_stream).expires_after(peerTimeout);
        // The write only refers to the response, so the handler keeps it alive until the last byte
        // is sent.
        http::async_write(m_stream, *response,
                          [self = shared_from_this(), response](beast::error_code ec, std::size_t) {
                              if (ec || !response->keep_alive())
                                  return self->close();
                              self->read();
                          });
    }

    void close()
    {
        // Limits the wait for the peer's half of the TLS goodbye; the socket is closed whatever
        // comes of it.
        beast::get_lowest_layer(m_stream).expires_after(std::chrono::seconds(5));
        m_stream.async_shutdown([self = shared_from_this()](beast::error_code) {
            beast::error_code ignored;
            beast::get_lowest_layer(self->m_stream).socket().close(ignored);
        });
    }

    beast::ssl_stream<beast::tcp_stream> m_stream;
    const MediaFolder &m_media;
    beast::flat_buffer m_buffer;
    std::optional<http::request_parser<http::empty_body>> m_parser;
    http::request<http::empty_body> m_request;
};

} // namespace

// Shared by the host, its thread and the pending accept. The io context is declared before the
// acceptor, which is built on it.
struct MediaHost::Impl : std::enable_shared_from_this<MediaHost::Impl>
{
    Impl(const MediaFolder &media)
        : media(media)
        , tls(ssl::context::tls_server)
        , acceptor(io)
    { }

    void accept()
    {
        acceptor.async_accept(asio::make_strand(io),
                              [self = shared_from_this()](beast::error_code ec, tcp::socket socket) {
                                  // A closed acceptor ends the loop. Any other error concerns one
                                  // connection attempt, so the next accept is still queued.
                                  if (ec == asio::error::operation_aborted || !self->acceptor.is_open())
                                      return;
                                  if (!ec)
                                      std::make_shared<MediaSession>(std::move(socket), self->tls, self->media)->run();
                                  self->accept();
                              });
    }

    const MediaFolder &media;
    asio::io_context io;
    ssl::context tls;
    tcp::acceptor acceptor;
    std::thread thread;
};

MediaHost::MediaHost(const MediaFolder &media, const MediaCertificate &certificate)
    : d(std::make_shared<Impl>(media))
{
    // Leaves TLS 1.2 and later.
    d->tls.set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 | ssl::context::no_sslv3
                       | ssl::context::no_tlsv1 | ssl::context::no_tlsv1_1);
    beast::error_code ec;
    d->tls.use_certificate_chain_file(certificate.certificateFile.toStdString(), ec);
    if (!ec)
        d->tls.use_private_key_file(certificate.keyFile.toStdString(), ssl::context::pem, ec);
    if (ec)
        throw std::runtime_error("media host: cannot read its certificate (" + ec.message() + ")");
}

MediaHost::~MediaHost()
{
    stop();
}

quint16 MediaHost::listen(quint16 port)
{
    const tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), port);
    d->acceptor.open(endpoint.protocol());
    // Takes effect only between open and bind; it lets a restarted server take its port again
    // while old connections linger.
    d->acceptor.set_option(asio::socket_base::reuse_address(true));
    d->acceptor.bind(endpoint);
    d->acceptor.listen(asio::socket_base::max_listen_connections);
    return d->acceptor.local_endpoint().port();
}

void MediaHost::start()
{
    // The accept is queued before the thread starts, because run() returns at once when it has no
    // work.
    d->accept();
    d->thread = std::thread([impl = d] { impl->io.run(); });
}

void MediaHost::stop()
{
    // Nothing to do if never started or already stopped, so the destructor may follow an explicit
    // stop().
    if (!d->thread.joinable())
        return;
    asio::post(d->io, [impl = d] {
        beast::error_code ignored;
        impl->acceptor.close(ignored);
    });
    // Makes run() return without waiting for open transfers. The join then waits for a handler
    // still running, so stop() must not be called from the host's own thread.
    d->io.stop();
    d->thread.join();
}

} // namespace LocalBackend
