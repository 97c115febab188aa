/*
 * Turns the text of a link into a destination and holds it until a screen takes it. handle()
 * passes the text to parse(), and a result goes to setPending(), which signals a change to
 * observers. Parsing cuts off the query and fragment, splits host from path, and lets the host
 * choose the section and the first path segment the action within it.
 */
#include "OlvarApp/Services/DeepLinkRouter.h"

#include <QRegularExpression>
#include <QStringList>

using Kind = DeepLinkRouter::Destination::Kind;

DeepLinkRouter::DeepLinkRouter(QObject *parent)
    : QObject(parent)
{ }

void DeepLinkRouter::setPending(std::optional<Destination> destination)
{
    if (m_pending == destination)
        return;
    m_pending = std::move(destination);
    emit pendingChanged();
}

void DeepLinkRouter::handle(const QString &urlText)
{
    // A link of another scheme leaves a destination that is still waiting untouched.
    if (std::optional<Destination> destination = parse(urlText))
        setPending(std::move(destination));
}

std::optional<DeepLinkRouter::Destination> DeepLinkRouter::parse(const QString &urlText)
{
    const qsizetype colon = urlText.indexOf(QLatin1Char(':'));
    if (colon <= 0 || urlText.left(colon) != scheme())
        return std::nullopt;
    QString rest = urlText.mid(colon + 1);
    const qsizetype end = rest.indexOf(QRegularExpression(QStringLiteral("[?#]")));
    if (end >= 0)
        rest.truncate(end);

    QString host;
    QString path = rest;
    if (rest.startsWith(QLatin1String("//"))) {
        const QString authority = rest.mid(2).section(QLatin1Char('/'), 0, 0);
        path = rest.mid(2 + authority.size());
        // The host is what follows any user information and precedes any port.
        host = authority.section(QLatin1Char('@'), -1);
        // A bracketed IPv6 address contains colons itself, so it is not cut at the first one.
        if (!host.startsWith(QLatin1Char('[')))
            host = host.section(QLatin1Char(':'), 0, 0);
        host = host.toLower();
    }
    QStringList segments;
    const QStringList raw = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // Decoding follows the split, so an id written "a%2Fb" stays one segment and becomes "a/b".
    for (const QString &segment : raw)
        segments.append(QUrl::fromPercentEncoding(segment.toUtf8()));
    const QString action = segments.isEmpty() ? QString() : segments.first().toLower();
    // The segment after the action names the card or the idea; a link without one opens the section.
    const bool names = segments.size() > 1;
    const QString id = segments.value(1);

    if (host == QLatin1String("tasks"))
        return Destination::of(action == QLatin1String("new") ? Kind::TasksNew : Kind::Tasks);
    if (host == QLatin1String("boards")) {
        if (action == QLatin1String("new"))
            return Destination::of(Kind::BoardsNew);
        if (action == QLatin1String("card-first"))
            return Destination::of(Kind::BoardsOpenFirstCard);
        // "boards/card" without an id falls through to the board section.
        if (action == QLatin1String("card") && names)
            return Destination::card(id);
        return Destination::of(Kind::Boards);
    }
    if (host == QLatin1String("saved")) {
        if (action == QLatin1String("new"))
            return Destination::of(Kind::SavedNew);
        if (action == QLatin1String("idea") && names)
            return Destination::idea(id);
        return Destination::of(Kind::Saved);
    }
    return Destination::of(Kind::Home);
}
