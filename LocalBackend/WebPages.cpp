/*
 * Serves the workspace and invitation pages, each visit in one database transaction. The path
 * picks the page, the session turns the request into a visit, the page builds the reply, and the
 * session finishes it before it goes out. The reply's status decides whether the page's writes are
 * committed.
 */
#include "LocalBackend/WebPages.h"

#include "LocalBackend/ConnectionPool.h"
#include "LocalBackend/PageMarkup.h"
#include "LocalBackend/PageSession.h"
#include "LocalBackend/PgConnection.h"
#include "LocalBackend/WorkspacesPage.h"

namespace LocalBackend {

// Both pages are given the session by dereferencing m_session, so it must be initialised before
// them.
WebPages::WebPages(ConnectionPool &pool, const Jwt &jwt, WebPageSettings settings)
    : m_pool(pool)
    , m_session(std::make_unique<PageSession>(jwt, settings.sessionSeconds, settings.issuer,
                                              settings.siteUrl.startsWith(QLatin1String("https://")), settings.checks))
    , m_workspaces(std::make_unique<WorkspacesPage>(*m_session))
    , m_invitation(std::make_unique<InvitationPage>(*m_session, settings.siteUrl, std::move(settings.signUp)))
{ }

// Defaulted here, where the page types are complete, as unique_ptr needs to delete them.
WebPages::~WebPages() = default;

std::optional<HttpReply> WebPages::handle(const HttpExchange &exchange)
{
    const bool workspaces = WorkspacesPage::serves(exchange.path);
    if (!workspaces && !InvitationPage::serves(exchange.path))
        return std::nullopt;
    if (exchange.method != "GET" && exchange.method != "HEAD" && exchange.method != "POST") {
        HttpReply refused = HttpReply::html(405, PageMarkup::page(QStringLiteral("Method not allowed"),
                                                                  PageMarkup::heading(QStringLiteral("Method not allowed"))));
        refused.headers.append({QByteArrayLiteral("Allow"), QByteArrayLiteral("GET, HEAD, POST")});
        return refused;
    }
    const PageVisit visit = m_session->visit(exchange);
    // Declared outside the try so that a database error can replace the reply and finish() still
    // runs, by then with the transaction and connection out of scope.
    HttpReply reply;
    try {
        auto conn = m_pool.acquire();
        PgTransaction transaction(*conn);
        reply = workspaces ? m_workspaces->handle(exchange, visit, *conn) : m_invitation->handle(exchange, visit, *conn);
        // A 303 commits, a 409 does not. A PgError raised by the commit itself also ends in the
        // 500 page.
        if (reply.status < 400)
            transaction.commit();
    } catch (const PgError &error) {
        qWarning("pages: database error %s", qPrintable(error.sqlState));
        const QString title = QStringLiteral("Something went wrong");
        reply = HttpReply::html(500, PageMarkup::page(title, PageMarkup::heading(title)
                                                                 + PageMarkup::paragraph(QStringLiteral(
                                                                     "The server couldn't finish this. Try again."))));
    }
    m_session->finish(reply, visit);
    return reply;
}

} // namespace LocalBackend
