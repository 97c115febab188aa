/*
 * Turns the configuration into server limits, builds the HTTP server with them and binds it,
 * handing back server and address together.
 */
#include "LocalBackend/LoopbackListener.h"

#include <stdexcept>
#include <system_error>

namespace LocalBackend {

LoopbackListener listenOnLoopback(HttpServer::Routes routes, const Config &config)
{
    HttpServer::Limits limits;
    limits.workers = config.workers;
    limits.requestsPerCaller = config.requestsPerCaller;
    limits.reservedWorkers = config.workersKeptFree();
    limits.bodyMemoryBytes = config.bodyMemoryBytes;
    LoopbackListener listener;
    listener.http = std::make_unique<HttpServer>(std::move(routes), limits);
    try {
        // The address carries the port listen() returns, so it names the one in use.
        listener.url = QStringLiteral("http://127.0.0.1:%1").arg(listener.http->listen(config.port));
    } catch (const std::system_error &error) {
        // Only system errors are reworded; the half-built listener frees its server as the
        // exception leaves.
        throw std::runtime_error(QStringLiteral("cannot listen on 127.0.0.1:%1 (%2); choose another port with --port")
                                     .arg(config.port)
                                     .arg(QString::fromStdString(error.code().message()))
                                     .toStdString());
    }
    return listener;
}

} // namespace LocalBackend
