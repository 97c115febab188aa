/*
 * Draws the shapes the widgets share and measures text the same way it draws it. Wrapped text goes
 * through linesOf(), which both wrappedHeight() and wrappedText() use, so a caller can reserve a
 * height first and the drawing will fill exactly that. shrunkFont() and eyebrowFont() likewise
 * give a caller the very font that shrinkingText() and eyebrow() paint with. signedOutTile() puts
 * these together into one centred block.
 */
#include "OlvarWidgets/WidgetPieces.h"

#include "OlvarUI/Components/Painting.h"
#include "OlvarUI/Theme/Fonts.h"
#include "OlvarUI/Theme/Symbols.h"
#include "OlvarUI/Theme/Theme.h"
#include "OlvarUI/Theme/Tokens.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

namespace WidgetPieces {

QFont font(qreal pixelSize, QFont::Weight weight)
{
    return OFont::system(pixelSize, weight);
}

void background(QPainter &painter, const QRectF &rect)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(oColor(OColors::paper));
    painter.drawRoundedRect(rect, cornerRadius, cornerRadius);
    painter.restore();
}

// Metrics taken from this font include the letter spacing, so widths measured with it match the
// painted caption.
QFont eyebrowFont()
{
    QFont f = font(10, QFont::DemiBold);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
    return f;
}

// Only the corner and width of the rectangle count; its height is ignored in favour of the font's
// own, which the caller can add to its position to go on below.
qreal eyebrow(QPainter &painter, const QRectF &rect, const QString &text)
{
    const QFont f = eyebrowFont();
    const qreal height = QFontMetricsF(f).height();
    Painting::text(painter, QRectF(rect.topLeft(), QSizeF(rect.width(), height)), text, f,
                   oColor(OColors::inkTertiary));
    return height;
}

void signedOutTile(QPainter &painter, const QRectF &rect)
{
    constexpr qreal padding = 16;
    constexpr qreal spacing = 6;
    const QRectF area = rect.adjusted(padding, padding, -padding, -padding);
    const QString title = QCoreApplication::translate("OlvarWidgets", "Olvar Planner");
    const QString hint = QCoreApplication::translate("OlvarWidgets", "Open the app to sign in");
    const qreal symbol = Symbols::boxSize(22);
    const QFont titleFont = OFont::headline();
    const QFont hintFont = OFont::caption();
    const qreal titleHeight = QFontMetricsF(titleFont).height();
    // Must use the same font, width and line limit as the wrappedText() call below, or the block
    // would no longer be centred.
    const qreal hintHeight = wrappedHeight(hint, hintFont, area.width(), 3);
    const qreal total = symbol + spacing + titleHeight + spacing + hintHeight;
    // Half the spare height goes above the block: an area 120 high with a total of 90 starts it 15
    // down. A block taller than the area sticks out equally at top and bottom.
    qreal y = area.top() + (area.height() - total) / 2;
    Symbols::paint(painter, QRectF(area.center().x() - symbol / 2, y, symbol, symbol), QStringLiteral("checklist"),
                   oColor(OColors::inkSecondary));
    y += symbol + spacing;
    Painting::text(painter, QRectF(area.left(), y, area.width(), titleHeight), title, titleFont, oColor(OColors::ink),
                   Qt::AlignCenter);
    y += titleHeight + spacing;
    wrappedText(painter, QRectF(area.left(), y, area.width(), hintHeight), hint, hintFont,
                oColor(OColors::inkSecondary), 3, Qt::AlignHCenter);
}

namespace {
// Lays the text out in lines of the width; the last allowed line takes the rest, elided.
QStringList linesOf(const QString &text, const QFont &font, qreal width, int maxLines)
{
    QStringList lines;
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    while (lines.size() < maxLines) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // The width decides where the line ends, so it must be set before textLength() is read.
        line.setLineWidth(width);
        // With a limit of 3, two lines are wrapped and the third takes all the text from its start
        // onwards, elided only if it is too wide. simplified() turns line breaks in that remainder
        // into spaces, since it is drawn as one line. A limit of 0 gives no lines.
        if (lines.size() == maxLines - 1) {
            lines.append(QFontMetricsF(font).elidedText(text.mid(line.textStart()).simplified(), Qt::ElideRight, width));
            break;
        }
        lines.append(text.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    return lines;
}
} // namespace

qreal wrappedHeight(const QString &text, const QFont &font, qreal width, int maxLines)
{
    return linesOf(text, font, width, maxLines).size() * QFontMetricsF(font).height();
}

qreal wrappedText(QPainter &painter, const QRectF &rect, const QString &text, const QFont &font, const QColor &color,
                  int maxLines, Qt::Alignment alignment)
{
    const qreal lineHeight = QFontMetricsF(font).height();
    const QStringList lines = linesOf(text, font, rect.width(), maxLines);
    painter.save();
    painter.setFont(font);
    painter.setPen(color);
    qreal y = rect.top();
    for (const QString &line : lines) {
        // Each line is drawn singly in a box of its own, so the painter cannot wrap it a second
        // time.
        painter.drawText(QRectF(rect.left(), y, rect.width(), lineHeight),
                         int(alignment | Qt::AlignVCenter) | Qt::TextSingleLine, line);
        y += lineHeight;
    }
    painter.restore();
    return y - rect.top();
}

QFont shrunkFont(const QString &text, const QFont &font, qreal width, qreal minimumScale)
{
    const qreal natural = QFontMetricsF(font).horizontalAdvance(text);
    // Text that fits keeps its font. The second test covers text with no width and keeps the
    // division below from dividing by zero.
    if (natural <= width || natural <= 0)
        return font;
    QFont shrunk = font;
    // A 20-pixel font whose text is 200 wide in a width of 150 would scale by 0.75; with a minimum
    // of 0.8 it stops at 16 pixels, about 160 wide, and is still too long. The font must have its
    // size set in pixels, because pixelSize() is -1 for one set in points.
    shrunk.setPixelSize(qMax(1, qRound(font.pixelSize() * qMax(minimumScale, width / natural))));
    return shrunk;
}

void shrinkingText(QPainter &painter, const QRectF &rect, const QString &text, const QFont &font, const QColor &color,
                   qreal minimumScale, Qt::Alignment alignment)
{
    Painting::text(painter, rect, text, shrunkFont(text, font, rect.width(), minimumScale), color, alignment);
}

} // namespace WidgetPieces
