#pragma once

#include "LocalBackend/HttpExchange.h"
#include "LocalBackend/InvitationPage.h"
#include "LocalBackend/PageSession.h"

#include <memory>
#include <optional>

namespace LocalBackend {

class ConnectionPool;
class Jwt;
class WorkspacesPage;

struct WebPageSettings
{
    QString siteUrl; // where links to the pages lead
    QString issuer; // of the page sessions' tokens
    qint64 sessionSeconds = 3600;
    InvitationPage::SignUp signUp; // absent where sign-up belongs to another service
    PageSession::Checks checks; // the sign-in's failure counts and human check, shared with the app's
};

// The product web site's pages that the app and its invitations send people to: /workspaces and
// /invite/<token>. Plain server-rendered forms, each request in one transaction.
class WebPages
{
public:
    WebPages(ConnectionPool &pool, const Jwt &jwt, WebPageSettings settings);
    ~WebPages();

    // Nothing when the path is none of the pages'.
    std::optional<HttpReply> handle(const HttpExchange &exchange);

private:
    ConnectionPool &m_pool;
    std::unique_ptr<PageSession> m_session;
    std::unique_ptr<WorkspacesPage> m_workspaces;
    std::unique_ptr<InvitationPage> m_invitation;
};

} // namespace LocalBackend
