/*
 * Edits a repeat rule for the editor and words its labels and messages. Each edit takes the
 * current rule and returns a changed copy, or hands the rule back as it was when there is none to
 * edit. The setters keep at most one end: setting a count clears the date, and setting a date
 * clears the count. Missing weekdays, month days and end dates are derived from the task's planned
 * day.
 */
#include "OlvarUI/Presentation/RepeatEditing.h"

#include "OlvarCore/Rules/DateKey.h"

// GCC 12 at -O3 reports the optional lists and texts of a copied rule as maybe uninitialised
// after inlining the copy; they are always constructed.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include <QSet>

#include <algorithm>

namespace RepeatEditing {

using Preset = TodoRecurrence::Preset;
using Frequency = TodoRecurrence::Frequency;

QString title(EndMode mode)
{
    switch (mode) {
    case EndMode::Never:
        return QStringLiteral("Never");
    case EndMode::Until:
        return QStringLiteral("On a date");
    case EndMode::Count:
        break;
    }
    return QStringLiteral("After");
}

// A rule that carries both ends reads as Count, the same precedence applyPreset uses.
EndMode endMode(const TodoRecurrence &rule)
{
    if (rule.count)
        return EndMode::Count;
    if (rule.until)
        return EndMode::Until;
    return EndMode::Never;
}

// An open custom editor shows Custom even while the rule happens to match a simpler preset.
Preset currentPreset(const Rule &rule, bool customOpen)
{
    if (!rule)
        return Preset::None;
    if (customOpen)
        return Preset::Custom;
    return rule->preset();
}

// Choosing Custom keeps an existing rule untouched as the starting point. Any other preset starts
// afresh but keeps the rule's time zone and its end; the device's zone serves only when there was
// no rule.
Rule applyPreset(const Rule &rule, Preset preset, const QString &plannedKey, const QString &deviceTimeZone)
{
    const QString tz = rule ? rule->tz : deviceTimeZone;
    if (preset == Preset::Custom && rule)
        return rule;
    Rule next = TodoRecurrence::preset(preset, plannedKey, tz);
    if (!next || preset == Preset::Custom)
        return next;
    TodoRecurrence carried = *next;
    // Only one end is carried over, the count first, so the new rule never gains both.
    if (rule && rule->count)
        carried.count = rule->count;
    else if (rule && rule->until)
        carried.until = rule->until;
    return carried;
}

Rule setInterval(const Rule &rule, qint64 interval)
{
    if (!rule)
        return rule;
    TodoRecurrence next = *rule;
    // A frequency without a known maximum allows only 1, which also keeps the clamp's bounds in
    // order.
    const qint64 max = TodoRecurrence::maxInterval(next.freq).value_or(1);
    next.interval = std::clamp<qint64>(interval, 1, max);
    return next;
}

// Reads the last two characters: "2024-05-31" gives 31, while an empty or unreadable key gives 1.
int plannedMonthDay(const QString &plannedKey)
{
    bool ok = false;
    const int day = plannedKey.right(2).toInt(&ok);
    return ok && day >= 1 && day <= 31 ? day : 1;
}

std::optional<QDate> dateOfKey(const QString &key)
{
    const QDate date = QDate::fromString(key, QStringLiteral("yyyy-MM-dd"));
    if (!date.isValid())
        return std::nullopt;
    return date;
}

Rule setFrequency(const Rule &rule, Frequency frequency, const QString &plannedKey)
{
    if (!rule || rule->freq == frequency)
        return rule;
    TodoRecurrence next = *rule;
    next.freq = frequency;
    // An interval too large for the new frequency is lowered to its maximum; a smaller one is
    // kept.
    if (const auto max = TodoRecurrence::maxInterval(frequency))
        next.interval = std::min(next.interval, *max);
    // A weekly rule needs at least one day, so the planned day's weekday is used, or Monday (1)
    // when the key yields none. Days already chosen are kept.
    if (frequency == Frequency::Weekly && (!next.weekdays || next.weekdays->isEmpty())) {
        const auto weekday = TodoRecurrence::isoWeekday(plannedKey);
        next.weekdays = QList<qint64>{weekday ? qint64(*weekday) : 1};
    }
    if (frequency == Frequency::Monthly && !next.monthDay)
        next.monthDay = plannedMonthDay(plannedKey);
    return next;
}

Rule toggleWeekday(const Rule &rule, int isoDay)
{
    if (!rule)
        return rule;
    QSet<qint64> days;
    for (qint64 d : rule->weekdays.value_or(QList<qint64>{}))
        days.insert(d);
    if (days.contains(isoDay))
        days.remove(isoDay);
    else
        days.insert(isoDay);
    // The last remaining day cannot be switched off: toggling 3 in {3} returns the rule unchanged.
    if (days.isEmpty())
        return rule;
    // A QSet has no order, so the days are sorted: toggling 3 in {5, 1} stores {1, 3, 5}.
    QList<qint64> sorted(days.begin(), days.end());
    std::sort(sorted.begin(), sorted.end());
    TodoRecurrence next = *rule;
    next.weekdays = sorted;
    return next;
}

Rule setMonthDay(const Rule &rule, int day)
{
    if (!rule)
        return rule;
    TodoRecurrence next = *rule;
    next.monthDay = day;
    return next;
}

Rule setEndMode(const Rule &rule, EndMode mode, const QString &plannedKey, const QDate &today)
{
    if (!rule)
        return rule;
    TodoRecurrence next = *rule;
    switch (mode) {
    case EndMode::Never:
        next.until.reset();
        next.count.reset();
        break;
    case EndMode::Count:
        next.until.reset();
        // An existing count survives choosing this mode again; otherwise it starts at 10.
        next.count = rule->count.value_or(10);
        break;
    case EndMode::Until:
        // An existing date is kept. A new one falls four weeks after the planned day, or after
        // today if the key is unreadable: "2024-01-01" gives "2024-01-29".
        if (!rule->until)
            next.until = DateKey::keyOf(dateOfKey(plannedKey).value_or(today).addDays(28));
        next.count.reset();
        break;
    }
    return next;
}

Rule setUntil(const Rule &rule, const QDate &day)
{
    if (!rule)
        return rule;
    TodoRecurrence next = *rule;
    next.until = DateKey::keyOf(day);
    next.count.reset();
    return next;
}

Rule setCount(const Rule &rule, qint64 count)
{
    if (!rule)
        return rule;
    TodoRecurrence next = *rule;
    // Held between 1 and 1000, so zero or a negative entry becomes 1.
    next.count = std::clamp<qint64>(count, 1, 1000);
    next.until.reset();
    return next;
}

QString readOnlyMessage(const Rule &rule)
{
    if (!rule)
        return QStringLiteral("Doesn’t repeat.");
    // Tested before summary is used, since a rule with an unknown frequency gets its own message.
    if (rule->freq == Frequency::Unknown)
        return QStringLiteral("Repeats — set up in a newer version of Olvar. Update the app to change it.");
    return rule->summary() + QStringLiteral(". This one is done — change the repeat on the next one in your list.");
}

QString nextOccurrenceLine(const TodoRecurrence &rule, const QString &plannedKey, qint64 occurrence,
                           const QDateTime &now)
{
    // No next date means that ticking the task off ends the series.
    const auto next = rule.nextDateKey(plannedKey, occurrence, rule.todayKey(now));
    if (!next)
        return QStringLiteral("This is the last one — the series ends when you tick it off.");
    return QStringLiteral("When you tick this off, the next one lands on ") + TodoRecurrence::shortDateLabel(*next)
        + QStringLiteral(".");
}

QString countLabel(qint64 count)
{
    return QString::number(count) + (count == 1 ? QStringLiteral(" time") : QStringLiteral(" times"));
}

QString unitLabel(Frequency frequency, qint64 interval)
{
    const bool one = interval == 1;
    switch (frequency) {
    case Frequency::Daily:
        return one ? QStringLiteral("day") : QStringLiteral("days");
    case Frequency::Weekly:
        return one ? QStringLiteral("week") : QStringLiteral("weeks");
    case Frequency::Monthly:
        return one ? QStringLiteral("month") : QStringLiteral("months");
    case Frequency::Unknown:
        break;
    }
    // An unknown frequency has no unit, so the label is empty.
    return {};
}

QString weekdayLetter(int isoDay)
{
    static const char *letters[] = {"M", "T", "W", "T", "F", "S", "S"};
    // Days count from 1 for Monday, hence the shift by one; anything outside 1 to 7 gives an empty
    // text instead of reading past the array.
    return isoDay >= 1 && isoDay <= 7 ? QString::fromLatin1(letters[isoDay - 1]) : QString();
}

QString weekdayName(int isoDay)
{
    static const char *names[] = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};
    return isoDay >= 1 && isoDay <= 7 ? QString::fromLatin1(names[isoDay - 1]) : QString();
}

} // namespace RepeatEditing
