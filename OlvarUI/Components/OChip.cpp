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

qreal contentHeight(const OChip::Look &look)
{
    qreal h = QFontMetricsF(look.font).height();
    if (!look.symbol.isEmpty())
        h = std::max(h, Symbols::boxSize(look.symbolSize));
    return h;
}

qreal contentWidth(const OChip::Look &look)
{
    qreal w = QFontMetricsF(look.font).horizontalAdvance(look.text);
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
    if (m_look.font == QFont())
        m_look.font = OFont::caption();
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void OChip::setLook(Look look)
{
    m_look = std::move(look);
    if (m_look.font == QFont())
        m_look.font = OFont::caption();
    updateGeometry();
    update();
}

QSize OChip::sizeHint() const
{
    qreal width = contentWidth(m_look) + 2 * m_look.paddingX;
    if (m_look.maxWidth > 0)
        width = std::min(width, m_look.maxWidth);
    return QSize(qCeil(width), qCeil(contentHeight(m_look) + 2 * m_look.paddingY));
}

void OChip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = rect();
    Painting::capsule(painter, bounds, m_look.fill.resolve(), m_look.border.resolve(), m_look.borderWidth,
                      m_look.dashed);
    if (m_look.overBorder) {
        QColor mark = m_look.overBorder->resolve();
        mark.setAlphaF(mark.alphaF() * float(m_look.overBorderOpacity));
        Painting::capsule(painter, bounds, QColor(), mark, 1);
    }

    const QColor fg = m_look.foreground.resolve();
    QRectF content = bounds.adjusted(m_look.paddingX, m_look.paddingY, -m_look.paddingX, -m_look.paddingY);
    const qreal cy = bounds.center().y();
    qreal x = content.left();
    if (m_look.dot) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_look.dot->resolve());
        painter.drawEllipse(QRectF(x, cy - dotSize / 2, dotSize, dotSize));
        x += dotSize + m_look.spacing;
    }
    const qreal box = Symbols::boxSize(m_look.symbolSize);
    const QColor symbolColor = m_look.symbolColor ? m_look.symbolColor->resolve() : fg;
    if (!m_look.symbol.isEmpty() && !m_look.trailingSymbol) {
        Symbols::paint(painter, QRectF(x, cy - box / 2, box, box), m_look.symbol, symbolColor);
        x += box + m_look.spacing;
    }
    qreal textRight = content.right();
    if (m_look.trailingDot)
        textRight -= trailingDotSize + m_look.spacing;
    if (!m_look.symbol.isEmpty() && m_look.trailingSymbol)
        textRight -= box + m_look.spacing;
    const qreal textWidth = std::min(QFontMetricsF(m_look.font).horizontalAdvance(m_look.text), textRight - x);
    if (!m_look.text.isEmpty())
        Painting::text(painter, QRectF(x, content.top(), std::max<qreal>(0, textWidth), content.height()), m_look.text,
                       m_look.font, fg);
    x += std::max<qreal>(0, textWidth) + m_look.spacing;
    if (!m_look.symbol.isEmpty() && m_look.trailingSymbol) {
        Symbols::paint(painter, QRectF(x, cy - box / 2, box, box), m_look.symbol, symbolColor);
        x += box + m_look.spacing;
    }
    if (m_look.trailingDot) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_look.trailingDot->resolve());
        painter.drawEllipse(QRectF(x, cy - trailingDotSize / 2, trailingDotSize, trailingDotSize));
    }
}
