#pragma once

#include "LocalBackend/HttpExchange.h"

#include <optional>

namespace LocalBackend {

class ConnectionPool;
class Jwt;

// The web API's account routes: switching the caller's active workspace and deleting the
// caller's account. Both require a signed-in caller whose session still exists.
class AccountRoutes
{
public:
    AccountRoutes(ConnectionPool &pool, const Jwt &jwt);

    // Nothing when the path is not one of these routes.
    std::optional<HttpReply> handle(const HttpExchange &exchange);

private:
    ConnectionPool &m_pool;
    const Jwt &m_jwt;
};

} // namespace LocalBackend
