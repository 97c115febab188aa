/*
 * Lays out and paints a tile in a fixed order: press effect, card surface, label, card edge, focus
 * ring. The optional card decides the geometry for painting and clicks alike; without one the
 * whole widget is the tile, with square corners.
 */
#include "OlvarApp/Home/HomeTileButton.h"

#include "OlvarUI/Components/HomePressableStyle.h"
#include "OlvarUI/Components/Painting.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

HomeTileButton::HomeTileButton(std::optional<HomeHoverCard::Look> card, QWidget *parent)
    : QAbstractButton(parent)
    , m_press(new HomePressableStyle(this))
{
    if (card)
        m_card = new HomeHoverCard(this, *card);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
}

QRectF HomeTileButton::tileRect() const
{
    return m_card ? m_card->cardRect() : QRectF(rect());
}

QRectF HomeTileButton::labelRect() const
{
    return m_card ? m_card->contentRect() : QRectF(rect());
}

qreal HomeTileButton::cornerRadius() const
{
    return m_card ? m_card->look().cornerRadius : 0;
}

void HomeTileButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Set on the painter first, so that it covers all that is drawn after it.
    m_press->apply(painter, tileRect());
    if (m_card)
        m_card->paintSurface(painter);
    // Keeps the label's painter changes away from the edge and the ring.
    painter.save();
    paintLabel(painter, labelRect());
    painter.restore();
    if (m_card)
        m_card->paintEdge(painter);
    if (Painting::showsFocusRing(*this) && focusPolicy() != Qt::NoFocus) {
        // Around the tile where its shadow room allows, else just inside its edge.
        const qreal grow = outset() >= 2 ? 2 : -1;
        Painting::focusRing(painter, tileRect().adjusted(-grow, -grow, grow, grow), cornerRadius() + grow);
    }
}

bool HomeTileButton::hitButton(const QPoint &pos) const
{
    // Clicks in the shadow room or outside the rounded corners miss the tile.
    QPainterPath shape;
    shape.addRoundedRect(tileRect(), cornerRadius(), cornerRadius());
    return shape.contains(pos);
}

QFont HomeTileButton::fitted(QFont font, const QString &text, qreal width, qreal minimumScale)
{
    const qreal natural = QFontMetricsF(font).horizontalAdvance(text);
    // A 16 pixel font whose text is 200 wide in a width of 150 becomes 12 pixels. The font must be
    // sized in pixels, as pixelSize() is -1 for one sized in points.
    if (natural > width && natural > 0)
        font.setPixelSize(std::max(1, int(font.pixelSize() * std::max(minimumScale, width / natural))));
    return font;
}
