#pragma once

#include "OlvarUI/Accessibility/PaintedAccessibility.h"

#include <QWidget>

class OAnimatedValue;

// The round tick of one checklist item. It does not react to clicks: callers wrap it in a button.
class ChecklistCheckbox : public QWidget, public PaintedAccessibility
{
    Q_OBJECT

public:
    ChecklistCheckbox(bool isOn, qreal size, QWidget *parent = nullptr);

    bool isOn() const { return m_on; }
    void setOn(bool on);
    static void paint(QPainter &painter, const QRectF &box, double on);

    QSize sizeHint() const override;

    AccessibleElement accessibleSelf() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_on;
    qreal m_size;
    OAnimatedValue *m_shown;
};
