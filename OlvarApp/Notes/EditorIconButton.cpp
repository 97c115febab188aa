/*
 * Paints a round icon button in layers: the press effect is applied to the painter first, then
 * come the hover wash, the symbol and the focus ring. The pointer's coming and going drives the
 * wash through an animated value, which setLook() leaves alone when it swaps symbol, help text and
 * colours.
 */
#include "OlvarApp/Notes/EditorIconButton.h"

#include "OlvarUI/Components/HomePressableStyle.h"
#include "OlvarUI/Components/Painting.h"
#include "OlvarUI/Theme/Motion.h"
#include "OlvarUI/Theme/Symbols.h"

#include <QPainter>

EditorIconButton::EditorIconButton(Look look, QWidget *parent)
    : QAbstractButton(parent)
    , m_wash(new OAnimatedValue(0, this))
    , m_press(new HomePressableStyle(this))
{
    setCursor(Qt::PointingHandCursor);
    // Only Tab gives it the focus, so a click leaves the keyboard where it was.
    setFocusPolicy(Qt::TabFocus);
    setFixedSize(28, 28);
    setLook(std::move(look));
}

void EditorIconButton::setLook(Look look)
{
    m_look = std::move(look);
    setToolTip(Painting::plainToolTip(m_look.help));
    setAccessibleName(m_look.help);
    update();
}

void EditorIconButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect());
    m_press->apply(painter, box);
    if (m_wash->value() > 0) {
        QColor wash = m_look.washTint.resolve();
        // The animated value runs from 0 to 1, so the wash is at 0.04 halfway and ends at 0.08.
        wash.setAlphaF(float(0.08 * m_wash->value()));
        painter.setPen(Qt::NoPen);
        painter.setBrush(wash);
        painter.drawEllipse(box);
    }
    const qreal side = Symbols::boxSize(13);
    Symbols::paint(painter, QRectF(box.center() - QPointF(side, side) / 2, QSizeF(side, side)), m_look.symbol,
                   m_look.tint.resolve());
    if (Painting::showsFocusRing(*this))
        Painting::focusRing(painter, box, box.width() / 2);
}

bool EditorIconButton::hitButton(const QPoint &pos) const
{
    const QPointF offset = QPointF(pos) - QRectF(rect()).center();
    // Clicks in the square's corners don't count: the point (2, 2) is 12 off the centre on both
    // axes, and 288 is more than 196.
    return offset.x() * offset.x() + offset.y() * offset.y() <= 14.0 * 14.0;
}

void EditorIconButton::enterEvent(QEnterEvent *event)
{
    m_hovering = true;
    m_wash->animateTo(1, OCurve::easeOut(0.12));
    QAbstractButton::enterEvent(event);
}

void EditorIconButton::leaveEvent(QEvent *event)
{
    m_hovering = false;
    m_wash->animateTo(0, OCurve::easeOut(0.12));
    QAbstractButton::leaveEvent(event);
}
