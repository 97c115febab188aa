/*
 * Paints and measures single lines of text, keeping the results so that repeated paints skip
 * eliding and shaping. paint() draws a line that lineFor() has laid out or found in its cache, and
 * hands other alignments and texts with separators to Painting::text(). width() has a cache of its
 * own. Neither cache is locked, so all calls must come from one thread.
 */
#include "OlvarApp/Calendar/CalendarText.h"

#include "OlvarUI/Components/Painting.h"

#include <QFontMetricsF>
#include <QHash>
#include <QPaintDevice>
#include <QPainter>
#include <QTextLayout>

#include <memory>

namespace CalendarText {

namespace {

// Everything the layout depends on. The colour, the rectangle's height and the alignment are
// applied only when drawing and stay out; anything new that lineFor() reads must be added here and
// to qHash().
struct LineKey
{
    QString text;
    QString font;
    qreal width;
    int dpi;
    Qt::LayoutDirection direction;

    friend bool operator==(const LineKey &, const LineKey &) = default;
};

size_t qHash(const LineKey &key, size_t seed = 0)
{
    return qHashMulti(seed, key.text, key.font, key.width, key.dpi, int(key.direction));
}

// The elided text laid out as QPainter lays out a single line inside a rectangle: line breaks and
// tabs as spaces, trailing spaces kept, one line at the top of its own box.
struct Line
{
    QTextLayout layout;
    // Centres the text in paint(), while naturalWidth decides whether it needs clipping.
    qreal advance = 0;
    qreal naturalWidth = 0;
    qreal height = 0;
};

// Titles come and go with boards and edits; past this many lines the cache starts over.
constexpr qsizetype keptLines = 4096;

// Never destroyed: shaped lines hold font engines, which must not outlive the application.
QHash<LineKey, std::shared_ptr<Line>> &lines()
{
    static auto *cache = new QHash<LineKey, std::shared_ptr<Line>>;
    return *cache;
}

QHash<QPair<QString, QString>, qreal> &widths()
{
    static auto *cache = new QHash<QPair<QString, QString>, qreal>;
    return *cache;
}

// Characters that make QPainter split or pick among several texts: not a single plain line.
bool isPlainLine(const QString &text)
{
    for (QChar c : text)
        if (c == QChar(0x9C) || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            return false;
    return true;
}

// Returns shared ownership, so a caller's line survives a later clearing of the cache.
std::shared_ptr<Line> lineFor(const QPainter &painter, const QRectF &rect, const QString &text, const QFont &font)
{
    const QPaintDevice *device = painter.device();
    LineKey key{text, font.key(), rect.width(), device ? device->logicalDpiY() : 0, painter.layoutDirection()};
    auto &cache = lines();
    if (const auto found = cache.constFind(key); found != cache.cend())
        return *found;

    const QFontMetricsF metrics(font);
    // The tolerance of 0.5 keeps a text 100.4 wide whole in a width of 100 instead of eliding it
    // over a rounding difference.
    QString shown = metrics.horizontalAdvance(text) > rect.width() + 0.5
        ? metrics.elidedText(text, Qt::ElideRight, rect.width())
        : text;
    for (QChar &c : shown)
        if (c == u'\r' || c == u'\n' || c == u'\t')
            c = u' ';
    auto line = std::make_shared<Line>();
    line->layout.setText(shown);
    line->layout.setFont(device ? QFont(font, device) : font);
    QTextOption option;
    option.setTextDirection(painter.layoutDirection());
    // Left even for centred text: the line below is far wider than the rectangle, and paint() does
    // the centring.
    option.setAlignment(Qt::AlignLeft);
    option.setFlags(QTextOption::IncludeTrailingSpaces);
    line->layout.setTextOption(option);
    line->layout.setCacheEnabled(true);
    // An empty text gets no line at all, so paint() must check for it before calling lineAt(0).
    if (!shown.isEmpty()) {
        line->layout.beginLayout();
        QTextLine only = line->layout.createLine();
        // Wide enough that nothing wraps; the text has already been elided to fit.
        only.setLineWidth(0x01000000);
        only.setPosition(QPointF(0, 0));
        line->layout.endLayout();
        line->advance = only.horizontalAdvance();
        line->naturalWidth = only.naturalTextWidth();
        line->height = only.ascent() + only.descent();
    }
    if (cache.size() >= keptLines)
        cache.clear();
    cache.insert(key, line);
    return line;
}

} // namespace

void paint(QPainter &painter, const QRectF &rect, const QString &text, const QFont &font, const QColor &color,
           Qt::Alignment alignment)
{
    const Qt::Alignment horizontal = alignment & Qt::AlignHorizontal_Mask;
    const Qt::Alignment vertical = alignment & Qt::AlignVertical_Mask;
    const bool handled = (horizontal == Qt::AlignLeft || horizontal == Qt::AlignHCenter)
        && (vertical == Qt::AlignVCenter || vertical == Qt::AlignTop) && isPlainLine(text);
    if (!handled) {
        Painting::text(painter, rect, text, font, color, alignment);
        return;
    }
    const std::shared_ptr<Line> line = lineFor(painter, rect, text, font);
    if (line->layout.text().isEmpty())
        return;
    const qreal yoff = vertical == Qt::AlignVCenter ? (rect.height() - line->height) / 2 : 0;
    const qreal boxX = horizontal == Qt::AlignHCenter ? (rect.width() - line->naturalWidth) / 2 : 0;
    const qreal xoff = horizontal == Qt::AlignHCenter ? (rect.width() - line->advance) / 2 : 0;
    painter.save();
    painter.setPen(color);
    // Clips only when the text leaves the rectangle, which spares the usual case a change of clip.
    if (!rect.contains(QRectF(rect.x() + boxX, rect.y() + yoff, line->naturalWidth, line->height)))
        painter.setClipRect(rect, Qt::IntersectClip);
    line->layout.lineAt(0).draw(&painter, QPointF(rect.x() + xoff, rect.y() + yoff));
    painter.restore();
}

// The full width of the text without eliding, kept by font and text; the cache starts over at the
// same limit as the lines.
qreal width(const QFont &font, const QString &text)
{
    auto &cache = widths();
    const QPair<QString, QString> key(font.key(), text);
    if (const auto found = cache.constFind(key); found != cache.cend())
        return *found;
    const qreal advance = Painting::textSize(font, text).width();
    if (cache.size() >= keptLines)
        cache.clear();
    cache.insert(key, advance);
    return advance;
}

} // namespace CalendarText
