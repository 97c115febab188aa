#pragma once

#include "OlvarCore/Model/CoreEnums.h"
#include "OlvarCore/Model/LivePost.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>
#include <utility>

// Links of published posts on a card: which links are usable, which platform and post they name,
// which ones get daily numbers, and the texts shown around them.
namespace LivePostRules {

constexpr qint64 maxLinks = 10;
constexpr qint64 urlMax = 2048; // characters
// Platforms whose numbers the backend fetches.
const QList<ContentPlatform> &fetchedPlatforms();
// Shown beside fetched numbers.
const QUrl &youTubeTermsURL();

// The pasted text as a link to save (trimmed, in its own case), or nothing when it is not an
// http(s) link with a dotted host.
std::optional<QString> tidyURL(const QString &text);
ContentPlatform platform(const QString &host);
// The platform of a usable link, with the post's own id when the link names a single post.
std::optional<std::pair<ContentPlatform, std::optional<QString>>> parse(const QString &text);

bool isFetched(ContentPlatform platform, const std::optional<QString> &externalId);
bool isFetched(const LivePost &post);

QString platformName(ContentPlatform platform);
// The line under a saved link; nothing when there is nothing to say.
std::optional<QString> statusLine(const LivePost &post);
// The hint while a link is being added.
QString draftHint(ContentPlatform platform, const std::optional<QString> &externalId);

// 999, 1.3K, 12M, 1B; an en dash for no number.
QString compact(const std::optional<qint64> &number);
// "7 Mar" for 2024-03-07; a key that does not read comes back unchanged.
QString shortDay(const QString &dayKey);
// "just now", "5 min ago", "3 h ago", "yesterday", "4 days ago"; empty for a text that is not a
// timestamp.
QString timeAgo(const QString &timestamp, const QDateTime &now);
// The post's title, else the link's host and path.
QString label(const LivePost &post);

QString errorMessage(const std::optional<QString> &code, const std::optional<QString> &hint,
                     const std::optional<QString> &message);
// The backend has no live-post tables or procedures (an older backend).
bool isMissingSchema(const std::optional<QString> &code);

} // namespace LivePostRules
