#pragma once

#include <QObject>

// The process-wide notice that the tasks changed, for views that keep copies of them (the widget
// snapshot, the menu-bar window). Nothing depends on receiving it. Main thread only.
class TodosDidChange : public QObject
{
    Q_OBJECT

public:
    static TodosDidChange &center();
    static void post() { emit center().todosDidChange(); }

signals:
    void todosDidChange();

private:
    TodosDidChange() = default;
};
