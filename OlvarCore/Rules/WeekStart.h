#pragma once

#include <QtCore/qnamespace.h>

// The first day of the planner's weeks: Sunday in every calendar it draws (the tasks' week strip,
// the board's month grid and every date picker), whatever the locale's custom, so that a day sits
// in the same column wherever the user meets it.
inline constexpr Qt::DayOfWeek plannerWeekStart = Qt::Sunday;
