/*
 * Paints one of four kinds of background and gives two of them a drop shadow. The constructor
 * fixes margins, radius and shadow by kind. Fill and border colours are looked up at each paint,
 * but the shadow effect stores its colour, so that one is set at construction and again whenever
 * the theme's appearance changes.
 */
#include "OlvarUI/Components/OSurface.h"

#include "OlvarUI/Components/Painting.h"
#include "OlvarUI/Components/RoundedShadowEffect.h"
#include "OlvarUI/Theme/Theme.h"
#include "OlvarUI/Theme/Tokens.h"

#include <QPainter>

OSurface::OSurface(Kind kind, qreal cornerRadius, std::optional<qreal> padding, QWidget *parent)
    : QWidget(parent)
    , m_kind(kind)
    , m_radius(kind == Kind::Field ? ORadius::sm : cornerRadius)
{
    switch (kind) {
    case Kind::Paper:
        break;
    case Kind::Card: {
        // Only a card uses the padding argument, rounded to whole pixels: 12.4 becomes 12, and
        // none means 0. Paper and glass set no margins, and a field has fixed ones.
        const int p = qRound(padding.value_or(0));
        setContentsMargins(p, p, p, p);
        m_shadow = new RoundedShadowEffect(m_radius, this);
        m_shadow->setBlurRadius(14);
        m_shadow->setOffset(0, 6);
        // The widget takes ownership of the effect; setting another effect on this surface would
        // delete it and leave m_shadow dangling.
        setGraphicsEffect(m_shadow);
        break;
    }
    case Kind::Glass:
        m_shadow = new RoundedShadowEffect(m_radius, this);
        m_shadow->setBlurRadius(16);
        m_shadow->setOffset(0, 8);
        setGraphicsEffect(m_shadow);
        break;
    case Kind::Field:
        setContentsMargins(16, 15, 16, 15);
        break;
    }
    // The signal reports later changes only, so the first colour is set directly.
    recolourShadow();
    connect(&Theme::instance(), &Theme::appearanceChanged, this, &OSurface::recolourShadow);
}

void OSurface::recolourShadow()
{
    // Paper and field surfaces create no shadow.
    if (!m_shadow)
        return;
    // Glass keeps a faint black in every appearance, while a card follows the theme.
    m_shadow->setColor(m_kind == Kind::Glass ? QColor::fromRgbF(0, 0, 0, 0.08f) : Theme::instance().shadow());
}

void OSurface::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    switch (m_kind) {
    case Kind::Paper:
        painter.fillRect(rect(), oColor(OColors::paper));
        break;
    case Kind::Card:
    case Kind::Field:
        Painting::roundedRect(painter, rect(), m_radius, oColor(OColors::surface), oColor(OColors::hairline), 1);
        break;
    case Kind::Glass: {
        // No blur behind windows here: a nearly opaque raised fill stands in for the material.
        QColor material = oColor(OColors::surfaceRaised);
        material.setAlphaF(0.92f);
        QColor border = oColor(OColors::hairline);
        border.setAlphaF(0.6f);
        Painting::roundedRect(painter, rect(), m_radius, material, border, 0.5);
        break;
    }
    }
}
