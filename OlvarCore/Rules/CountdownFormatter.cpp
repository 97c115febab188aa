/*
 * Reduces the gap between two instants to one unit and a whole count, and derives the long text,
 * the short text and the redraw time from it, so all three switch at the same boundaries. The
 * current moment is always passed in by the caller; the clock is not read here. Share-of-window
 * progress works on the raw seconds instead.
 */
#include "OlvarCore/Rules/CountdownFormatter.h"

#include "OlvarCore/Text/IcuDateFormat.h"

#include <algorithm>
#include <cmath>

namespace CountdownFormatter {

namespace {

constexpr double minute = 60;
constexpr double hour = 3600;
constexpr double day = 86400;

double secondsLeft(const QDateTime &from, const QDateTime &to)
{
    return double(from.msecsTo(to)) / 1000.0;
}

QString counted(qint64 n, const char *noun)
{
    return QString::number(n) + QLatin1Char(' ') + QLatin1StringView(noun) + (n == 1 ? QString() : QStringLiteral("s"))
        + QStringLiteral(" left");
}

QDateTime plusSeconds(const QDateTime &instant, double seconds)
{
    // Rounded rather than truncated, so a tiny floating-point error cannot lose a millisecond.
    return instant.addMSecs(qint64(std::llround(seconds * 1000)));
}

} // namespace

Unit unit(const QDateTime &from, const QDateTime &to)
{
    // Each test relies on the ones before it. Everything strictly between one minute before and
    // one minute after the target is Now. Counts round down: 3594 seconds give 59 minutes, 3600
    // give 1 hour, and 90000 are 25 hours and so become 1 day.
    const double left = secondsLeft(from, to);
    if (left <= -minute)
        return Unit::past();
    if (left < minute)
        return Unit::now();
    if (const auto m = qint64(std::floor(left / minute)); m < 60)
        return Unit::minutes(m);
    if (const auto h = qint64(std::floor(left / hour)); h < 24)
        return Unit::hours(h);
    return Unit::days(qint64(std::floor(left / day)));
}

QString headline(const QDateTime &from, const QDateTime &until)
{
    const Unit u = unit(from, until);
    switch (u.kind) {
    case Unit::Kind::Minutes:
        return QString::number(u.count) + QStringLiteral(" min left");
    case Unit::Kind::Hours:
        return counted(u.count, "hour");
    case Unit::Kind::Days:
        return counted(u.count, "day");
    case Unit::Kind::Now:
        return QStringLiteral("Due now");
    case Unit::Kind::Past:
        break;
    }
    return QStringLiteral("Overdue");
}

QString compact(const QDateTime &from, const QDateTime &until)
{
    const Unit u = unit(from, until);
    switch (u.kind) {
    case Unit::Kind::Minutes:
        return QString::number(u.count) + QLatin1Char('m');
    case Unit::Kind::Hours:
        return QString::number(u.count) + QLatin1Char('h');
    case Unit::Kind::Days:
        return QString::number(u.count) + QLatin1Char('d');
    case Unit::Kind::Now:
        return QStringLiteral("now");
    case Unit::Kind::Past:
        break;
    }
    return QStringLiteral("late");
}

QString caption(const QDateTime &target, const QString &localeId, const QTimeZone &zone)
{
    const QString pattern = IcuDateFormat::patternFromTemplate(QStringLiteral("EEE d MMM, jm"), localeId);
    return IcuDateFormat::format(target, pattern, localeId, zone);
}

double progress(const QDateTime &from, const QDateTime &to, double window)
{
    const double left = secondsLeft(from, to);
    // Also keeps a zero window away from the division below. With a window of 86400 and 21600
    // seconds left the result is 0.75.
    if (window <= 0 || left <= 0)
        return 1;
    if (left >= window)
        return 0;
    return 1 - left / window;
}

QDateTime nextRefresh(const QDateTime &from, const QDateTime &to)
{
    double step = hour;
    switch (unit(from, to).kind) {
    case Unit::Kind::Minutes:
    case Unit::Kind::Now:
        step = minute;
        break;
    case Unit::Kind::Hours:
    case Unit::Kind::Past:
        step = hour;
        break;
    case Unit::Kind::Days:
        step = 6 * hour;
        break;
    }
    const QDateTime regular = plusSeconds(from, step);

    const double left = secondsLeft(from, to);
    // Finds the largest boundary still ahead and aims one second past it, so the unit has surely
    // changed by then. With 5400 seconds left, the hour boundary gives a redraw after 1801
    // seconds, when 3599 are left and the text reads in minutes. With 3630 left it would be 31
    // seconds, which is raised to 60. Once the target is reached no boundary is ahead and the
    // regular step applies.
    for (const double threshold : {day, hour, minute, 0.0}) {
        if (threshold < left) {
            const QDateTime crossing = plusSeconds(to, 1 - threshold);
            const QDateTime early = std::max(crossing, plusSeconds(from, minute));
            return std::min(early, regular);
        }
    }
    return regular;
}

} // namespace CountdownFormatter
