#pragma once

#include <QDateTime>
#include <QString>
#include <QUrl>

#include <optional>

// The pure rules of a card's post text and reference links.
namespace CardPostRules {

// "#" followed by one or more characters that are neither white space nor "#", counted left to
// right without overlap.
qsizetype hashtagCount(const QString &hashtags);
// Caption and hashtags as they go out: each trimmed, the blank ones left out, one blank line
// between the two. Empty when both are blank.
QString copyPostText(const QString &caption, const QString &hashtags);

// A typed address as stored: trimmed; "https://" in front unless it starts with a scheme. A host
// followed by a port ("localhost:3000", "example.com:8080/x") is a host, not a scheme.
QString normalizedLinkURL(const QString &typed);
// Whether a normalised address is a link at all, so worth keeping: it parses as an address with a
// scheme, and a web address names a host. Words with spaces between them are no link.
bool isLink(const QString &normalized);
// The address a stored link opens, or nothing: only http and https with a host ever open.
std::optional<QUrl> openableLinkURL(const QString &stored);
// ISO 8601 in UTC with milliseconds, as links record when they were added.
QString addedAtText(const QDateTime &moment);

} // namespace CardPostRules
