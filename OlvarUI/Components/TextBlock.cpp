#include "OlvarUI/Components/TextBlock.h"

#include <QCache>
#include <QFontMetricsF>
#include <QPainter>
#include <QStaticText>
#include <QTextLayout>

namespace {

struct Lines
{
    QStringList texts;
    qreal lineHeight = 0;
    // Each line shaped once, for drawing again and again.
    QList<QStaticText> shaped;
    qreal textTop = 0; // where a line's text starts below the top of its line
};

Lines wrap(const QString &text, const QFont &font, qreal width, int maxLines)
{
    Lines out;
    const QFontMetricsF metrics(font);
    out.lineHeight = metrics.lineSpacing();
    QString flat = text;
    flat.replace(QChar::LineFeed, QChar::LineSeparator);
    QTextLayout layout(flat, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QList<std::pair<int, int>> ranges;
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(std::max<qreal>(1, width));
        ranges.append({line.textStart(), line.textLength()});
    }
    layout.endLayout();
    const int shown = std::min<int>(maxLines, int(ranges.size()));
    for (int i = 0; i < shown; ++i) {
        QString piece = flat.mid(ranges.at(i).first, ranges.at(i).second);
        if (i == shown - 1 && shown < ranges.size())
            piece = metrics.elidedText(flat.mid(ranges.at(i).first).replace(QChar::LineSeparator, u' '), Qt::ElideRight,
                                       width);
        out.texts.append(piece.remove(QChar::LineSeparator).trimmed());
    }
    return out;
}

// A board measures and paints the same titles and excerpts on every repaint: the wrapping of each
// is kept, per thread, for the texts seen last. The returned lines live in the cache until the
// next text is wrapped.
Lines *wrapped(const QString &text, const QFont &font, qreal width, int maxLines)
{
    thread_local QCache<QString, Lines> cache(4000);
    // toString, not key: it also tells fonts apart by letter and word spacing.
    const QString key = font.toString() + QChar(0x1f) + QString::number(qRound(width * 4)) + QChar(0x1f)
        + QString::number(maxLines) + QChar(0x1f) + text;
    if (Lines *hit = cache.object(key))
        return hit;
    auto *made = new Lines(wrap(text, font, width, maxLines));
    made->textTop = (made->lineHeight - QFontMetricsF(font).height()) / 2;
    cache.insert(key, made);
    return made;
}

// Shaping waits for the first paint: a board measures every tile but paints only those in view.
const QList<QStaticText> &shaped(Lines &lines, const QFont &font)
{
    if (lines.shaped.size() != lines.texts.size()) {
        lines.shaped.clear();
        for (const QString &line : std::as_const(lines.texts)) {
            QStaticText text(line);
            text.setTextFormat(Qt::PlainText);
            text.setPerformanceHint(QStaticText::AggressiveCaching);
            text.prepare(QTransform(), font);
            lines.shaped.append(text);
        }
    }
    return lines.shaped;
}

} // namespace

namespace TextBlock {

qreal height(const QString &text, const QFont &font, qreal width, int maxLines)
{
    const Lines *lines = wrapped(text, font, width, maxLines);
    return std::max<qsizetype>(1, lines->texts.size()) * lines->lineHeight;
}

void draw(QPainter &painter, const QRectF &rect, const QString &text, const QFont &font, const QColor &color,
          int maxLines, bool struckThrough)
{
    Lines *lines = wrapped(text, font, rect.width(), maxLines);
    QFont shown = font;
    shown.setStrikeOut(struckThrough);
    painter.save();
    painter.setFont(shown);
    painter.setPen(color);
    qreal y = rect.top();
    for (const QStaticText &line : shaped(*lines, font)) {
        painter.drawStaticText(QPointF(rect.left(), y + lines->textTop), line);
        y += lines->lineHeight;
    }
    painter.restore();
}

} // namespace TextBlock
