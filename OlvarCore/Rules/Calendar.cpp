#include "OlvarCore/Rules/Calendar.h"

Calendar Calendar::gregorianLocal()
{
    // Building a zone reads the zone database, so one calendar is kept and only its zone is
    // replaced (in the copy handed out) when the machine's zone has changed since.
    static const Calendar stored{QTimeZone::systemTimeZone(), 1};
    Calendar copy = stored;
    if (copy.timeZone.id() != QTimeZone::systemTimeZoneId())
        copy.timeZone = QTimeZone::systemTimeZone();
    return copy;
}
