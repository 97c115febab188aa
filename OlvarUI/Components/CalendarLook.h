#pragma once

class QCalendarWidget;

// A month picker in the current appearance: weekends, their day names included, in ink like every
// other day (not the stock red, which reads dim on a dark surface), and the month arrows as the
// product's chevrons rather than the style's stock arrows. Call again when the appearance changes.
namespace CalendarLook {

void dress(QCalendarWidget *calendar);

} // namespace CalendarLook
