#pragma once

#include "OlvarApp/Home/HomeTexts.h"

#include "OlvarCore/Model/PlannerTodo.h"
#include "OlvarUI/Components/QuickAddField.h"

#include <QWidget>

class HomeSectionHeader;
class LazyRowColumn;
class OSurface;
class QLabel;
class QVBoxLayout;
class SymbolLabel;
class TaskRow;

// The last section of the home page: how far today is, a field that adds a task for today,
// today's open tasks with their tick boxes (or a word when none is open), the number done and a
// link to the Tasks section. It shows what it is handed and reports what the user asks for.
class TodayCard : public QWidget
{
    Q_OBJECT

public:
    TodayCard(QuickAddField::AddRoutine add, QWidget *parent = nullptr);

    // Today's open tasks in the store's order, and the day's counts.
    void setTasks(const QList<PlannerTodo> &open, const HomeTexts::DayCounts &counts);

    HomeSectionHeader *header() const { return m_header; }
    QuickAddField *quickAdd() const { return m_quickAdd; }
    // The rows that exist (those near the view), in order.
    QList<TaskRow *> rows() const;
    qsizetype dividerCount() const;
    // The empty state's sentence while it shows, else nothing.
    std::optional<QString> emptyText() const;
    std::optional<QString> completedText() const;

signals:
    void toggleRequested(const PlannerTodo &todo);
    void openTasksRequested();

private:
    HomeSectionHeader *m_header;
    QuickAddField *m_quickAdd;
    OSurface *m_list;
    // Only the rows near the view exist: a tick on a day of a thousand tasks touches a few.
    LazyRowColumn *m_rows;
    QWidget *m_empty;
    QLabel *m_emptyText;
    QWidget *m_completedRow = nullptr;
    SymbolLabel *m_completed = nullptr;
    QVBoxLayout *m_layout;
};
