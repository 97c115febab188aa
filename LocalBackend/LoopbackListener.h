#pragma once

#include "LocalBackend/Config.h"
#include "LocalBackend/HttpServer.h"

#include <memory>

namespace LocalBackend {

struct LoopbackListener
{
    std::unique_ptr<HttpServer> http; // listening, not yet started
    QString url;
};

// The network side with the configured workers and per-caller limit, listening on 127.0.0.1 at
// the configured port. Throws std::runtime_error with a text fit for the log when the port is taken.
LoopbackListener listenOnLoopback(HttpServer::Routes routes, const Config &config);

} // namespace LocalBackend
