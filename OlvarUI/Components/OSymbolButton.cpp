/*
 * Draws a button from one Look value, which also decides its size hint and its hit area. The
 * pressed and released signals drive an animated value between 0 and 1, and painting hands that
 * value to the look's feedback. The tooltip doubles as the accessible name until another name is
 * set.
 */
#include "OlvarUI/Components/OSymbolButton.h"

#include "OlvarUI/Components/Painting.h"
#include "OlvarUI/Theme/Motion.h"
#include "OlvarUI/Theme/Symbols.h"

#include <QEvent>
#include <QPainter>
#include <QtMath>

OSymbolButton::OSymbolButton(Look look, QWidget *parent)
    : QAbstractButton(parent)
    , m_look(std::move(look))
    , m_pressed(new OAnimatedValue(0, this))
{
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::pressed, this, [this] { m_pressed->animateTo(1, OCurve::easeOut(0.12)); });
    connect(this, &QAbstractButton::released, this, [this] { m_pressed->animateTo(0, OCurve::easeOut(0.12)); });
}

void OSymbolButton::setLook(Look look)
{
    m_look = std::move(look);
    // A new look may bring another frame or symbol size, so the layout has to ask for the size
    // hint again.
    updateGeometry();
    update();
}

bool OSymbolButton::event(QEvent *event)
{
    // A button that is only a symbol is read by its tooltip, unless the screen names it otherwise.
    if (event->type() == QEvent::ToolTipChange
        && (accessibleName().isEmpty() || accessibleName() == m_nameFromToolTip)) {
        // Remembering the name taken from the tooltip tells it apart from one set elsewhere: the
        // first follows later tooltip changes, the second stays.
        m_nameFromToolTip = toolTip();
        setAccessibleName(m_nameFromToolTip);
    }
    return QAbstractButton::event(event);
}

QSize OSymbolButton::sizeHint() const
{
    // A frame with just one side set also counts as empty and falls back to the symbol's box.
    const QSizeF frame = m_look.frame.isEmpty() ? QSizeF(m_look.symbolSize, m_look.symbolSize) : m_look.frame;
    return {qCeil(frame.width()), qCeil(frame.height())};
}

bool OSymbolButton::hitButton(const QPoint &pos) const
{
    if (!m_look.round)
        return rect().contains(pos);
    // In a 30 by 30 button the point (2, 2) lies 13 off the centre both ways: 338 exceeds 15 * 15
    // = 225, so a corner click misses.
    const QPointF d = QPointF(pos) - QRectF(rect()).center();
    const qreal r = std::min(width(), height()) / 2.0;
    return d.x() * d.x() + d.y() * d.y() <= r * r;
}

void OSymbolButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Has to come before the drawing, since it changes the painter's scale and opacity for the
    // plate and symbol that follow.
    m_look.feedback.apply(painter, rect(), m_pressed->value());
    if (m_look.plate)
        Painting::roundedRect(painter, rect(), m_look.plateRadius, m_look.plate->resolve());
    const qreal s = m_look.symbolSize;
    Symbols::paint(painter, QRectF(width() / 2.0 - s / 2, height() / 2.0 - s / 2, s, s), m_look.symbol,
                   m_look.tint.resolve());
    // The ring stays at full strength during a press, but it still shrinks with the button because
    // the scale is kept.
    painter.setOpacity(1);
    if (Painting::showsFocusRing(*this))
        Painting::focusRing(painter, QRectF(rect()).adjusted(1, 1, -1, -1),
                            m_look.round ? width() / 2.0 : m_look.plateRadius);
}
