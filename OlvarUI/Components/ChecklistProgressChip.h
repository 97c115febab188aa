#pragma once

#include "OlvarUI/Accessibility/PaintedAccessibility.h"

#include "OlvarCore/Model/PlannerCard.h"
#include "OlvarCore/Rules/ChecklistRules.h"

#include <QWidget>

class QPainter;

// A card's checklist as a capsule: a small ring (a check mark once everything is done) and
// "done/total". The counts are normalised only for drawing.
class ChecklistProgressChip : public QWidget, public PaintedAccessibility
{
    Q_OBJECT

public:
    ChecklistProgressChip(qint64 done, qint64 total, QWidget *parent = nullptr);
    explicit ChecklistProgressChip(const PlannerCard &card, QWidget *parent = nullptr);

    void setCounts(qint64 done, qint64 total);
    ChecklistProgress progress() const;
    static QString accessibleText(const ChecklistProgress &progress);
    // The chip measured and drawn without a widget, for components that paint chips themselves.
    static QSize measure(qint64 done, qint64 total);
    static void paint(QPainter &painter, const QRectF &bounds, qint64 done, qint64 total);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    AccessibleElement accessibleSelf() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:

    qint64 m_done;
    qint64 m_total;
};
