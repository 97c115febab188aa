#pragma once

#include "OlvarCore/Model/PlannerTodo.h"

#include <QAbstractButton>
#include <QDateTime>

#include <functional>

class TodoCheckbox;

// One task as a line of a task list: checkbox, title, optional description and meta line
// (repeat, planned day, deadline, reminder), optional "Move to today" and the priority flag. It
// never changes the task; it says what the user asked for and is rebuilt by its caller.
class TaskRow : public QAbstractButton
{
    Q_OBJECT

public:
    struct Options
    {
        bool opens = false; // a click on the row asks to open the task
        bool showsPlannedDate = false;
        bool offersMoveToToday = false;
    };

    TaskRow(const PlannerTodo &todo, Options options, QWidget *parent = nullptr,
            const QDateTime &now = QDateTime::currentDateTime());

    const PlannerTodo &todo() const { return m_todo; }
    TodoCheckbox *checkbox() const { return m_checkbox; }

    // A guess of a row's height before it is laid out (one title line, and the lines the task
    // shows), for lists that make rows only near the view. The fonts are read once, here.
    static std::function<int(const PlannerTodo &)> heightGuess(Options options);

    static bool isOverdue(const PlannerTodo &todo, const QDateTime &now);
    static QString plannedDayText(const QString &key);
    static QString dateTimeText(const QDateTime &instant);

signals:
    void toggleRequested();
    void openRequested();
    void moveToTodayRequested();

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override;

private:
    PlannerTodo m_todo;
    Options m_options;
    TodoCheckbox *m_checkbox;
    class OAnimatedValue *m_pressed;
};
