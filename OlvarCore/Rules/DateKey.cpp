/*
 * Translates between day keys, calendar days and UTC instants. A key is split into three integers,
 * carried into a real day by carriedDate, and placed in the calendar's zone by dayStart, which
 * relies on wallTime for midnights that are skipped or repeated. Moving by days happens on Julian
 * day numbers before the zone is involved, so clock changes cannot disturb the count. Timestamps
 * take a separate path that does not carry: readInternetDateTime accepts one exact shape, and
 * timestamp retries it after shortening a long fraction.
 */
#include "OlvarCore/Rules/DateKey.h"

#include <QChar>

#include <limits>

namespace DateKey {

namespace {

// Kept inside the years QDateTime can turn into milliseconds, so no arithmetic below overflows.
constexpr qint64 firstYear = -200'000'000;
constexpr qint64 lastYear = 200'000'000;

qint64 floorDiv(qint64 a, qint64 b)
{
    // Integer division in C++ truncates toward zero, so it is corrected when the signs differ and
    // something remains: -1 by 12 gives -1, not 0. carriedDate needs this to get a month between 1
    // and 12 for negative month counts as well. The divisor must not be zero.
    const qint64 q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

std::optional<qint64> readInteger(QStringView piece)
{
    qsizetype i = 0;
    bool negative = false;
    if (!piece.isEmpty() && (piece[0] == u'+' || piece[0] == u'-')) {
        negative = piece[0] == u'-';
        i = 1;
    }
    // An empty piece or a sign on its own is not a number. Keys are split at dashes before they
    // get here, so the only sign a key can bring in is a plus.
    if (i == piece.size())
        return std::nullopt;
    // Accumulated as a negative number so that the most negative value still fits.
    qint64 value = 0;
    for (; i < piece.size(); ++i) {
        const char16_t c = piece[i].unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        if (__builtin_mul_overflow(value, 10, &value) || __builtin_sub_overflow(value, qint64(c - u'0'), &value))
            return std::nullopt;
    }
    if (negative)
        return value;
    // The magnitude of the lowest value has no positive counterpart in 64 bits, and negating it
    // would overflow.
    if (value == std::numeric_limits<qint64>::min())
        return std::nullopt;
    return -value;
}

// The calendar day `days` days away. Days are counted on the calendar, not as spans of time, so a
// day whose midnight the clock skips is still the day after the one before it.
std::optional<QDate> movedDay(const QDate &day, qint64 days)
{
    qint64 julian = 0;
    if (!day.isValid() || __builtin_add_overflow(day.toJulianDay(), days, &julian))
        return std::nullopt;
    const QDate moved = QDate::fromJulianDay(julian);
    // Checked in addition to validity because a QDate can lie far outside the years allowed here.
    if (!moved.isValid() || moved.year() < firstYear || moved.year() > lastYear)
        return std::nullopt;
    return moved;
}

// The day a key names, once out-of-range parts have carried.
std::optional<QDate> dayOfKey(QStringView key)
{
    const auto parts = keyComponents(key);
    if (!parts)
        return std::nullopt;
    return carriedDate((*parts)[0], (*parts)[1], (*parts)[2]);
}

// Exactly `count` ASCII digits at `pos`.
std::optional<int> fixedDigits(QStringView text, qsizetype &pos, int count)
{
    if (pos + count > text.size())
        return std::nullopt;
    int value = 0;
    for (int i = 0; i < count; ++i) {
        const char16_t c = text[pos + i].unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + (c - u'0');
    }
    // The position advances only after all digits were read, so a failed call leaves it untouched.
    pos += count;
    return value;
}

// Consumes the character only if it is there. That lets callers probe for optional parts, such as
// the fraction's dot or the closing "Z", and carry on from the same place when they are absent.
bool literal(QStringView text, qsizetype &pos, char16_t c)
{
    if (pos >= text.size() || text[pos] != c)
        return false;
    ++pos;
    return true;
}

// yyyy-MM-ddTHH:mm:ss[.f{1,3}](Z|±HH:mm), nothing more and nothing less.
std::optional<QDateTime> readInternetDateTime(QStringView text)
{
    qsizetype pos = 0;
    const auto year = fixedDigits(text, pos, 4);
    if (!year || !literal(text, pos, u'-'))
        return std::nullopt;
    const auto month = fixedDigits(text, pos, 2);
    if (!month || !literal(text, pos, u'-'))
        return std::nullopt;
    const auto day = fixedDigits(text, pos, 2);
    if (!day || !literal(text, pos, u'T'))
        return std::nullopt;
    const auto hour = fixedDigits(text, pos, 2);
    if (!hour || !literal(text, pos, u':'))
        return std::nullopt;
    const auto minute = fixedDigits(text, pos, 2);
    if (!minute || !literal(text, pos, u':'))
        return std::nullopt;
    const auto second = fixedDigits(text, pos, 2);
    if (!second)
        return std::nullopt;

    int milliseconds = 0;
    if (literal(text, pos, u'.')) {
        int digits = 0;
        // At most three digits are taken. A fourth stays unread, fits neither "Z" nor an offset,
        // and makes the whole read fail, which is what sends timestamp to its second attempt.
        while (digits < 3 && pos < text.size() && text[pos] >= u'0' && text[pos] <= u'9') {
            milliseconds = milliseconds * 10 + (text[pos].unicode() - u'0');
            ++pos;
            ++digits;
        }
        if (digits == 0)
            return std::nullopt;
        // Pads short fractions to milliseconds: ".5" becomes 500 and ".25" becomes 250.
        for (int i = digits; i < 3; ++i)
            milliseconds *= 10;
    }

    int offsetSeconds = 0;
    if (!literal(text, pos, u'Z')) {
        if (pos >= text.size() || (text[pos] != u'+' && text[pos] != u'-'))
            return std::nullopt;
        const int sign = text[pos] == u'-' ? -1 : 1;
        ++pos;
        const auto offsetHours = fixedDigits(text, pos, 2);
        if (!offsetHours || !literal(text, pos, u':'))
            return std::nullopt;
        const auto offsetMinutes = fixedDigits(text, pos, 2);
        if (!offsetMinutes || *offsetHours > 23 || *offsetMinutes > 59)
            return std::nullopt;
        offsetSeconds = sign * (*offsetHours * 3600 + *offsetMinutes * 60);
    }
    if (pos != text.size())
        return std::nullopt;

    // The month has to be checked before carriedDate, which would turn month 13 into January of
    // the next year instead of refusing it.
    if (*month < 1 || *month > 12 || *day < 1 || *hour > 23 || *minute > 59 || *second > 59)
        return std::nullopt;
    // Asks for the first of the month so that year 0 is mapped to QDate's numbering, then checks
    // the day against the month's real length. 30 February is refused here, while in a day key it
    // would carry into March.
    const auto date = carriedDate(*year, *month, 1);
    if (!date || *day > date->daysInMonth())
        return std::nullopt;
    const QDateTime utc(date->addDays(*day - 1), QTime(*hour, *minute, *second, milliseconds), QTimeZone::utc());
    // The fields were read as if they were UTC, so the offset is taken away: 12:00+05:30 has an
    // offset of 19800 seconds and becomes 06:30 UTC.
    return utc.addSecs(-offsetSeconds);
}

} // namespace

Calendar gregorianLocal()
{
    return Calendar::gregorianLocal();
}

QString keyOf(const QDate &date)
{
    // An invalid date still yields text of the usual shape, so callers of keyOf get no sign of
    // failure other than the zeros.
    if (!date.isValid())
        return QStringLiteral("0000-00-00");
    const int year = date.year();
    return QString::asprintf("%04d-%02d-%02d", year < 0 ? -year : year, date.month(), date.day());
}

QString format(const QDateTime &instant, const Calendar &calendar)
{
    // The zone decides the day: 23:30 UTC on 1 March is already 2 March where the offset is
    // +02:00.
    return keyOf(instant.toTimeZone(calendar.timeZone).date());
}

QString today(const Calendar &calendar, const QDateTime &now)
{
    return format(now, calendar);
}

std::optional<std::array<qint64, 3>> keyComponents(QStringView key)
{
    std::array<qint64, 3> parts{};
    int count = 0;
    for (const QStringView piece : key.tokenize(u'-', Qt::SkipEmptyParts)) {
        const auto value = readInteger(piece);
        // Pieces that are not integers are passed over rather than making the key fail, so
        // "2024-x-1-5" still reads as 2024, 1, 5. A fourth integer does make it fail.
        if (!value)
            continue;
        if (count == 3)
            return std::nullopt;
        parts[count++] = *value;
    }
    if (count != 3)
        return std::nullopt;
    return parts;
}

std::optional<QDate> carriedDate(qint64 year, qint64 month, qint64 day)
{
    qint64 months = 0;
    // Year and month become one count of months from zero, which makes carrying a plain division.
    // Year 2024 with month 13 gives 24288 + 12 = 24300 months, that is year 2025 and remainder 0,
    // January.
    if (__builtin_mul_overflow(year, 12, &months) || __builtin_add_overflow(months, month, &months)
        || __builtin_sub_overflow(months, 1, &months))
        return std::nullopt;
    const qint64 carriedYear = floorDiv(months, 12);
    const int carriedMonth = int(months - carriedYear * 12 + 1);
    // Has to come before the year is narrowed to int below.
    if (carriedYear < firstYear || carriedYear > lastYear)
        return std::nullopt;
    // QDate has no year 0: its year -1 is the year before year 1.
    const int qtYear = int(carriedYear <= 0 ? carriedYear - 1 : carriedYear);
    const QDate first(qtYear, carriedMonth, 1);
    qint64 julian = 0;
    // The day is added as an offset from the first of the month, so it may be zero, negative or
    // too large. Day 0 of March 2024 is 29 February, and 30 February 2023 becomes 2 March.
    if (!first.isValid() || __builtin_add_overflow(first.toJulianDay(), day, &julian)
        || __builtin_sub_overflow(julian, 1, &julian))
        return std::nullopt;
    const QDate result = QDate::fromJulianDay(julian);
    if (!result.isValid() || result.year() < firstYear || result.year() > lastYear)
        return std::nullopt;
    return result;
}

// Not QDate::startOfDay: for a midnight the clock passes twice it gives the second one, which
// leaves the hour between them to the day before.
std::optional<QDateTime> dayStart(const QDate &day, const Calendar &calendar)
{
    const std::optional<QDateTime> start = wallTime(day, QTime(0, 0), calendar);
    if (!start || !start->isValid())
        return std::nullopt;
    return start->toUTC();
}

std::optional<QDateTime> date(QStringView key, const Calendar &calendar)
{
    const auto day = dayOfKey(key);
    return day ? dayStart(*day, calendar) : std::nullopt;
}

std::optional<std::pair<QDateTime, QDateTime>> localDayBounds(QStringView key, const Calendar &calendar)
{
    // Each step runs only if the one before gave a value, so the single test of next covers an
    // unreadable key, a day out of range and a midnight that cannot be placed.
    const auto day = dayOfKey(key);
    const auto start = day ? dayStart(*day, calendar) : std::nullopt;
    const auto nextDay = start ? movedDay(*day, 1) : std::nullopt;
    const auto next = nextDay ? dayStart(*nextDay, calendar) : std::nullopt;
    if (!next)
        return std::nullopt;
    // The end is taken from the next day's own start, so neighbouring days meet without a gap or
    // an overlap whatever the clock did in between.
    return std::pair{*start, next->addMSecs(-1)};
}

QString shift(const QString &key, qint64 days, const Calendar &calendar)
{
    const auto day = dayOfKey(key);
    const auto moved = day ? movedDay(*day, days) : std::nullopt;
    // Both days must also have a start in the calendar's zone, otherwise the key is returned as it
    // came. A shift by 0 still rewrites a loose key: "2024-1-5" becomes "2024-01-05".
    if (!moved || !dayStart(*day, calendar) || !dayStart(*moved, calendar))
        return key;
    return keyOf(*moved);
}

std::optional<QDateTime> wallTime(const QDate &day, const QTime &time, const Calendar &calendar)
{
    if (!day.isValid() || !time.isValid())
        return std::nullopt;
    const QTimeZone &zone = calendar.timeZone;
    // Not a real instant yet: the wall time is labelled UTC so that subtracting an offset gives
    // the instant it would mean under that offset.
    const QDateTime asUtc(day, time, QTimeZone::utc());
    // Read the wall time with each offset in force around that day; the earliest reading that
    // holds is the first occurrence.
    std::optional<QDateTime> first;
    for (const qint64 probe : {qint64(-86400), qint64(0), qint64(86400)}) {
        const int offset = zone.offsetFromUtc(asUtc.addSecs(probe));
        const QDateTime candidate = asUtc.addSecs(-offset);
        // A reading counts only if the zone really uses that offset at the resulting instant. If
        // the clock goes from +02:00 back to +01:00 at 01:00 UTC, 02:30 holds both as 00:30 and as
        // 01:30 UTC, and the earlier one is kept.
        if (zone.offsetFromUtc(candidate) == offset && (!first || candidate < *first))
            first = candidate;
    }
    if (first)
        return first;
    // Skipped by the clock: the moment the gap ends. Read with the offset before the gap, the wall
    // time lies at or after the change (exactly at it when the gap starts there, as at midnight).
    const int before = zone.offsetFromUtc(asUtc.addSecs(-86400));
    // previousTransition looks strictly before the given moment, so one millisecond is added to
    // find a change that falls exactly on it. If the clock goes from +01:00 to +02:00 at 01:00
    // UTC, 02:30 reads as 01:30 UTC and the result is 01:00 UTC, shown locally as 03:00.
    const QTimeZone::OffsetData gapEnd = zone.previousTransition(asUtc.addSecs(-before).addMSecs(1));
    if (!gapEnd.atUtc.isValid())
        return std::nullopt;
    return gapEnd.atUtc.toUTC();
}

std::optional<QDateTime> timestamp(QStringView text)
{
    if (auto instant = readInternetDateTime(text))
        return instant;

    // Backends send microseconds; keep the milliseconds and drop the rest.
    const qsizetype dot = text.indexOf(u'.');
    if (dot < 0)
        return std::nullopt;
    // Walks the whole run of digits after the dot and remembers where the third one ended. For
    // ".123456+00:00" the text is joined again as ".123+00:00".
    qsizetype runEnd = dot + 1;
    qsizetype keptEnd = runEnd;
    int runLength = 0;
    while (runEnd < text.size()) {
        char32_t c = text[runEnd].unicode();
        qsizetype width = 1;
        // A character stored as a surrogate pair counts as one digit of the run, so the cut cannot
        // fall between its halves. Number characters outside ASCII are counted here but refused by
        // the second read if they are among those kept.
        if (QChar::isHighSurrogate(c) && runEnd + 1 < text.size() && text[runEnd + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[runEnd], text[runEnd + 1]);
            width = 2;
        }
        if (!QChar::isNumber(c))
            break;
        runEnd += width;
        if (++runLength == 3)
            keptEnd = runEnd;
    }
    // Fractions of up to three digits were already tried unchanged above, so reading them again
    // would fail in the same way.
    if (runLength < 4)
        return std::nullopt;
    const QString cut = text.left(keptEnd).toString() + text.mid(runEnd).toString();
    return readInternetDateTime(cut);
}

} // namespace DateKey
