#pragma once

#include "LocalBackend/HttpExchange.h"

#include <QString>

#include <optional>

namespace LocalBackend {

class ConnectionPool;
class Jwt;
class MailSink;

// The web API's team routes: the members and open invitations of the caller's workspace, role
// changes, removals, invitations (mailed to the mail sink) and their withdrawal. The workspace is the
// one the caller's profile names as active, else the caller's oldest. Statements run as the caller,
// so the database's rights hold beneath the checks made here, which give the refusals their words.
class TeamRoutes
{
public:
    // Invitation links lead to the site URL.
    TeamRoutes(ConnectionPool &pool, const Jwt &jwt, MailSink &mail, QString siteUrl);

    // Nothing when the path is not one of these routes.
    std::optional<HttpReply> handle(const HttpExchange &exchange);

private:
    ConnectionPool &m_pool;
    const Jwt &m_jwt;
    MailSink &m_mail;
    QString m_siteUrl;
};

} // namespace LocalBackend
