#pragma once

#include "OlvarCore/Model/PlannerTodo.h"

#include <QList>

// The default order of tasks: open before completed, higher priority first, then the user's
// manual order, then the order of creation.
namespace TodoSorting {

bool defaultOrder(const PlannerTodo &a, const PlannerTodo &b);
// A stable sort: tasks equal in every key keep their input order.
QList<PlannerTodo> sorted(QList<PlannerTodo> todos);

} // namespace TodoSorting
