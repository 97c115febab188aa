/*
 * Measures and paints a chip from a plain look, with or without a widget. The static measure and
 * paint do the work, and the widget only stores a look and passes it to them. Both go through the
 * same font fallback, item sizes and spacing, so an item added to one must be added to the other
 * or the content will no longer fit its capsule. Painting runs from left to right, except for the
 * end symbol, which is pinned to the right edge.
 */
#include "OlvarUI/Components/OChip.h"

#include "OlvarUI/Components/Painting.h"
#include "OlvarUI/Theme/Fonts.h"
#include "OlvarUI/Theme/Symbols.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QtMath>

namespace {
constexpr qreal dotSize = 7;
constexpr qreal trailingDotSize = 6;

// A look that names no font is a caption, also where it is painted without a widget (board tiles).
QFont fontOf(const OChip::Look &look)
{
    return look.font == QFont() ? OFont::caption() : look.font;
}

// The tallest of the text line and the symbols. The dots are left out, so they never make a chip
// taller.
qreal contentHeight(const OChip::Look &look)
{
    qreal h = QFontMetricsF(fontOf(look)).height();
    if (!look.symbol.isEmpty())
        h = std::max(h, Symbols::boxSize(look.symbolSize));
    if (!look.endSymbol.isEmpty())
        h = std::max(h, Symbols::boxSize(look.endSymbolSize));
    return h;
}

qreal contentWidth(const OChip::Look &look)
{
    qreal w = QFontMetricsF(fontOf(look)).horizontalAdvance(look.text);
    int items = look.text.isEmpty() ? 0 : 1;
    if (look.dot) {
        w += dotSize;
        ++items;
    }
    if (!look.symbol.isEmpty()) {
        w += Symbols::boxSize(look.symbolSize);
        ++items;
    }
    if (look.trailingDot) {
        w += trailingDotSize;
        ++items;
    }
    if (!look.endSymbol.isEmpty()) {
        w += Symbols::boxSize(look.endSymbolSize);
        ++items;
    }
    // Gaps lie between items only: a dot and a text 40 wide give 7 + 40 + 5 = 52. The clamp keeps
    // an empty look from getting a negative gap.
    return w + std::max(0, items - 1) * look.spacing;
}
} // namespace

OChip::OChip(QWidget *parent)
    : OChip(Look{}, parent)
{ }

OChip::OChip(Look look, QWidget *parent)
    : QWidget(parent)
    , m_look(std::move(look))
{
    m_look.font = fontOf(m_look);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void OChip::setLook(Look look)
{
    m_look = std::move(look);
    m_look.font = fontOf(m_look);
    // The new look may measure differently, so the layout has to ask for sizeHint again; update()
    // alone would repaint at the old size.
    updateGeometry();
    update();
}

QSize OChip::sizeHint() const
{
    return measure(m_look);
}

QSize OChip::measure(const Look &look)
{
    qreal width = contentWidth(look) + 2 * look.paddingX;
    // The limit covers the whole chip, padding included. The paint code then takes the missing
    // width from the text, not from the symbols or dots.
    if (look.maxWidth > 0)
        width = std::min(width, look.maxWidth);
    return QSize(qCeil(width), qCeil(contentHeight(look) + 2 * look.paddingY));
}

AccessibleElement OChip::accessibleSelf() const
{
    AccessibleElement self;
    self.role = QAccessible::StaticText;
    self.name = m_look.text;
    return self;
}

void OChip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paint(painter, rect(), m_look);
}

void OChip::paint(QPainter &painter, const QRectF &bounds, const Look &look)
{
    // The painter belongs to the caller, who may draw more with it, so pen, brush and hints are
    // put back at the end.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    Painting::capsule(painter, bounds, look.fill.resolve(), look.border.resolve(), look.borderWidth, look.dashed);
    // The wash and the extra border go over the finished capsule but under the content. Their
    // opacity multiplies the colour's own alpha, so a translucent colour stays translucent.
    if (look.overFill) {
        QColor wash = look.overFill->resolve();
        wash.setAlphaF(wash.alphaF() * float(look.overFillOpacity));
        Painting::capsule(painter, bounds, wash);
    }
    if (look.overBorder) {
        QColor mark = look.overBorder->resolve();
        mark.setAlphaF(mark.alphaF() * float(look.overBorderOpacity));
        Painting::capsule(painter, bounds, QColor(), mark, 1);
    }

    const QColor fg = look.foreground.resolve();
    QRectF content = bounds.adjusted(look.paddingX, look.paddingY, -look.paddingX, -look.paddingY);
    if (look.centred) {
        // Measured with padding: a look of 70 on bounds 100 wide has 30 to spare, so with a
        // padding of 9 the content runs from 24 to 76. A chip at or below its measured width stays
        // as it is.
        const qreal spare = bounds.width() - measure(look).width();
        if (spare > 0)
            content.adjust(spare / 2, 0, -spare / 2, 0);
    }
    const qreal cy = bounds.center().y();
    qreal x = content.left();
    if (look.dot) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(look.dot->resolve());
        painter.drawEllipse(QRectF(x, cy - dotSize / 2, dotSize, dotSize));
        x += dotSize + look.spacing;
    }
    const qreal box = Symbols::boxSize(look.symbolSize);
    const QColor symbolColor = look.symbolColor ? look.symbolColor->resolve() : fg;
    if (!look.symbol.isEmpty() && !look.trailingSymbol) {
        Symbols::paint(painter, QRectF(x, cy - box / 2, box, box), look.symbol, symbolColor);
        x += box + look.spacing;
    }
    // Room for whatever follows the text is set aside before the text is drawn. With the content
    // ending at 100, a trailing dot moves the text's limit to 100 - 6 - 5 = 89.
    qreal textRight = content.right();
    const qreal endBox = Symbols::boxSize(look.endSymbolSize);
    if (!look.endSymbol.isEmpty()) {
        textRight -= endBox + look.spacing;
        Symbols::paint(painter, QRectF(content.right() - endBox, cy - endBox / 2, endBox, endBox), look.endSymbol,
                       look.endSymbolColor.resolve());
    }
    if (look.trailingDot)
        textRight -= trailingDotSize + look.spacing;
    if (!look.symbol.isEmpty() && look.trailingSymbol)
        textRight -= box + look.spacing;
    const QFont font = fontOf(look);
    // Negative when the other items already use up the width; the clamps below then give the text
    // no room and keep x from moving back over items already drawn.
    const qreal textWidth = std::min(QFontMetricsF(font).horizontalAdvance(look.text), textRight - x);
    if (!look.text.isEmpty())
        Painting::text(painter, QRectF(x, content.top(), std::max<qreal>(0, textWidth), content.height()), look.text,
                       font, fg);
    x += std::max<qreal>(0, textWidth) + look.spacing;
    if (!look.symbol.isEmpty() && look.trailingSymbol) {
        Symbols::paint(painter, QRectF(x, cy - box / 2, box, box), look.symbol, symbolColor);
        x += box + look.spacing;
    }
    if (look.trailingDot) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(look.trailingDot->resolve());
        painter.drawEllipse(QRectF(x, cy - trailingDotSize / 2, trailingDotSize, trailingDotSize));
    }
    painter.restore();
}
