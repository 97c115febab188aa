/*
 * Wraps a drawing function in a button: the function draws the face, and the class adds dimming
 * while pressed and the focus ring. The function must not be empty, since each repaint calls it.
 */
#include "OlvarApp/BoardChat/ChatPaintedButton.h"

#include "OlvarUI/Components/Painting.h"

#include <QPainter>

ChatPaintedButton::ChatPaintedButton(const QString &accessibleName, QSize size, Painter painter, QWidget *parent)
    : QAbstractButton(parent)
    , m_size(size)
    , m_painter(std::move(painter))
{
    setAccessibleName(accessibleName);
    setToolTip(Painting::plainToolTip(accessibleName));
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
}

void ChatPaintedButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (isDown())
        painter.setOpacity(0.7);
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    m_painter(painter, box);
    // The cap makes the default radius of 999 a pill: a button 26 high has a box 24 high, so the
    // ring's radius is 12.
    if (Painting::showsFocusRing(*this))
        Painting::focusRing(painter, box, std::min(m_focusRadius, box.height() / 2));
}
