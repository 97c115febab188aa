#pragma once

#include "OlvarApp/Boards/CardFlowView.h"

#include "OlvarUI/Accessibility/PaintedAccessibility.h"

#include <QDeadlineTimer>
#include <QWidget>

// One kanban column: the stage's dot, name, count and add button over its tiles, framed 290
// points wide, with a dashed highlight while a card is dragged over it. The Other column has a
// lock instead of the add button and takes no drops. Read as a group named after its stage: the
// painted name, count and add button, then the list of its cards.
class KanbanColumn : public QWidget, public PaintedAccessibility
{
    Q_OBJECT

public:
    // A stage column, or the Other column when `other` is set.
    KanbanColumn(const PipelineStage &stage, bool other, QWidget *parent = nullptr);

    const PipelineStage &stage() const { return m_stage; }
    bool isOther() const { return m_other; }
    CardFlowView *body() const { return m_body; }

    void setStage(const PipelineStage &stage);
    // A long column put in while it shows no cards (the board's cards just arrived) takes its
    // first cards at once and the rest through fillMore(), so the window keeps painting meanwhile;
    // a column already shown is replaced whole, keeping its scroll position and current card.
    void setCards(const QList<PlannerCard> &cards);
    bool isFilling() const { return m_filled < m_pending.size(); }
    // Puts in the next cards, at least one slice and more until the deadline; false once the
    // column holds them all.
    bool fillMore(const QDeadlineTimer &deadline);
    void setTargeted(bool targeted);
    bool isTargeted() const { return m_targeted; }
    int count() const { return m_count; }

    AccessibleElement accessibleSelf() const override;
    int accessiblePartCount() const override;
    AccessibleElement accessiblePart(int index) const override;
    void doAccessiblePartAction(int index, const QString &action) override;

signals:
    void addRequested(const CardStatus &status);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    bool event(QEvent *event) override;

private:
    QRectF headerRect() const;
    QRectF addRect() const;
    QString label() const;
    void nameBody();
    void appendTiles(QList<CardFlowView::Item> &items, const QList<PlannerCard> &cards, qsizetype from,
                     qsizetype to) const;
    // Once every card is in: the add button after the last one, nothing more kept.
    void endIfFilled(QList<CardFlowView::Item> &items);

    PipelineStage m_stage;
    bool m_other;
    CardFlowView *m_body;
    int m_count = 0;
    QList<PlannerCard> m_pending; // while filling: every card of the column, of which
    qsizetype m_filled = 0; // the first are in
    bool m_targeted = false;
    bool m_addHovered = false;
};
