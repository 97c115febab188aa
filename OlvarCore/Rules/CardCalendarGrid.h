#pragma once

#include "OlvarCore/Json/RawEnum.h"
#include "OlvarCore/Rules/Calendar.h"

#include <QDateTime>
#include <QList>
#include <QString>

enum class CardCalendarView { Month, Week };

template<>
struct EnumTable<CardCalendarView>
{
    static constexpr const char *name = "CardCalendarView";
    static constexpr std::array entries{
        std::pair{CardCalendarView::Month, "month"},
        std::pair{CardCalendarView::Week, "week"},
    };
};

// The days the board calendar shows around an anchor instant. Weeks run Sunday to Saturday
// whatever first weekday the calendar passed in carries; every day is given by its first instant
// in the calendar's zone, so a daylight-saving change never doubles or drops a day.
namespace CardCalendarRules {

Calendar sundayCalendar(Calendar calendar);

QList<QDateTime> weekDays(const QDateTime &anchor, const Calendar &calendar);
// Six weeks from the Sunday on or before the 1st of the anchor's month.
QList<QDateTime> monthGridDays(const QDateTime &anchor, const Calendar &calendar);
QList<QDateTime> visibleDays(CardCalendarView view, const QDateTime &anchor, const Calendar &calendar);

// By months: the start of the 1st of the target month. By weeks: the same clock time 7 × steps
// days away. A step count that overflows leaves the anchor where it is.
QDateTime shift(CardCalendarView view, const QDateTime &anchor, qint64 steps, const Calendar &calendar);

// "March 2024"; "Mar 3 – 9, 2024", "Mar 31 – Apr 6, 2024" or "Dec 29, 2024 – Jan 4, 2025".
QString rangeLabel(CardCalendarView view, const QDateTime &anchor, const Calendar &calendar);

} // namespace CardCalendarRules
