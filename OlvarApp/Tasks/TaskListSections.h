#pragma once

#include "OlvarApp/Tasks/TaskDayRules.h"

#include "OlvarCore/Model/PlannerTodo.h"
#include "OlvarUI/Components/LazyRowColumn.h"

#include <QWidget>

#include <functional>

class QLabel;
class QMenu;
class TaskButton;
class TaskRow;

// The pieces the Tasks screen stacks its day from: the section cards (OPEN, the tinted OVERDUE,
// the dimmed COMPLETED), the rows in them with hover, keys and menu, and the dashed empty state.
namespace TaskListSections {

// What a row can ask of the screen; each starts the screen's own job.
struct RowActions
{
    std::function<void(const PlannerTodo &)> open;
    std::function<void(const PlannerTodo &)> toggle;
    std::function<void(const PlannerTodo &)> moveToToday;
    std::function<void(const PlannerTodo &)> remove;
};

enum class Card { Open, Overdue, Completed };

// The menu of a row, items in order: Edit task, Mark as (not) done, Move to today (overdue rows
// only), a separator, Delete.
QMenu *rowMenu(const PlannerTodo &todo, bool isOverdue, const RowActions &actions, QWidget *parent);
// A card for rows with dividers between them, and the column inside it that takes them.
QWidget *card(Card kind, LazyRowColumn **rows, QWidget *parent);
// The rows of a card: only those near the view exist as widgets, and a new list shows its tasks
// in the widgets the card already has (see `LazyRowColumn`).
LazyRowColumn::Rows cardRows(Card kind, const QList<PlannerTodo> &todos, const RowActions &actions);
QWidget *emptyStateCard(const TaskDayRules::EmptyState &state, QWidget *parent);
// "OVERDUE · 12" and the like; the OPEN header drops the count of an empty list.
QString headerText(Card kind, qsizetype count);
QLabel *headerLabel(const QString &text, bool overdue, QWidget *parent);
// The Move-all capsule: icon and text, or a spinner and disabled while a run goes on.
TaskButton *moveAllButton(bool moving, QWidget *parent);
// The COMPLETED header: the text and a chevron turned down while expanded.
TaskButton *completedHeader(qsizetype count, bool expanded, QWidget *parent);

} // namespace TaskListSections
