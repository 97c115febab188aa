#pragma once

#include "OlvarCore/Model/PlannerTodo.h"
#include "OlvarCore/Rules/Calendar.h"

#include <QString>

namespace DateKey {

// The day a task stands on in a calendar: the local day of its due time when it has a readable
// one, its planned day (as stored) otherwise.
QString calendarSlotDateKey(const PlannerTodo &todo, const Calendar &calendar);

} // namespace DateKey
