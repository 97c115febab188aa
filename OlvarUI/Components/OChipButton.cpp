/*
 * Turns the chip look into a clickable button by handing all chip drawing to OChip::paint and
 * adding opacity, hover and a focus ring around it. Size always comes from the normal look, so
 * hovering never moves the layout and a hover look is drawn within the normal look's bounds.
 */
#include "OlvarUI/Components/OChipButton.h"

#include "OlvarUI/Components/Painting.h"
#include "OlvarUI/Theme/Fonts.h"

#include <QPainter>

OChipButton::OChipButton(OChip::Look look, QWidget *parent)
    : QAbstractButton(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Makes Qt repaint the button when the pointer enters or leaves, which paintEvent needs to
    // switch looks.
    setAttribute(Qt::WA_Hover);
    setLook(std::move(look));
}

void OChipButton::setLook(OChip::Look look)
{
    m_look = std::move(look);
    if (m_look.font == QFont())
        m_look.font = OFont::caption();
    // Keeps the button's own text in step with the look, although the painting reads the look.
    setText(m_look.text);
    updateGeometry();
    update();
}

void OChipButton::setHoverLook(std::optional<OChip::Look> look)
{
    m_hoverLook = std::move(look);
    if (m_hoverLook && m_hoverLook->font == QFont())
        m_hoverLook->font = OFont::caption();
    update();
}

void OChipButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setOpacity(isEnabled() ? (isDown() ? 0.7 : 1.0) : 0.5);
    const bool hovered = m_hoverLook && isEnabled() && underMouse();
    OChip::paint(painter, rect(), hovered ? *m_hoverLook : m_look);
    painter.setOpacity(1);
    if (Painting::showsFocusRing(*this))
        Painting::focusRing(painter, QRectF(rect()).adjusted(1, 1, -1, -1), height() / 2.0);
}
