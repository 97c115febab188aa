#pragma once

#include "LocalBackend/HttpExchange.h"

#include <optional>

namespace LocalBackend {

class ConnectionPool;
class Jwt;

// Script review in the web API: posting a comment on a card ("…/cards/{card}/comments") and
// turning the card's share link on or off ("…/cards/{card}/share"). Each runs as the caller, so
// the row rules decide who may comment and who may share; the server names the author.
class CommentRoutes
{
public:
    CommentRoutes(ConnectionPool &pool, const Jwt &jwt);
    // None for a path that is not one of these routes.
    std::optional<HttpReply> handle(const HttpExchange &exchange);

private:
    ConnectionPool &m_pool;
    const Jwt &m_jwt;
};

} // namespace LocalBackend
