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

using Ranges = QList<std::pair<int, int>>;

// Where the lines of `flat`'s first `length` characters start and how long each is.
Ranges breakLines(const QString &flat, qsizetype length, const QFont &font, qreal width)
{
    QTextLayout layout(length < flat.size() ? flat.left(length) : flat, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    Ranges ranges;
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(std::max<qreal>(1, width));
        ranges.append({line.textStart(), line.textLength()});
    }
    layout.endLayout();
    return ranges;
}

// A cut that does not split a surrogate pair.
qsizetype cutAt(const QString &text, qsizetype length)
{
    if (length >= text.size())
        return text.size();
    return text.at(length - 1).isHighSurrogate() ? length + 1 : length;
}

// A guess, on the high side for words of average letters, of how many characters one line holds.
qsizetype lineRoom(const QFontMetricsF &metrics, qreal width)
{
    return qsizetype(std::max<qreal>(1, width) / std::max<qreal>(1, metrics.averageCharWidth()) * 1.5) + 8;
}

// A note may run to thousands of letters of which two lines show, and layouts ask for its height
// at many widths, down to a few letters wide. Where a line breaks depends only on the letters up
// to the break, so only a prefix is laid out: long enough that a line starts after the lines
// shown. Every line but the prefix's last is then the whole text's own, and the one after them
// says that the text goes on. A guess that falls short is doubled, and the whole text laid out
// when the prefix reaches it.
Ranges leadingLines(const QString &flat, const QFont &font, qreal width, int maxLines, qsizetype room)
{
    for (qsizetype length = room * (maxLines + 1); length < flat.size(); length *= 2) {
        Ranges ranges = breakLines(flat, cutAt(flat, length), font, width);
        if (ranges.size() > maxLines)
            return ranges.first(maxLines + 1);
    }
    return breakLines(flat, flat.size(), font, width);
}

// The last line shown, ending in an ellipsis. Only what can reach the width is measured: once a
// prefix has to be cut well before its end, the cut is the whole text's cut.
QString elidedFrom(const QString &flat, qsizetype start, const QFontMetricsF &metrics, qreal width, qsizetype room)
{
    for (qsizetype length = room; start + length < flat.size(); length *= 2) {
        const QString part = flat.mid(start, cutAt(flat, start + length) - start).replace(QChar::LineSeparator, u' ');
        const QString elided = metrics.elidedText(part, Qt::ElideRight, width);
        if (elided.size() + 8 < part.size())
            return elided;
    }
    return metrics.elidedText(flat.mid(start).replace(QChar::LineSeparator, u' '), Qt::ElideRight, width);
}

Lines wrap(const QString &text, const QFont &font, qreal width, int maxLines)
{
    Lines out;
    const QFontMetricsF metrics(font);
    out.lineHeight = metrics.lineSpacing();
    QString flat = text;
    flat.replace(QChar::LineFeed, QChar::LineSeparator);
    const qsizetype room = lineRoom(metrics, width);
    const Ranges ranges = leadingLines(flat, font, width, maxLines, room);
    const int shown = std::min<int>(maxLines, int(ranges.size()));
    for (int i = 0; i < shown; ++i) {
        QString piece = flat.mid(ranges.at(i).first, ranges.at(i).second);
        if (i == shown - 1 && shown < ranges.size())
            piece = elidedFrom(flat, ranges.at(i).first, metrics, width, room);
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

QStringList lines(const QString &text, const QFont &font, qreal width, int maxLines)
{
    return wrapped(text, font, width, maxLines)->texts;
}

qreal height(const QString &text, const QFont &font, qreal width, int maxLines)
{
    const Lines *lines = wrapped(text, font, width, maxLines);
    return std::max<qsizetype>(1, lines->texts.size()) * lines->lineHeight;
}

qreal advanceUpTo(const QString &text, const QFont &font, qreal width)
{
    // A note of hundreds of letters is past a hint's width within its first line's worth: the
    // rest would be shaped for nothing. A prefix well past the width stands for the whole text.
    const QFontMetricsF metrics(font);
    const qsizetype room = lineRoom(metrics, width);
    if (text.size() > room) {
        const qreal prefix = metrics.horizontalAdvance(text.left(cutAt(text, room)));
        if (prefix > width + 2 * metrics.averageCharWidth())
            return prefix;
    }
    return metrics.horizontalAdvance(text);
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
