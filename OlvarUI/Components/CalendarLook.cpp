/*
 * Writes the current theme colours into a calendar's weekend formats and arrow icons, where they
 * stay as set until the next call.
 */
#include "OlvarUI/Components/CalendarLook.h"

#include "OlvarUI/Theme/Symbols.h"
#include "OlvarUI/Theme/Theme.h"
#include "OlvarUI/Theme/Tokens.h"

#include <QCalendarWidget>
#include <QTextCharFormat>
#include <QToolButton>

namespace CalendarLook {

void dress(QCalendarWidget *calendar)
{
    QTextCharFormat day;
    day.setForeground(oColor(OColors::ink));
    for (Qt::DayOfWeek weekend : {Qt::Saturday, Qt::Sunday})
        calendar->setWeekdayTextFormat(weekend, day);
    // These are the object names Qt gives the calendar's own month buttons. If one is not found,
    // that arrow simply keeps its stock icon.
    const std::pair<const char *, const char *> arrows[]
        = {{"qt_calendar_prevmonth", "chevron.left"}, {"qt_calendar_nextmonth", "chevron.right"}};
    for (const auto &[name, symbol] : arrows)
        if (auto *arrow = calendar->findChild<QToolButton *>(QLatin1String(name)))
            arrow->setIcon(Symbols::icon(QLatin1String(symbol), oColor(OColors::ink), 14));
}

} // namespace CalendarLook
