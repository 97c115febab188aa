/*
 * Turns a left-button drag into panel widths, announced by signals rather than applied here. A
 * press stores the pointer's start, moves emit clamped widths, and the release emits the final one
 * and clears the drag state for the next press.
 */
#include "OlvarApp/Boards/CardPanelResizeHandle.h"

#include "OlvarUI/Theme/Theme.h"
#include "OlvarUI/Theme/Tokens.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

qreal PanelResizeDrag::clamp(qreal width) const
{
    return std::min(std::max(width, minimum), maximum);
}

qreal PanelResizeDrag::change(qreal shownWidth, qreal translationX)
{
    // Anchored once per drag: at 460, travel -40 gives 500 and -50 gives 510; re-anchoring on 500
    // would give 550.
    if (!anchor)
        anchor = shownWidth;
    return clamp(*anchor - translationX);
}

qreal PanelResizeDrag::end(qreal shownWidth, qreal translationX)
{
    const qreal width = clamp(anchor.value_or(shownWidth) - translationX);
    anchor.reset();
    return width;
}

CardPanelResizeHandle::CardPanelResizeHandle(qreal minimum, qreal maximum, QWidget *parent)
    : QWidget(parent)
{
    m_drag.minimum = minimum;
    m_drag.maximum = maximum;
    // The line takes one point of the layout; the grab area overlaps the neighbours.
    setFixedWidth(grabWidth);
    setCursor(Qt::SizeHorCursor);
    setAttribute(Qt::WA_Hover);
}

void CardPanelResizeHandle::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // With a width of 11, x is 5, leaving five points either side.
    const qreal x = std::floor(width() / 2.0);
    p.fillRect(QRectF(x, 0, 1, height()), oColor(OColors::hairline));
}

void CardPanelResizeHandle::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    // Global, since local coordinates would shift as the handle moves with the edge.
    m_pressX = event->globalPosition().x();
    m_dragging = false;
}

void CardPanelResizeHandle::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_pressX)
        return;
    const qreal travel = event->globalPosition().x() - *m_pressX;
    // A click moving under one point emits nothing; once dragging, smaller travel still counts.
    if (!m_dragging && std::abs(travel) < 1)
        return;
    m_dragging = true;
    emit resized(m_drag.change(m_shownWidth, travel));
}

void CardPanelResizeHandle::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_pressX)
        return;
    const qreal travel = event->globalPosition().x() - *m_pressX;
    m_pressX.reset();
    if (!m_dragging)
        return;
    m_dragging = false;
    emit committed(m_drag.end(m_shownWidth, travel));
}
