/*
 * Turns a pasted link into a platform and a post id, and makes the short texts shown for such a
 * post. tidyURL is the gate: parse sends the text through it, picks the platform from the host,
 * then looks for the id in the path or query exactly as written. isFetched combines platform and
 * id into one answer, which statusLine and draftHint use to choose their wording. The other
 * functions format counts, days, ages and labels, or turn backend error codes into messages.
 * Nothing is kept between calls except constant tables and patterns built on first use.
 */
#include "OlvarCore/Rules/LivePostRules.h"

#include "OlvarCore/Rules/Calendar.h"
#include "OlvarCore/Rules/DateKey.h"
#include "OlvarCore/Text/CLocaleNumber.h"
#include "OlvarCore/Text/IcuDateFormat.h"
#include "OlvarCore/Text/IcuRegex.h"
#include "OlvarCore/Text/UnicodeText.h"
#include "OlvarCore/Text/WhiteSpace.h"

#include <cmath>

namespace LivePostRules {

namespace {

// A link that QUrl reads strictly and that has a host.
std::optional<QUrl> urlWithHost(const QString &text)
{
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    return url;
}

// Where the authority of a link ends: the first "/", "?" or "#" after "://" (or the end).
qsizetype authorityEnd(const QString &link, qsizetype start)
{
    qsizetype end = start;
    while (end < link.size() && link[end] != u'/' && link[end] != u'?' && link[end] != u'#')
        ++end;
    return end;
}

// The host as written in the link. QUrl would give it lower-cased and IDN-decoded, which is fine
// for matching but not for showing the link as the user pasted it.
QString hostAsWritten(const QString &link)
{
    const qsizetype schemeEnd = link.indexOf(QLatin1StringView("://"));
    if (schemeEnd < 0)
        return {};
    const qsizetype start = schemeEnd + 3;
    const qsizetype end = authorityEnd(link, start);
    QString authority = link.mid(start, end - start);
    const qsizetype at = authority.lastIndexOf(QLatin1Char('@'));
    if (at >= 0)
        authority.remove(0, at + 1);
    // A bracketed IPv6 host holds colons of its own, so it is cut after "]" before the search for
    // a port colon, which would otherwise split the address.
    if (authority.startsWith(QLatin1Char('['))) {
        const qsizetype close = authority.indexOf(QLatin1Char(']'));
        return close < 0 ? authority : authority.left(close + 1);
    }
    const qsizetype colon = authority.indexOf(QLatin1Char(':'));
    return colon < 0 ? authority : authority.left(colon);
}

// The path and the query of a link exactly as written. QUrl decodes the escapes of characters that
// need none ("%2D" becomes "-") even in its fully encoded form, and an id is matched against the
// escaped text, so "v=Ab3%2Dx9Zq0PQ" holds no id.
struct RawPathAndQuery
{
    QString path;
    QString query;
};

RawPathAndQuery rawPathAndQuery(const QString &link)
{
    const qsizetype schemeEnd = link.indexOf(QLatin1StringView("://"));
    if (schemeEnd < 0)
        return {};
    const qsizetype pathStart = authorityEnd(link, schemeEnd + 3);
    qsizetype fragment = link.indexOf(u'#', pathStart);
    if (fragment < 0)
        fragment = link.size();
    qsizetype question = link.indexOf(u'?', pathStart);
    // A "?" after the "#" belongs to the fragment, so it does not start a query. Moving it to the
    // fragment's start makes the path end there and leaves the query empty.
    if (question < 0 || question > fragment)
        question = fragment;
    RawPathAndQuery raw{link.mid(pathStart, question - pathStart), QString()};
    if (question < fragment)
        raw.query = link.mid(question + 1, fragment - question - 1);
    return raw;
}

// The added dot keeps the match on whole labels: "m.youtube.com" belongs to "youtube.com", but
// "notyoutube.com" does not.
bool hostMatches(const QString &host, const QString &domain)
{
    return host == domain || host.endsWith(QLatin1Char('.') + domain);
}

// Group 1 of the first match, so every pattern passed here needs a capturing group. No match gives
// nullopt.
std::optional<QString> firstCapture(const IcuRegex &regex, const QString &subject)
{
    if (const std::optional<IcuRegex::Match> match = regex.firstMatch(subject))
        return match->captured(subject, 1);
    return std::nullopt;
}

// Finds a candidate by the shape of the link, then accepts it only if it is a well-formed video
// id. Short links carry it as the first path segment, watch pages in the "v" parameter, and the
// rest after "/shorts/", "/live/", "/embed/" or "/v/". Channel and playlist pages therefore end
// with no id.
std::optional<QString> youTubeId(const QUrl &url, const QString &path, const QString &query)
{
    static const IcuRegex leadingWww(QStringLiteral("^www\\."));
    static const IcuRegex shortLinkId(QStringLiteral("^/([^/]+)"));
    static const IcuRegex watchPath(QStringLiteral("^/watch/?$"));
    // Anchoring at the start or after "&" stops a longer parameter name that ends in "v" from
    // matching. The value may be empty here; the check on videoId then refuses it.
    static const IcuRegex watchQueryId(QStringLiteral("(?:^|&)v=([^&]*)"));
    static const IcuRegex pathId(QStringLiteral("^/(?:shorts|live|embed|v)/([^/]+)"));
    static const IcuRegex videoId(QStringLiteral("^[A-Za-z0-9_-]{11}$"));
    const QString host = leadingWww.replaceAllLiteral(url.host().toLower(), QString());
    std::optional<QString> candidate;
    if (host == QLatin1StringView("youtu.be")) {
        candidate = firstCapture(shortLinkId, path);
    } else if (watchPath.search(path)) {
        candidate = firstCapture(watchQueryId, query);
    } else {
        candidate = firstCapture(pathId, path);
    }
    // The captures above take anything up to the next separator, so this is the one place where
    // length and alphabet are enforced: exactly 11 characters.
    if (candidate && videoId.search(*candidate))
        return candidate;
    return std::nullopt;
}

} // namespace

// isFetched depends on this list. The fetched branches of statusLine and draftHint name YouTube in
// their texts, so a platform added here needs wording there too.
const QList<ContentPlatform> &fetchedPlatforms()
{
    static const QList<ContentPlatform> platforms{ContentPlatform::Youtube};
    return platforms;
}

const QUrl &youTubeTermsURL()
{
    static const QUrl url(QStringLiteral("https://www.youtube.com/t/terms"));
    return url;
}

// Returns the trimmed link with its letter case untouched, or nullopt if it is refused. Length is
// counted in user-visible characters, and a link of exactly urlMax still passes.
std::optional<QString> tidyURL(const QString &text)
{
    const QString link = UnicodeText::trimmed(text);
    if (link.isEmpty() || UnicodeText::graphemeCount(link) > urlMax || WhiteSpace::containsWhiteSpace(link))
        return std::nullopt;
    const QString lower = UnicodeText::lowercased(link);
    if (!lower.startsWith(QLatin1StringView("http://")) && !lower.startsWith(QLatin1StringView("https://")))
        return std::nullopt;
    const std::optional<QUrl> url = urlWithHost(link);
    if (!url || !url->host().contains(QLatin1Char('.')))
        return std::nullopt;
    return link;
}

ContentPlatform platform(const QString &host)
{
    // A fully qualified host may end in a dot; dropping one lets "youtube.com." match like
    // "youtube.com".
    QString name = UnicodeText::lowercased(host);
    if (name.endsWith(QLatin1Char('.')))
        name.chop(1);
    static const QList<std::pair<ContentPlatform, QStringList>> domains{
        {ContentPlatform::Youtube, {"youtube.com", "youtu.be", "youtube-nocookie.com"}},
        {ContentPlatform::Instagram, {"instagram.com"}},
        {ContentPlatform::Tiktok, {"tiktok.com"}},
        {ContentPlatform::Twitter, {"twitter.com", "x.com"}},
        {ContentPlatform::Linkedin, {"linkedin.com"}},
        {ContentPlatform::Podcast,
         {"podcasters.spotify.com", "podcasts.apple.com", "podcasts.google.com", "anchor.fm", "buzzsprout.com",
          "podbean.com", "spreaker.com", "simplecast.com", "transistor.fm", "overcast.fm", "pocketcasts.com"}},
    };
    for (const auto &[candidate, list] : domains) {
        for (const QString &domain : list) {
            if (hostMatches(name, domain))
                return candidate;
        }
    }
    return ContentPlatform::Other;
}

// An outer nullopt means the text is not an acceptable link. An accepted link always gives a
// platform, and its id stays empty when the link is not a recognised single post or the platform
// has no id pattern.
std::optional<std::pair<ContentPlatform, std::optional<QString>>> parse(const QString &text)
{
    const std::optional<QString> link = tidyURL(text);
    if (!link)
        return std::nullopt;
    const std::optional<QUrl> url = urlWithHost(*link);
    if (!url)
        return std::nullopt;
    const ContentPlatform recognised = platform(url->host());
    auto [path, query] = rawPathAndQuery(*link);
    if (path.isEmpty())
        path = QStringLiteral("/");

    // Both patterns demand a slash or the end of the path after the id, so an overlong or
    // malformed id is refused instead of being cut to a valid-looking prefix. The Instagram one
    // allows one account name first, as in "/name/reel/AbCd1/".
    static const IcuRegex tiktokId(QStringLiteral("^/@[^/]+/(?:video|photo)/([0-9]{8,25})(?:/|$)"));
    static const IcuRegex instagramId(
        QStringLiteral("^/(?:[A-Za-z0-9._]+/)?(?:p|reels?|tv)/([A-Za-z0-9_-]{5,64})(?:/|$)"));
    std::optional<QString> id;
    switch (recognised) {
    case ContentPlatform::Tiktok:
        id = firstCapture(tiktokId, path);
        break;
    case ContentPlatform::Instagram:
        id = firstCapture(instagramId, path);
        break;
    case ContentPlatform::Youtube:
        id = youTubeId(*url, path, query);
        break;
    default:
        break;
    }
    return std::pair{recognised, id};
}

bool isFetched(ContentPlatform platform, const std::optional<QString> &externalId)
{
    return externalId.has_value() && fetchedPlatforms().contains(platform);
}

bool isFetched(const LivePost &post)
{
    return isFetched(post.platform, post.externalId);
}

QString platformName(ContentPlatform platform)
{
    switch (platform) {
    case ContentPlatform::Youtube:
        return QStringLiteral("YouTube");
    case ContentPlatform::Instagram:
        return QStringLiteral("Instagram");
    case ContentPlatform::Tiktok:
        return QStringLiteral("TikTok");
    case ContentPlatform::Podcast:
        return QStringLiteral("podcast");
    case ContentPlatform::Twitter:
        return QStringLiteral("X");
    case ContentPlatform::Linkedin:
        return QStringLiteral("LinkedIn");
    case ContentPlatform::Other:
        break;
    }
    return QStringLiteral("this site");
}

// The line under a post that explains missing numbers; nullopt means there is nothing to explain.
std::optional<QString> statusLine(const LivePost &post)
{
    if (isFetched(post)) {
        switch (post.fetchStatus) {
        case LivePostFetchStatus::Pending:
            return QStringLiteral("The first numbers arrive within a day.");
        case LivePostFetchStatus::Ok:
            return std::nullopt;
        case LivePostFetchStatus::Error:
            // A failed read stays silent once numbers have been fetched before; the message is for
            // posts that never had any.
            if (post.statsFetchedAt)
                return std::nullopt;
            return QStringLiteral(u"Couldn’t read the numbers yet. Olvar tries again later.");
        case LivePostFetchStatus::NotFound:
            return QStringLiteral("This video is private or was removed, so YouTube shows no numbers.");
        }
    }
    // Reached by posts that are not fetched. A YouTube post lands here because it has no video id.
    switch (post.platform) {
    case ContentPlatform::Instagram:
        return QStringLiteral(u"Instagram numbers aren’t available in Planner yet.");
    case ContentPlatform::Youtube:
        return QStringLiteral(u"This link isn’t a single video, so there are no numbers to read.");
    default:
        return QStringLiteral(u"Olvar can’t read numbers from %1 yet.").arg(platformName(post.platform));
    }
}

QString draftHint(ContentPlatform platform, const std::optional<QString> &externalId)
{
    if (isFetched(platform, externalId))
        return QStringLiteral("YouTube video: numbers arrive within a day, then update daily.");
    switch (platform) {
    case ContentPlatform::Other:
        return QStringLiteral(u"Saved on the card. Olvar doesn’t read numbers from this site.");
    case ContentPlatform::Instagram:
        return QStringLiteral(u"Saved on the card. Instagram numbers aren’t available in Planner yet.");
    case ContentPlatform::Youtube:
        return QStringLiteral(u"This YouTube link isn’t a single video, so there are no numbers to read.");
    default:
        return QStringLiteral(u"Saved on the card. Olvar doesn’t read %1 numbers yet.").arg(platformName(platform));
    }
}

QString compact(const std::optional<qint64> &number)
{
    if (!number)
        return QStringLiteral(u"–");
    const qint64 n = *number;
    // Negative values also take this branch and are printed in full.
    if (n <= 999)
        return QString::number(n);
    // The limits sit where rounding to one decimal would otherwise show 1000K or 1000M.
    double divisor = 1e9;
    QLatin1Char suffix('B');
    // 999,949 gives 999.9K, while 999,950 would round to 1000K and so moves on to the next unit as
    // 1M. The limit for millions works the same way.
    if (n <= 999949) {
        divisor = 1e3;
        suffix = QLatin1Char('K');
    } else if (n <= 999949999) {
        divisor = 1e6;
        suffix = QLatin1Char('M');
    }
    // Rounds to one decimal, halves away from zero: 1,250 becomes 1.3K. A whole result drops the
    // decimal, so 2,000 is "2K" and not "2.0K".
    const double rounded = std::round(double(n) / divisor * 10.0) / 10.0;
    const QString digits
        = rounded == std::trunc(rounded) ? QString::number(qint64(rounded)) : CLocaleNumber::fixed(rounded, 1);
    return digits + suffix;
}

// Reads and formats the day in UTC both times, so no zone offset can shift it to a neighbouring
// date. A key that cannot be read is shown unchanged.
QString shortDay(const QString &dayKey)
{
    const std::optional<QDateTime> day = DateKey::date(dayKey, Calendar::utc());
    if (!day)
        return dayKey;
    const QString text
        = IcuDateFormat::format(*day, QStringLiteral("d MMM"), QStringLiteral("en_GB"), QTimeZone::utc());
    return text.isEmpty() ? dayKey : text;
}

QString timeAgo(const QString &timestamp, const QDateTime &now)
{
    const std::optional<QDateTime> then = DateKey::timestamp(timestamp);
    if (!then)
        return {};
    const qint64 minutes = then->msecsTo(now) / 60000; // truncated toward zero
    // A timestamp ahead of now, for instance from a clock that differs, gives zero or negative
    // minutes and also reads "just now".
    if (minutes < 1)
        return QStringLiteral("just now");
    if (minutes < 60)
        return QStringLiteral("%1 min ago").arg(minutes);
    if (minutes < 1440)
        return QStringLiteral("%1 h ago").arg(minutes / 60);
    // Counts elapsed time, not calendar days: "yesterday" means 24 to 48 hours ago, and exactly 48
    // hours gives "2 days ago".
    if (minutes < 2880)
        return QStringLiteral("yesterday");
    return QStringLiteral("%1 days ago").arg(minutes / 1440);
}

QString label(const LivePost &post)
{
    if (post.title && !post.title->isEmpty())
        return *post.title;
    const std::optional<QUrl> url = urlWithHost(post.url);
    if (!url)
        return post.url;
    QString host = hostAsWritten(post.url);
    if (host.startsWith(QLatin1StringView("www.")))
        host.remove(0, 4);
    QString path = url->path(QUrl::FullyDecoded);
    if (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return host + path;
}

// The hint is checked before the code because it names the exact rule that was broken. The third
// argument is ignored, so unknown errors get the general message at the end. An absent hint or
// code equals none of the strings.
QString errorMessage(const std::optional<QString> &code, const std::optional<QString> &hint,
                     const std::optional<QString> &)
{
    if (hint == QLatin1StringView("planner_live_post_limit"))
        return QStringLiteral("A card can hold up to %1 live post links.").arg(maxLinks);
    if (hint == QLatin1StringView("planner_live_post_url"))
        return QStringLiteral("Paste the full link of the published post (starting with https://).");
    // PostgreSQL's code for a unique violation; 42501 below is its code for insufficient
    // privilege.
    if (code == QLatin1StringView("23505"))
        return QStringLiteral("This post is already on the card.");
    if (code == QLatin1StringView("42501"))
        return QStringLiteral("You can view this card but not change it.");
    return QStringLiteral(u"Couldn’t save the link. Try again.");
}

// Covers both layers that can report a missing object: PostgreSQL for an undefined table, and
// PostgREST for a table or function it cannot find in its schema cache.
bool isMissingSchema(const std::optional<QString> &code)
{
    return code == QLatin1StringView("42P01") || code == QLatin1StringView("PGRST205")
        || code == QLatin1StringView("PGRST202");
}

} // namespace LivePostRules
