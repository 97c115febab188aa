/*
 * Builds the address of the confirmation landing page and answers requests for it. location() puts
 * an invitation path into the "next" query item, and answer() reads that item back to choose
 * between a link and plain advice. Both put the path through the same check.
 */
#include "LocalBackend/ConfirmedPage.h"

#include "LocalBackend/PageMarkup.h"

#include <QRegularExpression>
#include <QUrl>

namespace LocalBackend::ConfirmedPage {

namespace {

const QString confirmedPath = QStringLiteral("/confirmed");

// Only an invitation page of this site is somewhere to lead on to: never another host.
bool isInvitationPath(const QString &path)
{
    // \z matches only at the very end, where "$" would also accept a trailing line break.
    static const QRegularExpression invitation(QStringLiteral("\\A/invite/[A-Za-z0-9_-]{1,200}\\z"));
    return invitation.match(path).hasMatch();
}

} // namespace

bool serves(const QString &path)
{
    return path == confirmedPath;
}

QString location(const QString &siteUrl, const QString &returnTo)
{
    QString next;
    if (returnTo.startsWith(siteUrl + u'/'))
        next = returnTo.mid(siteUrl.size());
    if (!isInvitationPath(next))
        return siteUrl + confirmedPath;
    return siteUrl + confirmedPath + QStringLiteral("?next=") + QString::fromLatin1(QUrl::toPercentEncoding(next));
}

HttpReply answer(const HttpExchange &exchange)
{
    using namespace PageMarkup;
    const QString next = exchange.queryValue(QStringLiteral("next"));
    const QString title = QStringLiteral("Your address is confirmed");
    QString body = heading(title);
    // The query can be typed by hand, so location()'s check does not cover it.
    if (isInvitationPath(next)) {
        // The path passed the check above: letters, digits, "-" and "_" after "/invite/".
        body += paragraph(QStringLiteral("Next, sign in on the invitation page with this address and accept the "
                                         "invitation."))
            + QStringLiteral("<p><a href=\"") + next + QStringLiteral("\">Open the invitation</a></p>");
    } else {
        body += paragraph(QStringLiteral("Next, go back to Olvar Planner and log in with this address and your "
                                         "password. You can close this page."));
    }
    return HttpReply::html(200, page(title, body));
}

} // namespace LocalBackend::ConfirmedPage
