/*
 * Holds the rules of script review as functions that keep no state of their own: a flat list of
 * comments becomes threads, a typed body is tidied and measured, and backend errors become
 * sentences for the user. Times are shown relative to a `now` that the caller passes in; the local
 * time zone matters only for those a week old or more.
 */
#include "OlvarCore/Script/ScriptCommentRules.h"

#include "OlvarCore/Rules/DateKey.h"
#include "OlvarCore/Text/UnicodeText.h"

#include <QHash>
#include <QTimeZone>

#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

namespace ScriptCommentRules {

const QList<AccessLevel> &offeredAccess()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const QList<AccessLevel> levels{
        {QStringLiteral("view"), QStringLiteral("Viewer"), QStringLiteral("Can read the script")},
        {QStringLiteral("comment"), QStringLiteral("Commenter"), QStringLiteral("Can read and comment on any passage")},
        {QStringLiteral("edit"), QStringLiteral("Editor"),
         QStringLiteral("Can edit the script after signing in with a Olvar account")},
    };
    return levels;
}

QString accessLabel(const QString &access)
{
    if (access == QLatin1StringView("comment"))
        return QStringLiteral("Commenter");
    if (access == QLatin1StringView("edit"))
        return QStringLiteral("Editor");
    // An unknown value gets the label of the lowest level. The three labels repeat those in
    // offeredAccess and must be changed together with them.
    return QStringLiteral("Viewer");
}

QList<ScriptCommentThread> threads(const QList<ScriptComment> &comments)
{
    QList<ScriptComment> sorted = comments;
    std::stable_sort(sorted.begin(), sorted.end(), [](const ScriptComment &a, const ScriptComment &b) {
        // Timestamps are compared as text, so the order is by time only as far as they share one
        // format. The id settles ties and makes the result independent of the input order.
        if (const int c = UnicodeText::compareCodePoints(a.createdAt, b.createdAt))
            return c < 0;
        return UnicodeText::compareCodePoints(a.id, b.id) < 0;
    });

    QList<ScriptCommentThread> result;
    // Holds positions instead of pointers, because `result` may move its elements as it grows.
    QHash<QString, qsizetype> threadOfRoot;
    for (const ScriptComment &comment : std::as_const(sorted)) {
        if (!comment.parentId) {
            threadOfRoot.insert(comment.id, result.size());
            result.append(ScriptCommentThread{comment, {}});
        }
    }
    // A second pass, since a reply can sort before its parent, for instance when both have the
    // same timestamp and the reply's id is smaller.
    for (const ScriptComment &comment : std::as_const(sorted)) {
        if (!comment.parentId)
            continue;
        // Only roots were entered in the map, so a reply to a reply finds nothing here and is
        // dropped.
        const auto thread = threadOfRoot.constFind(*comment.parentId);
        if (thread != threadOfRoot.cend())
            result[*thread].replies.append(comment);
    }
    return result;
}

qint64 openCount(const QList<ScriptComment> &comments)
{
    return std::count_if(comments.cbegin(), comments.cend(),
                         [](const ScriptComment &c) { return !c.parentId && !c.resolved; });
}

std::optional<QString> tidyBody(const QString &body)
{
    QString text = body;
    // Done before trimming, so that blanks next to a removed NUL at either end are trimmed too.
    text.remove(QChar(u'\0'));
    text = UnicodeText::trimmed(text);
    // The length is taken after trimming and in graphemes, so an emoji made of several code points
    // counts once. A body of exactly bodyMax passes.
    if (text.isEmpty() || UnicodeText::graphemeCount(text) > bodyMax)
        return std::nullopt;
    return text;
}

namespace {

QString formatBritishDate(const QDateTime &time, const QTimeZone &zone, const char *pattern)
{
    UErrorCode status = U_ZERO_ERROR;
    icu::SimpleDateFormat formatter(icu::UnicodeString(pattern), icu::Locale("en", "GB"), status);
    if (U_FAILURE(status))
        return {};
    // The zone the user is in now, not the one ICU cached when the process started.
    const QByteArray zoneId = zone.id();
    // The formatter takes ownership of the new time zone, so it must not be deleted here.
    formatter.adoptTimeZone(icu::TimeZone::createTimeZone(
        icu::UnicodeString::fromUTF8(icu::StringPiece(zoneId.constData(), int32_t(zoneId.size())))));
    icu::UnicodeString out;
    formatter.format(UDate(time.toMSecsSinceEpoch()), out);
    // Both sides hold UTF-16, so the cast is enough. The length is passed because ICU's buffer
    // need not end in a NUL.
    return QString(reinterpret_cast<const QChar *>(out.getBuffer()), out.length());
}

} // namespace

QString relativeTime(const QString &timestamp, const QDateTime &now)
{
    const std::optional<QDateTime> time = DateKey::timestamp(timestamp);
    if (!time)
        return {};
    const double seconds = std::round(double(time->msecsTo(now)) / 1000.0);
    // Rounding comes first: 59.4 seconds is still "just now", but 59.5 becomes 60 and reads "1m
    // ago". A time later than `now` gives a negative number and also ends here.
    if (seconds <= 59)
        return QStringLiteral("just now");
    if (seconds < 3600)
        return QStringLiteral("%1m ago").arg(qint64(seconds) / 60);
    if (seconds < 86400)
        return QStringLiteral("%1h ago").arg(qint64(seconds) / 3600);
    // Units are cut, not rounded: 172,799 seconds, one short of two days, reads "1d ago".
    if (seconds < 604800)
        return QStringLiteral("%1d ago").arg(qint64(seconds) / 86400);
    const QTimeZone zone = DateKey::gregorianLocal().timeZone;
    // Years are compared in the user's zone: 23:30 UTC on 31 December already belongs to the next
    // year one hour further east.
    const bool sameYear = time->toTimeZone(zone).date().year() == now.toTimeZone(zone).date().year();
    return formatBritishDate(*time, zone, sameYear ? "d MMM" : "d MMM yy");
}

QString errorMessage(const std::optional<QString> &code, const std::optional<QString> &message)
{
    // The message is looked at before the code, so a limit named in the text wins over the more
    // general sentence for its code. The search is case-sensitive.
    const QString text = message.value_or(QString());
    if (text.contains(QLatin1StringView("too many replies")))
        return QStringLiteral("This thread has reached its reply limit.");
    if (text.contains(QLatin1StringView("too many comments")))
        return QStringLiteral("This script has reached its comment limit.");
    if (text.contains(QLatin1StringView("one level deep")) || text.contains(QLatin1StringView("another card")))
        return QStringLiteral("That comment no longer exists.");
    if (code == QLatin1StringView("23503"))
        return QStringLiteral("That comment no longer exists.");
    if (code == QLatin1StringView("42501"))
        return QStringLiteral("You can\u2019t do that on this card.");
    if (code == QLatin1StringView("23514"))
        return QStringLiteral("That comment could not be saved. Check its length and try again.");
    return QStringLiteral("Your comment could not be saved. Please try again.");
}

bool isMissingSchema(const std::optional<QString> &code)
{
    static constexpr std::array missingSchemaCodes{"42P01", "PGRST205", "42703", "PGRST204"};
    // An absent code becomes an empty string, which equals none of the entries.
    const QString value = code.value_or(QString());
    return std::any_of(missingSchemaCodes.cbegin(), missingSchemaCodes.cend(),
                       [&](const char *c) { return value == QLatin1StringView(c); });
}

QUrl shareURL(const QUrl &base, const QString &token)
{
    // Only the path of the copy changes. A base path of "/app" or "/app/" with token "abc" gives
    // "/app/s/abc", and an empty path gives "/s/abc".
    QUrl url = base;
    QString path = url.path();
    if (!path.endsWith(u'/'))
        path += u'/';
    // Decoded mode: a "?" or "#" in the token is escaped and stays part of the path.
    url.setPath(path + QStringLiteral("s/") + token, QUrl::DecodedMode);
    return url;
}

} // namespace ScriptCommentRules
