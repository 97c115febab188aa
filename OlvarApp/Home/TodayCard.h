#pragma once

#include "OlvarApp/Home/HomeTexts.h"

#include "OlvarCore/Model/PlannerTodo.h"
#include "OlvarUI/Components/QuickAddField.h"

#include <QHash>
#include <QWidget>

class HomeSectionHeader;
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
    QList<TaskRow *> rows() const;
    qsizetype dividerCount() const;
    // The empty state's sentence while it shows, else nothing.
    std::optional<QString> emptyText() const;
    std::optional<QString> completedText() const;

signals:
    void toggleRequested(const PlannerTodo &todo);
    void openTasksRequested();

private:
    TaskRow *rowFor(const PlannerTodo &todo);
    // Follows a change that kept the order of the rows that stay (rows out, rows in, rows changed
    // in place); false for any other.
    bool followChanges(const QList<PlannerTodo> &open);
    void rebuildList(const QList<PlannerTodo> &open);

    HomeSectionHeader *m_header;
    QuickAddField *m_quickAdd;
    OSurface *m_list;
    QVBoxLayout *m_listLayout;
    QWidget *m_empty;
    QLabel *m_emptyText;
    QWidget *m_completedRow = nullptr;
    SymbolLabel *m_completed = nullptr;
    QVBoxLayout *m_layout;
    // Rows kept across changes, so that one tick rebuilds one row and not the list.
    QHash<QString, TaskRow *> m_rows;
    QStringList m_order; // the ids of the rows as they stand
    QList<QWidget *> m_dividers;
};
