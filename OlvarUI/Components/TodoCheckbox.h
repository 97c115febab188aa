#pragma once

#include "OlvarUI/Accessibility/PaintedAccessibility.h"

#include "OlvarCore/Model/CoreEnums.h"

#include <QAbstractButton>

class OAnimatedValue;

// The round task box, 24 by 24: a ring tinted by the priority while open, an ink disc with a
// check mark once done. A click only reports; the caller changes the task and sets `on` again.
class TodoCheckbox : public QAbstractButton, public PaintedAccessibility
{
    Q_OBJECT

public:
    TodoCheckbox(bool isOn, TodoPriority priority, QWidget *parent = nullptr);

    bool isOn() const { return m_on; }
    // A box that starts showing another task takes its state without the tick's spring.
    void setOn(bool on, bool animated = true);
    TodoPriority priority() const { return m_priority; }
    void setPriority(TodoPriority priority);

    static constexpr int side = 24;
    QSize sizeHint() const override { return {side, side}; }

    // A check box whose press or toggle reports the click, as the mouse does.
    AccessibleElement accessibleSelf() const override;
    void doAccessibleAction(const QString &action) override;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override;

private:
    bool m_on;
    TodoPriority m_priority;
    OAnimatedValue *m_shown;
};
