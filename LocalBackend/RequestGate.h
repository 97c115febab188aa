#pragma once

#include "LocalBackend/HttpExchange.h"
#include "LocalBackend/HttpServer.h"

#include <optional>

namespace LocalBackend {

class ConnectionPool;
class Jwt;
struct Config;

// What the server decides from a request's header alone, before any of its body is read: how
// large a body the route takes, whether the caller may send one at all, and whose lane of
// requests in flight it joins.
class RequestGate
{
public:
    // Room for the multipart framing around an upload's file.
    static constexpr qint64 formFramingBytes = 64 * 1024;

    RequestGate(const Config &config, ConnectionPool &pool, const Jwt &jwt, QString publishableKey);

    qint64 bodyLimit(const HttpExchange &head) const;
    // A refusal to send instead of reading the body: a missing or wrong key, or, on the web API,
    // no live session.
    std::optional<HttpReply> admit(const HttpExchange &head) const;
    // A signed-in caller's requests share their session's lane, and all of a user's sessions count
    // as one caller. Anyone else is told apart by what
    // they send: a sign-in by the account it names, a refresh or code exchange by its token, the
    // rest by their connection. Requests that cost nothing (the health probe) join none.
    CallerLanes::Key callerKey(const HttpExchange &request, const QByteArray &peerAddress, quint64 connection) const;

    // Hands the network side what it asks of a header: admit, body limit, lane and the refusals.
    void guard(HttpServer::Routes &routes) const;

    static HttpReply invalidKey(const QString &path);
    static HttpReply tooLarge(const QString &path, qint64 limit);
    static HttpReply tooManyWaiting(const QString &path);
    static HttpReply noRoomForBody(const QString &path);

private:
    const Config &m_config;
    ConnectionPool &m_pool;
    const Jwt &m_jwt;
    QString m_publishableKey;
};

} // namespace LocalBackend
