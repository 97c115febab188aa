#pragma once

#include <QStringView>

namespace CardCalendarRules {

// A strict day key: exactly "yyyy-MM-dd" (a piece may carry one leading "+"), naming a day that
// exists in the Gregorian calendar, from year 1 on. Looser texts that DateKey still reads are
// refused here, because a due date or a deal date is written back exactly as it was accepted.
bool isDateKey(QStringView text);

} // namespace CardCalendarRules
