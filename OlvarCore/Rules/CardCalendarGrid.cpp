/*
 * Turns an anchor instant into the days of a week or month view, moves the anchor by whole steps
 * and words the range for a heading. Each operation first reads the anchor as a date in the
 * calendar's zone, does its arithmetic on QDate, and only then goes back to instants. The Sunday
 * start comes from sundayOnOrBefore, which does not look at firstWeekday. Nothing is kept between
 * calls.
 */
#include "OlvarCore/Rules/CardCalendarGrid.h"

#include "OlvarCore/Rules/DateKey.h"
#include "OlvarCore/Text/IcuDateFormat.h"

namespace CardCalendarRules {

namespace {

// 1 Sunday ... 7 Saturday.
int weekday(const QDate &date)
{
    // Qt counts Monday as 1 and Sunday as 7, so Sunday gives 7 % 7 + 1 = 1 and Saturday 6 + 1 = 7.
    return date.dayOfWeek() % 7 + 1;
}

QList<QDateTime> daysFrom(const QDate &first, int count, const Calendar &calendar)
{
    QList<QDateTime> days;
    days.reserve(count);
    for (int i = 0; i < count; ++i) {
        // Steps by date rather than by 24 hours, since a day with a clock change is shorter or
        // longer than that.
        const QDate day = first.addDays(i);
        days.append(DateKey::dayStart(day, calendar).value_or(day.startOfDay(calendar.timeZone).toUTC()));
    }
    return days;
}

QDate localDate(const QDateTime &instant, const Calendar &calendar)
{
    return instant.toTimeZone(calendar.timeZone).date();
}

QDate sundayOnOrBefore(const QDate &date)
{
    // Wednesday, March 6, 2024 is weekday 4, so it goes back 3 days to March 3; a Sunday goes back
    // 0.
    return date.addDays(-(weekday(date) - 1));
}

QString monthAndDay(const QDateTime &instant, const Calendar &calendar)
{
    return IcuDateFormat::format(instant, QStringLiteral("MMM d"), QStringLiteral("en_US"), calendar.timeZone);
}

} // namespace

Calendar sundayCalendar(Calendar calendar)
{
    calendar.firstWeekday = 1;
    return calendar;
}

QList<QDateTime> weekDays(const QDateTime &anchor, const Calendar &calendar)
{
    const Calendar sunday = sundayCalendar(calendar);
    return daysFrom(sundayOnOrBefore(localDate(anchor, sunday)), 7, sunday);
}

QList<QDateTime> monthGridDays(const QDateTime &anchor, const Calendar &calendar)
{
    const Calendar sunday = sundayCalendar(calendar);
    const QDate day = localDate(anchor, sunday);
    // Six weeks fit any month: 31 days starting on a Saturday need 6 + 31 = 37 cells, more than
    // five weeks hold. March 2024 starts on a Friday, so its grid runs from February 25 to April
    // 6.
    return daysFrom(sundayOnOrBefore(QDate(day.year(), day.month(), 1)), 42, sunday);
}

QList<QDateTime> visibleDays(CardCalendarView view, const QDateTime &anchor, const Calendar &calendar)
{
    return view == CardCalendarView::Month ? monthGridDays(anchor, calendar) : weekDays(anchor, calendar);
}

QDateTime shift(CardCalendarView view, const QDateTime &anchor, qint64 steps, const Calendar &calendar)
{
    const Calendar sunday = sundayCalendar(calendar);
    const QDateTime local = anchor.toTimeZone(sunday.timeZone);
    if (view == CardCalendarView::Month) {
        const QDate day = local.date();
        const qint64 year = day.year() < 0 ? day.year() + 1 : day.year(); // QDate has no year 0
        qint64 month = 0;
        if (__builtin_add_overflow(qint64(day.month()), steps, &month))
            return anchor;
        // The month may lie outside 1 to 12 here: November plus 3 steps is passed on as month 14
        // of the same year.
        const auto first = DateKey::carriedDate(year, month, 1);
        const std::optional<QDateTime> start = first ? DateKey::dayStart(*first, sunday) : std::nullopt;
        return start.value_or(anchor);
    }
    qint64 days = 0;
    qint64 julian = 0;
    // Both the product and the sum are checked, because signed overflow is undefined in C++.
    if (__builtin_mul_overflow(steps, 7, &days) || __builtin_add_overflow(local.date().toJulianDay(), days, &julian))
        return anchor;
    // Moved on the calendar, then read at the anchor's clock time: that time may be one the clock
    // skips on the new day (a zone that skips midnight), which a QDateTime built from it can't be.
    const QDate day = QDate::fromJulianDay(julian);
    const std::optional<QDateTime> moved = DateKey::wallTime(day, local.time(), sunday);
    // Far enough out, QDateTime wraps its milliseconds and still calls the result valid.
    return moved && moved->isValid() && local.date().daysTo(moved->toTimeZone(sunday.timeZone).date()) == days
        ? moved->toUTC()
        : anchor;
}

QString rangeLabel(CardCalendarView view, const QDateTime &anchor, const Calendar &calendar)
{
    const Calendar sunday = sundayCalendar(calendar);
    if (view == CardCalendarView::Month)
        return IcuDateFormat::format(anchor, QStringLiteral("MMMM yyyy"), QStringLiteral("en_US"), sunday.timeZone);

    const QList<QDateTime> days = weekDays(anchor, sunday);
    const QDateTime &first = days.first();
    const QDateTime &last = days.last();
    const QDate firstDate = localDate(first, sunday);
    const QDate lastDate = localDate(last, sunday);
    static const QString dash = QStringLiteral(u" \u2013 ");
    static const QString comma = QStringLiteral(", ");
    // The year is written twice only when the week crosses New Year; otherwise it stands once at
    // the end.
    if (firstDate.year() != lastDate.year())
        return monthAndDay(first, sunday) + comma + QString::number(firstDate.year()) + dash + monthAndDay(last, sunday)
            + comma + QString::number(lastDate.year());
    // Within one month the second date is just the day number, as in "Mar 3 – 9, 2024".
    const QString lastPart
        = firstDate.month() == lastDate.month() ? QString::number(lastDate.day()) : monthAndDay(last, sunday);
    return monthAndDay(first, sunday) + dash + lastPart + comma + QString::number(lastDate.year());
}

} // namespace CardCalendarRules
