#pragma once

#include "OlvarApp/Tasks/TaskDayRules.h"
#include "OlvarApp/Tasks/TaskListSections.h"

#include <QWidget>

#include <optional>

class LazyRowColumn;
class QHBoxLayout;
class QLabel;
class QVBoxLayout;
class TaskButton;

// The selected day's sections under the Tasks screen's header: OVERDUE with "Move all to today",
// OPEN or its empty state, and COMPLETED behind its header. It lives as long as the screen: a
// new day, a tick or a search shows its lists in the cards and rows it already has, so picking a
// day costs what changed on screen rather than a new column. The keyboard stays on the row of
// the task it was on, wherever that row went.
class TaskDayList : public QWidget
{
    Q_OBJECT

public:
    struct Day
    {
        TaskDayRules::DaySections sections;
        TaskDayRules::EmptyState empty;
        bool searching = false;
        bool movingAllOverdue = false;
    };

    TaskDayList(TaskListSections::RowActions actions, QWidget *parent = nullptr);

    // Shows the day; answers false when the keyboard was on a row whose task is no longer shown.
    bool setDay(const Day &day);

signals:
    void moveAllRequested();
    void completedToggled();

private:
    void placeMoveAll(bool moving);
    void placeCompletedHeader(qsizetype count, bool expanded);
    // The widget of the task's row, made now when it is not near the view yet.
    QWidget *rowOf(const QString &taskID);

    TaskListSections::RowActions m_actions;

    QWidget *m_overdue;
    QLabel *m_overdueHeader;
    QHBoxLayout *m_overdueBar;
    TaskButton *m_moveAll = nullptr;
    std::optional<bool> m_moveAllMoving;
    LazyRowColumn *m_overdueRows;

    QLabel *m_openHeader;
    QVBoxLayout *m_openBox;
    QWidget *m_openCard;
    LazyRowColumn *m_openRows;
    QWidget *m_empty = nullptr;
    std::optional<TaskDayRules::EmptyState> m_emptyShown;

    QWidget *m_completed;
    QVBoxLayout *m_completedBox;
    TaskButton *m_completedHeader = nullptr;
    std::optional<std::pair<qsizetype, bool>> m_completedHeaderShown;
    QWidget *m_completedCard;
    LazyRowColumn *m_completedRows;
};
