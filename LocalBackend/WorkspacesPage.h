#pragma once

#include "LocalBackend/HttpExchange.h"

#include <optional>

namespace LocalBackend {

class PageSession;
class PgConnection;
struct PageUser;
struct PageVisit;

// The page where people make and manage their workspaces: after signing in, the workspaces they
// belong to with their role, a form to create one (its creator owns it) and, for those they own, a
// form to rename it. Statements run as the signed-in person, so the database's rights hold too.
class WorkspacesPage
{
public:
    static constexpr int maxNameLength = 80;
    static constexpr int maxOwnedWorkspaces = 20;

    explicit WorkspacesPage(PageSession &session);

    static bool serves(const QString &path);
    HttpReply handle(const HttpExchange &exchange, const PageVisit &visit, PgConnection &conn);

private:
    HttpReply show(const PageVisit &visit, const std::optional<PageUser> &user, PgConnection &conn, int status = 200,
                   const QString &error = {});
    HttpReply create(const PageVisit &visit, const PageUser &user, const QString &name, PgConnection &conn);
    HttpReply rename(const PageVisit &visit, const PageUser &user, const QString &id, const QString &name,
                     PgConnection &conn);

    PageSession &m_session;
};

} // namespace LocalBackend
