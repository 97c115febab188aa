#pragma once

#include "OlvarUI/Accessibility/PaintedAccessibility.h"

#include "OlvarCore/Rules/ChecklistRules.h"

#include <QWidget>

class OAnimatedValue;

// How much of a checklist is ticked: a hairline track and an arc, green once complete. Ticking
// an item eases the arc; a change of the total alone redraws at once.
class ChecklistProgressRing : public QWidget, public PaintedAccessibility
{
    Q_OBJECT

public:
    ChecklistProgressRing(const ChecklistProgress &progress, qreal size, qreal lineWidth, QWidget *parent = nullptr);

    const ChecklistProgress &progress() const { return m_progress; }
    void setProgress(const ChecklistProgress &progress);
    // Painted by the chip as part of itself.
    static void paint(QPainter &painter, const QRectF &box, const ChecklistProgress &progress, double fraction,
                      qreal lineWidth);

    QSize sizeHint() const override;

    AccessibleElement accessibleSelf() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ChecklistProgress m_progress;
    qreal m_size;
    qreal m_lineWidth;
    OAnimatedValue *m_fraction;
};
