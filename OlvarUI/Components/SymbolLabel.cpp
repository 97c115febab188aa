/*
 * Measures and paints a symbol's box, a gap and a line of text. The size hint and the painting
 * work out the box from the same font, so the parts fit the hinted size.
 */
#include "OlvarUI/Components/SymbolLabel.h"

#include "OlvarUI/Components/Painting.h"
#include "OlvarUI/Theme/Symbols.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QtMath>

namespace {
constexpr qreal gap = 4;
}

SymbolLabel::SymbolLabel(const QString &symbol, const QString &text, const QFont &font, OColorRef color,
                         QWidget *parent)
    : QWidget(parent)
    , m_symbol(symbol)
    , m_text(text)
    , m_font(font)
    , m_color(color)
{
    setAccessibleName(text);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void SymbolLabel::setText(const QString &text)
{
    // An unchanged text costs no new layout, which matters to rows that set their labels again for
    // each task shown.
    if (text == m_text)
        return;
    m_text = text;
    setAccessibleName(text);
    updateGeometry();
    update();
}

void SymbolLabel::setColor(OColorRef color)
{
    // A colour has no effect on the size, so a repaint is enough.
    m_color = color;
    update();
}

QSize SymbolLabel::sizeHint() const
{
    const QFontMetricsF metrics(m_font);
    const qreal box = Symbols::boxSize(m_font.pixelSize());
    // Rounded up, as a fraction of a pixel dropped here could cut the last letter.
    return {qCeil(box + gap + metrics.horizontalAdvance(m_text)), qCeil(std::max(box, metrics.height()))};
}

void SymbolLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QColor color = m_color.resolve();
    const qreal box = Symbols::boxSize(m_font.pixelSize());
    Symbols::paint(painter, QRectF(0, height() / 2.0 - box / 2, box, box), m_symbol, color);
    Painting::text(painter, QRectF(box + gap, 0, width() - box - gap, height()), m_text, m_font, color);
}
