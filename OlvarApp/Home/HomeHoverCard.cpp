/*
 * Draws a card whose shadow, size and edge colour all follow one value, the lift, which runs
 * between 0 and 1. An event filter on the owner turns pointer events into setHovering, which
 * animates the lift. The painting methods read the lift at the moment they run, so a frame painted
 * mid-way shows a mix of both states.
 */
#include "OlvarApp/Home/HomeHoverCard.h"

#include "OlvarUI/Components/Painting.h"
#include "OlvarUI/Theme/Motion.h"
#include "OlvarUI/Theme/Theme.h"
#include "OlvarUI/Theme/Tokens.h"

#include <QEvent>
#include <QPainter>
#include <QWidget>

HomeHoverCard::HomeHoverCard(QWidget *owner, Look look)
    : QObject(owner)
    , m_owner(owner)
    , m_look(look)
    , m_lift(new OAnimatedValue(0, owner))
{
    // Without this attribute Qt sends the widget no HoverEnter or HoverLeave.
    owner->setAttribute(Qt::WA_Hover);
    owner->installEventFilter(this);
}

double HomeHoverCard::lift() const
{
    return m_lift->value();
}

QRectF HomeHoverCard::cardRect() const
{
    return m_owner ? QRectF(m_owner->rect()).adjusted(outset, outset, -outset, -outset) : QRectF();
}

QRectF HomeHoverCard::contentRect() const
{
    const qreal padding = m_look.padding.value_or(0);
    return cardRect().adjusted(padding, padding, -padding, -padding);
}

// Goes in a straight line from the resting to the hovered shadow. Half lifted, a card without a
// resting shadow has blur 8, offset 3.5 and strength 0.5; a shadowed one has 15, 6.5 and 1.
HomeHoverCard::Shadow HomeHoverCard::shadow() const
{
    const double h = lift();
    const Shadow rest = m_look.shadowed ? Shadow{14, 6, 1} : Shadow{0, 0, 0};
    const Shadow hovered{16, 7, 1};
    return {rest.blur + (hovered.blur - rest.blur) * h, rest.y + (hovered.y - rest.y) * h,
            rest.strength + (hovered.strength - rest.strength) * h};
}

void HomeHoverCard::paintSurface(QPainter &painter) const
{
    const QRectF card = cardRect();
    const qreal scale = 1 + (hoverScale - 1) * lift();
    if (scale != 1) {
        // Scales about the card's centre. The transform is left on the painter, so the content and
        // edge drawn next grow too. A card 300 wide gains 2.4 at full lift, 1.2 on each side, well
        // within the outset.
        painter.translate(card.center());
        painter.scale(scale, scale);
        painter.translate(-card.center());
    }
    const Shadow s = shadow();
    if (s.strength > 0 && s.blur > 0) {
        QColor colour = Theme::instance().shadow();
        // Scales the theme's own opacity instead of replacing it.
        colour.setAlphaF(float(colour.alphaF() * s.strength));
        Painting::shadow(painter, card, m_look.cornerRadius, colour, s.blur, QPointF(0, s.y));
    }
    Painting::roundedRect(painter, card, m_look.cornerRadius, oColor(OColors::surface));
}

void HomeHoverCard::paintEdge(QPainter &painter) const
{
    // Tertiary ink at 60 % over the surface, so that half-way through the change the edge is a
    // plain mix of the two.
    const QColor hovered = mix(oColor(OColors::surface), oColor(OColors::inkTertiary), 0.6);
    Painting::roundedRect(painter, cardRect(), m_look.cornerRadius, QColor(),
                          mix(oColor(OColors::hairline), hovered, lift()), 1);
}

QColor HomeHoverCard::mix(const QColor &a, const QColor &b, double t)
{
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t),
                            float(a.greenF() + (b.greenF() - a.greenF()) * t),
                            float(a.blueF() + (b.blueF() - a.blueF()) * t));
}

void HomeHoverCard::setHovering(bool hovering)
{
    // Enter and HoverEnter can both arrive for one movement; the second stops here and does not
    // restart the animation.
    if (hovering == m_hovering)
        return;
    m_hovering = hovering;
    m_lift->animateTo(hovering ? 1 : 0, OCurve::easeOut(seconds));
}

bool HomeHoverCard::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_owner) {
        switch (event->type()) {
        case QEvent::Enter:
        case QEvent::HoverEnter:
            setHovering(true);
            break;
        case QEvent::Leave:
        case QEvent::HoverLeave:
            setHovering(false);
            break;
        default:
            break;
        }
    }
    // The filter only observes, so the owner still gets the event.
    return false;
}
