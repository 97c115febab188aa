#pragma once

#include "OlvarCore/Model/CoreEnums.h"

#include <QWidget>

// The filled flag of a task's priority; for no priority it is hidden and takes no space.
class PriorityFlag : public QWidget
{
    Q_OBJECT

public:
    PriorityFlag(TodoPriority priority, qreal size, QWidget *parent = nullptr);
    // The side of a shown flag of the size.
    static int side(qreal size);

    TodoPriority priority() const { return m_priority; }
    void setPriority(TodoPriority priority);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    TodoPriority m_priority;
    qreal m_size;
};
