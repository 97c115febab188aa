/*
 * Works out when a repeating task falls next, and also builds, words, reads and writes its repeat
 * rule. Day keys become whole day numbers, so daily and weekly steps are plain arithmetic, while
 * monthly steps count months and then fit the day. nextDateKey checks the count, finds the
 * earliest allowed day, hands it to the step function for the frequency, and checks the end date
 * last. The caller supplies the current time or today's key, so nothing here reads the clock.
 */
#include "OlvarCore/Rules/TodoRecurrence.h"

#include "OlvarCore/Model/RecordHash.h"
#include "OlvarCore/Rules/DateKey.h"
#include "OlvarCore/Text/IcuDateFormat.h"
#include "OlvarCore/Text/UnicodeText.h"

#include <QSet>
#include <QStringList>

#include <algorithm>

namespace {

// Day numbers count whole days since 1970-01-01 in UTC; the Julian day of that date is 2440588.
constexpr qint64 unixEpochJulianDay = 2440588;

// 1970-01-01 gives 0 and 1970-01-02 gives 1; a key that does not read or names no date gives
// nothing.
std::optional<qint64> dayNumber(const QString &key)
{
    const auto parts = DateKey::keyComponents(key);
    if (!parts)
        return std::nullopt;
    const auto date = DateKey::carriedDate((*parts)[0], (*parts)[1], (*parts)[2]);
    if (!date)
        return std::nullopt;
    return date->toJulianDay() - unixEpochJulianDay;
}

std::optional<QDate> dateOfDay(qint64 day)
{
    qint64 julian = 0;
    if (__builtin_add_overflow(day, unixEpochJulianDay, &julian))
        return std::nullopt;
    const QDate date = QDate::fromJulianDay(julian);
    // Only days a key can name again count: beyond that the series has no next day.
    if (!date.isValid() || !DateKey::carriedDate(date.year() < 0 ? date.year() + 1 : date.year(), 1, 1))
        return std::nullopt;
    return date;
}

// Day 0 was a Thursday: (0 + 3) % 7 + 1 is 4. Adding 7 handles days before 1970, where C++ gives a
// negative remainder: day -4 gives -1, then 6, and so 7, a Sunday.
int isoWeekdayOfDay(qint64 day)
{
    return int(((day + 3) % 7 + 7) % 7) + 1;
}

// Day 0, a Thursday, gives -3, which is Monday 29 December 1969.
qint64 mondayOf(qint64 day)
{
    return day - isoWeekdayOfDay(day) + 1;
}

QString ordinal(qint64 n)
{
    // The remainder is taken before the sign is dropped, so even the smallest qint64 does not
    // overflow when negated.
    const qint64 magnitude = n < 0 ? -(n % 100) : n % 100;
    const char *suffix = "th";
    // 11 to 13 keep "th", past a hundred too: 112 leaves 12 and stays "112th", while 22 becomes
    // "22nd".
    if (magnitude < 11 || magnitude > 13) {
        switch (magnitude % 10) {
        case 1:
            suffix = "st";
            break;
        case 2:
            suffix = "nd";
            break;
        case 3:
            suffix = "rd";
            break;
        default:
            break;
        }
    }
    return QString::number(n) + QLatin1StringView(suffix);
}

// Monday comes first, so ISO day d stands at index d - 1.
const char *const fullWeekdayNames[] = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};
const char *const shortWeekdayNames[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};

bool isWeekday(qint64 day)
{
    return day >= 1 && day <= 7;
}

QSet<qint64> setOf(const std::optional<QList<qint64>> &days)
{
    return days ? QSet<qint64>(days->begin(), days->end()) : QSet<qint64>();
}

// Finds the first day that is a whole number of steps after `after` and not before start. With
// after 100, start 107 and step 3 the distance is 7, k rounds up from 2 to 3, and the result is
// 109.
std::optional<qint64> nextDaily(qint64 after, qint64 start, qint64 step)
{
    const qint64 distance = start - after; // at least 1
    // Rounding up by the remainder avoids adding step - 1, which could overflow for a huge step.
    qint64 k = distance / step + (distance % step != 0 ? 1 : 0);
    k = std::max<qint64>(k, 1);
    qint64 offset = 0;
    qint64 result = 0;
    if (__builtin_mul_overflow(k, step, &offset) || __builtin_add_overflow(after, offset, &result))
        return std::nullopt;
    return result;
}

// The first day from `start` on that falls on one of `days` in a week a whole number of `step`
// weeks after the week of `after`. Computed week by week rather than day by day, so an
// enormous interval cannot turn into an enormous loop.
std::optional<qint64> nextWeekly(qint64 after, qint64 start, qint64 step, const QSet<qint64> &days)
{
    if (std::none_of(days.begin(), days.end(), isWeekday))
        return std::nullopt;
    const qint64 weeksToStart = (mondayOf(start) - mondayOf(after)) / 7;
    // Weeks to wait from start's week until one in step with the week of `after`. After Monday
    // 2024-03-04, with step 2 and start Tuesday 2024-03-12, weeksToStart is 1 and lag is 1, so the
    // search begins on Monday 18 March.
    const qint64 lag = (step - weeksToStart % step) % step;
    qint64 monday = 0;
    if (__builtin_mul_overflow(lag, 7, &monday) || __builtin_add_overflow(monday, mondayOf(start), &monday))
        return std::nullopt;
    // Two weeks are enough: in the first, the chosen days may all lie before start, but the second
    // lies wholly after it and so holds a match.
    for (int week = 0; week < 2; ++week) {
        // Keeps monday within real dates, so monday + 6 below cannot overflow.
        if (!dateOfDay(monday))
            return std::nullopt;
        for (qint64 day = std::max(monday, start); day <= monday + 6; ++day) {
            if (days.contains(isoWeekdayOfDay(day)))
                return day;
        }
        qint64 stride = 0;
        if (__builtin_mul_overflow(step, 7, &stride) || __builtin_add_overflow(monday, stride, &monday))
            return std::nullopt;
    }
    return std::nullopt;
}

// Tries months a whole number of steps from the month of `after`, cuts the wanted day to each
// month's length, and returns the first day that reaches start. After 2024-01-31, with step 1 and
// start 2024-02-01, 31 January is too early and February gives the 29th. The month of `after` is
// tried too: after 10 January, month day 20 can give 20 January.
std::optional<qint64> nextMonthly(const std::array<qint64, 3> &afterParts, qint64 start, qint64 step,
                                  std::optional<qint64> monthDay)
{
    const auto [y0, m0, d0] = afterParts;
    // Each month is cut from this value, not from the previous result, so month day 31 returns to
    // 31 March after 29 February.
    const qint64 target = monthDay.value_or(d0);
    const auto startDate = dateOfDay(start);
    if (!startDate)
        return std::nullopt;
    // QDate has no year 0 and calls the year before year 1 -1, so negative years move up by one to
    // make the month arithmetic continuous.
    const qint64 ys = startDate->year() < 0 ? startDate->year() + 1 : startDate->year();
    const qint64 ms = startDate->month();

    qint64 diff = 0;
    if (__builtin_sub_overflow(ys, y0, &diff) || __builtin_mul_overflow(diff, 12, &diff)
        || __builtin_add_overflow(diff, ms, &diff) || __builtin_sub_overflow(diff, m0, &diff))
        return std::nullopt;
    // Jumps close to start instead of walking there, beginning one step early. A diff of 7 with
    // step 2 gives k0 = 2, so the tries lie 4, 6 and then 8 months on.
    const qint64 k0 = std::max<qint64>(diff / step - 1, 0);

    for (qint64 i = 0; i < 5; ++i) {
        qint64 months = 0;
        qint64 total = 0;
        if (__builtin_add_overflow(k0, i, &months) || __builtin_mul_overflow(months, step, &total)
            || __builtin_add_overflow(total, m0, &total) || __builtin_sub_overflow(total, 1, &total))
            continue;
        // total counts months from January of y0: 13 gives q = 1 and month 2, February of the next
        // year.
        const qint64 q = total / 12;
        qint64 year = 0;
        if (__builtin_add_overflow(y0, q, &year))
            continue;
        const qint64 month = total - 12 * q + 1;
        const auto first = DateKey::carriedDate(year, month, 1);
        const qint64 length = first ? first->daysInMonth() : 31;
        const auto candidate = DateKey::carriedDate(year, month, std::min(target, length));
        if (!candidate)
            continue;
        const qint64 day = candidate->toJulianDay() - unixEpochJulianDay;
        if (day >= start)
            return day;
    }
    return std::nullopt;
}

} // namespace

std::optional<qint64> TodoRecurrence::maxInterval(Frequency freq)
{
    switch (freq) {
    case Frequency::Daily:
        return 365;
    case Frequency::Weekly:
        return 52;
    case Frequency::Monthly:
        return 24;
    case Frequency::Unknown:
        break;
    }
    return std::nullopt;
}

QString label(TodoRecurrence::Preset preset)
{
    using P = TodoRecurrence::Preset;
    switch (preset) {
    case P::None:
        return QStringLiteral("Never");
    case P::Daily:
        return QStringLiteral("Every day");
    case P::Weekdays:
        return QStringLiteral("Every weekday");
    case P::Weekly:
        return QStringLiteral("Every week");
    case P::Monthly:
        return QStringLiteral("Every month");
    case P::Custom:
        break;
    }
    return QStringLiteral("Custom");
}

std::optional<TodoRecurrence> TodoRecurrence::preset(Preset preset, const QString &plannedKey, const QString &tz)
{
    TodoRecurrence rule;
    rule.interval = 1;
    rule.tz = tz;
    switch (preset) {
    case Preset::None:
        return std::nullopt;
    case Preset::Daily:
        rule.freq = Frequency::Daily;
        break;
    case Preset::Weekdays:
        rule.freq = Frequency::Weekly;
        rule.weekdays = workweek();
        break;
    case Preset::Weekly:
    // Custom gives the same rule as Weekly, so preset() reads it back as Weekly until it is
    // changed. An unreadable key falls back to Monday.
    case Preset::Custom:
        rule.freq = Frequency::Weekly;
        rule.weekdays = QList<qint64>{isoWeekday(plannedKey).value_or(1)};
        break;
    case Preset::Monthly: {
        rule.freq = Frequency::Monthly;
        const auto parts = DateKey::keyComponents(plannedKey);
        // The day is stored as planned, even 31; nextMonthly cuts it for shorter months.
        rule.monthDay = parts ? (*parts)[2] : 1;
        break;
    }
    }
    return rule;
}

// The end, the time zone and the particular day play no part: any single weekday is Weekly, and
// any month day is Monthly.
TodoRecurrence::Preset TodoRecurrence::preset() const
{
    if (interval != 1)
        return Preset::Custom;
    switch (freq) {
    case Frequency::Daily:
        return Preset::Daily;
    case Frequency::Monthly:
        return Preset::Monthly;
    case Frequency::Weekly: {
        // Compared as a set, so order and repeats in the stored list make no difference.
        const QSet<qint64> days = setOf(weekdays);
        if (days == QSet<qint64>{1, 2, 3, 4, 5})
            return Preset::Weekdays;
        return days.size() == 1 ? Preset::Weekly : Preset::Custom;
    }
    case Frequency::Unknown:
        break;
    }
    return Preset::Custom;
}

std::optional<int> TodoRecurrence::isoWeekday(const QString &key)
{
    const auto day = dayNumber(key);
    if (!day)
        return std::nullopt;
    return isoWeekdayOfDay(*day);
}

// A count wins over an end date, so the copy does not hold both; with neither, the series has no
// end.
TodoRecurrence TodoRecurrence::ending(const std::optional<QString> &newUntil,
                                      const std::optional<qint64> &newCount) const
{
    TodoRecurrence copy = *this;
    copy.count = newCount;
    copy.until = newCount ? std::nullopt : newUntil;
    return copy;
}

QString TodoRecurrence::repeatSummary() const
{
    const QString n = QString::number(interval);
    switch (freq) {
    case Frequency::Unknown:
        return QStringLiteral("Repeats");
    case Frequency::Daily:
        return interval == 1 ? QStringLiteral("Every day") : QStringLiteral("Every ") + n + QStringLiteral(" days");
    case Frequency::Monthly: {
        const qint64 d = monthDay.value_or(1);
        QString dayPart = QStringLiteral("the ") + ordinal(d);
        // From 29 on, some month can be too short, and nextMonthly then takes its last day.
        if (d >= 29)
            dayPart += QStringLiteral(" (or last day)");
        const QString head
            = interval == 1 ? QStringLiteral("Every month") : QStringLiteral("Every ") + n + QStringLiteral(" months");
        return head + QStringLiteral(" on ") + dayPart;
    }
    case Frequency::Weekly:
        break;
    }

    // A caller-built rule may hold numbers outside 1...7; they have no name and are left out.
    QList<qint64> days = weekdays.value_or(QList<qint64>());
    days.removeIf([](qint64 day) { return !isWeekday(day); });
    // Names follow the week, not the stored order: days 5, 1, 3 every 2 weeks read "Every 2 weeks
    // on Mon, Wed and Fri".
    std::sort(days.begin(), days.end());
    if (interval == 1) {
        if (QSet<qint64>(days.begin(), days.end()) == QSet<qint64>{1, 2, 3, 4, 5})
            return QStringLiteral("Every weekday");
        if (days.size() == 1)
            return QStringLiteral("Every ") + QLatin1StringView(fullWeekdayNames[days.first() - 1]);
        if (days.size() == 7)
            return QStringLiteral("Every day");
    }
    QStringList names;
    for (const qint64 day : days)
        names.append(QLatin1StringView(shortWeekdayNames[day - 1]));
    QString dayPart;
    if (names.size() >= 2)
        dayPart = names.mid(0, names.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") + names.last();
    else if (names.size() == 1)
        dayPart = names.first();
    const QString head
        = interval == 1 ? QStringLiteral("Every week") : QStringLiteral("Every ") + n + QStringLiteral(" weeks");
    return head + QStringLiteral(" on ") + dayPart;
}

QString TodoRecurrence::summary() const
{
    static const QString separator = QStringLiteral(u" \u00B7 ");
    // A rule from JSON may carry both ends; the text then names only the count.
    if (count)
        return repeatSummary() + separator
            + (*count == 1 ? QStringLiteral("once") : QString::number(*count) + QStringLiteral(" times"));
    if (until)
        return repeatSummary() + separator + QStringLiteral("until ") + shortDateLabel(*until);
    return repeatSummary();
}

QString TodoRecurrence::shortDateLabel(const QString &key)
{
    const auto day = dayNumber(key);
    if (!day)
        return key;
    // Midnight is built and formatted in the same zone, so the day cannot shift: 2024-03-07 reads
    // "Thu, Mar 7".
    const QDateTime midnight = QDate::fromJulianDay(*day + unixEpochJulianDay).startOfDay(QTimeZone::utc());
    return IcuDateFormat::format(midnight, QStringLiteral("EEE, MMM d"), QStringLiteral("en_US_POSIX"),
                                 QTimeZone::utc());
}

// Today follows the rule's own zone, not the device's: at 23:30 UTC a rule in Asia/Tokyo is
// already on the next day. A zone name that is not valid falls back to UTC.
QString TodoRecurrence::todayKey(const QDateTime &now) const
{
    QTimeZone zone(tz.toUtf8());
    if (!zone.isValid())
        zone = QTimeZone::utc();
    return DateKey::format(now, Calendar{zone, 1});
}

std::optional<QString> TodoRecurrence::nextDateKey(const QString &after, qint64 index, const QString &todayKey) const
{
    // With a count of 3, indexes 0 to 2 go on and index 3 ends the series.
    if (count && *count <= index)
        return std::nullopt;
    const auto afterDay = dayNumber(after);
    const auto today = dayNumber(todayKey);
    if (!afterDay || !today)
        return std::nullopt;
    // fromJson raises the interval to at least 1, but a rule built in code may hold 0, and the
    // step functions divide by it.
    const qint64 step = interval < 1 ? 1 : interval;
    // An overdue task skips the days already gone, while the step functions still count from
    // `after`, so the rhythm is kept.
    const qint64 start = std::max(*afterDay + 1, *today);

    std::optional<qint64> next;
    switch (freq) {
    case Frequency::Daily:
        next = nextDaily(*afterDay, start, step);
        break;
    case Frequency::Weekly: {
        QSet<qint64> days = setOf(weekdays);
        // A weekly rule without days repeats on the weekday of `after`.
        if (days.isEmpty())
            days.insert(isoWeekdayOfDay(*afterDay));
        next = nextWeekly(*afterDay, start, step, days);
        break;
    }
    case Frequency::Monthly:
        // dayNumber has already read this key, so its components are present.
        next = nextMonthly(*DateKey::keyComponents(after), start, step, monthDay);
        break;
    case Frequency::Unknown:
        break;
    }
    if (!next)
        return std::nullopt;
    // nextDaily guards only against overflow, so its day may still lie beyond what a key can name.
    const auto date = dateOfDay(*next);
    if (!date)
        return std::nullopt;
    const QString key = DateKey::keyOf(*date);
    // Keys are compared as text, which follows date order for keys of the same width. An equal key
    // passes, so the end day itself still counts.
    if (until && UnicodeText::compareCodePoints(key, *until) > 0)
        return std::nullopt;
    return key;
}

// Returns nothing for an error that is not about repeating. The specific codes are tested before
// the general text, which catches any other "recurrence_" error.
std::optional<QString> TodoRecurrence::errorMessage(const QString &backendError)
{
    if (!backendError.contains(QLatin1StringView("recurrence_"))
        && !backendError.contains(QLatin1StringView("Repeat settings")))
        return std::nullopt;
    if (backendError.contains(QLatin1StringView("recurrence_interval")))
        return QStringLiteral("Choose how often it repeats (for example every 1 to 52 weeks).");
    if (backendError.contains(QLatin1StringView("recurrence_weekdays")))
        return QStringLiteral("Pick at least one day of the week.");
    if (backendError.contains(QLatin1StringView("recurrence_count")))
        return QStringLiteral("It can repeat between 1 and 1,000 times.");
    if (backendError.contains(QLatin1StringView("recurrence_until")))
        return QStringLiteral("Pick a valid end date.");
    return QStringLiteral(u"Those repeat settings didn\u2019t work. Check them and try again.");
}

TodoRecurrence TodoRecurrence::fromJson(const Json::ObjectReader &reader)
{
    TodoRecurrence rule;
    // Lower case lets "Weekly" match; a word outside the table becomes Unknown, for which
    // nextDateKey finds no next day.
    if (const auto freq = reader.lenient<QString>("freq"))
        rule.freq = fromRaw<Frequency>(UnicodeText::lowercased(*freq)).value_or(Frequency::Unknown);
    rule.interval = std::max<qint64>(reader.lenient<qint64>("interval").value_or(1), 1);
    if (auto days = reader.lenient<QList<qint64>>("weekdays")) {
        // This may leave an empty list, and nextDateKey then falls back to the weekday of `after`.
        days->removeIf([](qint64 day) { return !isWeekday(day); });
        rule.weekdays = std::move(*days);
    }
    rule.monthDay = reader.lenient<qint64>("month_day");
    rule.until = reader.lenient<QString>("until");
    rule.count = reader.lenient<qint64>("count");
    rule.tz = reader.lenient<QString>("tz").value_or(QStringLiteral("UTC"));
    return rule;
}

void TodoRecurrence::toJson(Json::ObjectWriter &writer) const
{
    writer.write("freq", toRaw(freq));
    writer.write("interval", interval);
    // Only the day field belonging to the frequency is written, so a month day left on a weekly
    // rule is dropped.
    if (freq == Frequency::Monthly)
        writer.writeIfPresent("month_day", monthDay);
    else if (freq == Frequency::Weekly)
        writer.writeIfPresent("weekdays", weekdays);
    // At most one end is written, and count wins as it does in ending().
    if (count)
        writer.write("count", *count);
    else
        writer.writeIfPresent("until", until);
    writer.write("tz", tz);
}

// Takes in the same fields as the defaulted ==, so equal rules hash alike.
size_t qHash(const TodoRecurrence &rule, size_t seed)
{
    return RecordHash::fields(seed, rule.freq, rule.interval, rule.weekdays, rule.monthDay, rule.until, rule.count,
                              rule.tz);
}
