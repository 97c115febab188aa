#pragma once

#include "OlvarCore/Model/PlannerTodo.h"

#include <QAbstractButton>
#include <QDateTime>

#include <functional>

class ClampedLabel;
class PriorityFlag;
class QVBoxLayout;
class RepeatBadge;
class SymbolLabel;
class TodoCheckbox;

// One task as a line of a task list: checkbox, title, optional description and meta line
// (repeat, planned day, deadline, reminder), optional "Move to today" and the priority flag. It
// never changes the task; it says what the user asked for, and its caller shows the task anew
// (`setTodo`) or makes another row.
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
    // Shows another task, or the same one changed, with the options the row was made with. The
    // tick springs only when the same task was ticked.
    void setTodo(const PlannerTodo &todo, const QDateTime &now = QDateTime::currentDateTime());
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
    void present(const QDateTime &now);
    // The meta line's pieces, made the first time a task needs one.
    void makeMetaLine();

    PlannerTodo m_todo;
    Options m_options;
    TodoCheckbox *m_checkbox;
    QVBoxLayout *m_column;
    ClampedLabel *m_title;
    ClampedLabel *m_description = nullptr;
    QWidget *m_meta = nullptr;
    RepeatBadge *m_repeat = nullptr;
    SymbolLabel *m_planned = nullptr;
    SymbolLabel *m_deadline = nullptr;
    SymbolLabel *m_reminder = nullptr;
    PriorityFlag *m_flag;
    class OAnimatedValue *m_pressed;
};
