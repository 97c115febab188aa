/*
 * Stacks a script's blocks down a column and paints any stretch of it. Blocks are laid out
 * strictly in order, each placed below the last, so the work can stop after any block and go on
 * later: up to a depth, for a time budget, or to the end. Finding, drawing and listing blocks work
 * on those laid out so far; only drawing a stretch first lays out what it needs.
 */
#include "OlvarApp/Script/Teleprompter/PrompterLayout.h"

#include "OlvarCore/Teleprompter/TeleprompterRules.h"
#include "OlvarUI/Theme/Fonts.h"

#include <QElapsedTimer>
#include <QPainter>

#include <algorithm>
#include <limits>

namespace {

using Ink = PrompterLayout;

QFont rowFont(PrompterBlock::Kind kind, qreal f)
{
    QFont font = kind == PrompterBlock::Kind::Heading ? OFont::system(f * 1.08, QFont::Bold)
                                                      : OFont::system(f, QFont::DemiBold);
    font.setItalic(kind == PrompterBlock::Kind::Quote);
    return font;
}

// Lines of `width`, `spacing` apart; the layout's height.
qreal layOut(QTextLayout &layout, qreal width, qreal spacing)
{
    layout.beginLayout();
    qreal y = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // A wide marker can leave no room, or less than none, in a narrow column; the line still
        // gets a width of 1.
        line.setLineWidth(std::max<qreal>(1, width));
        line.setPosition(QPointF(0, y));
        y += line.height() + spacing;
    }
    layout.endLayout();
    // The spacing added after the last line comes off again: three lines of 40 with spacing 10
    // leave y at 150 and return 140.
    return layout.lineCount() > 0 ? y - spacing : 0;
}

} // namespace

QColor PrompterLayout::white(qreal opacity)
{
    QColor color(Qt::white);
    color.setAlphaF(float(opacity));
    return color;
}

const QColor &PrompterLayout::highlight()
{
    static const QColor yellow(0xFF, 0xD6, 0x0A);
    return yellow;
}

// No block starts beyond infinity, so this lays out the whole script at once.
PrompterLayout::PrompterLayout(const QList<PrompterBlock> &blocks, qreal fontSize, qreal width)
    : PrompterLayout(blocks, fontSize, width, std::numeric_limits<qreal>::infinity())
{
}

PrompterLayout::PrompterLayout(const QList<PrompterBlock> &blocks, qreal fontSize, qreal width, qreal through)
    : m_blocks(blocks)
    , m_fontSize(fontSize)
    , m_width(width)
    , m_faces(4)
{
    m_lines.reserve(size_t(blocks.size()));
    layOutThrough(through);
}

const PrompterLayout::Face &PrompterLayout::face(PrompterBlock::Kind kind)
{
    // Slots are indexed by the kind's value and filled on first use; a fifth kind would need a
    // fifth slot in the constructor.
    std::optional<Face> &face = m_faces.at(size_t(kind));
    if (!face) {
        const QFont font = rowFont(kind, m_fontSize);
        face = Face{font, QFontMetricsF(font).height()};
    }
    return *face;
}

void PrompterLayout::layOutThrough(qreal through)
{
    while (!isComplete() && m_nextTop < through)
        layOutNext();
}

// The budget is in nanoseconds and is checked only between blocks, so a long block can overrun it.
// At least one block is laid out per call, even with a budget of 0, so repeated calls do reach the
// end.
bool PrompterLayout::layOutFor(qint64 budget)
{
    QElapsedTimer timer;
    timer.start();
    do {
        if (!isComplete())
            layOutNext();
    } while (!isComplete() && timer.nsecsElapsed() < budget);
    return isComplete();
}

void PrompterLayout::layOutNext()
{
    // The number of finished lines is also the index of the next block, so callers check
    // isComplete() first.
    const PrompterBlock &block = m_blocks.at(qsizetype(m_lines.size()));
    const qreal f = m_fontSize;
    Line line;
    line.quote = block.kind == PrompterBlock::Kind::Quote;
    const Face &look = face(block.kind);
    const bool heading = block.kind == PrompterBlock::Kind::Heading;

    // The text, run by run: highlighted where bold (or in a heading), cues dimmed and italic.
    QString text;
    // The ranges follow one another without gaps or overlaps, which lets runs() cut the text back
    // into its pieces.
    QList<QTextLayout::FormatRange> formats;
    for (const PrompterSegment &segment : block.segments) {
        const bool highlighted = segment.strong || heading;
        for (const TeleprompterRules::CuePiece &piece : TeleprompterRules::splitCues(segment.text)) {
            if (piece.text.isEmpty())
                continue;
            QTextCharFormat format;
            // A cue stays dim even inside bold text or a heading.
            if (piece.cue) {
                format.setForeground(Ink::white(0.4));
                format.setFontItalic(true);
            } else {
                format.setForeground(highlighted ? highlight() : QColor(Qt::white));
            }
            formats.append({int(text.size()), int(piece.text.size()), format});
            text += piece.text;
        }
    }
    qreal indent = line.quote ? f * 0.6 : 0;
    if (block.marker) {
        line.marker = std::make_unique<QTextLayout>(*block.marker, look.font);
        QTextCharFormat dim;
        dim.setForeground(Ink::white(0.55));
        line.marker->setFormats({{0, int(block.marker->size()), dim}});
        line.marker->beginLayout();
        QTextLine markerLine = line.marker->createLine();
        markerLine.setPosition(QPointF(0, 0));
        line.marker->endLayout();
        // The text wraps beside the marker, not under it. At size 50, a quote with a marker 20
        // wide indents by 30 + 20 + 15 = 65.
        indent += markerLine.naturalTextWidth() + f * 0.3;
    }
    QTextOption wrapping;
    wrapping.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    line.text = std::make_unique<QTextLayout>(text, look.font);
    line.text->setTextOption(wrapping);
    line.text->setFormats(formats);
    line.text->setCacheEnabled(true);
    line.text->setPosition(QPointF(indent, 0));
    // A block without text still takes the height of one line of its font.
    line.height = std::max<qreal>(layOut(*line.text, m_width - indent, f * 0.25), look.minimumHeight);
    line.top = m_nextTop;
    m_nextTop += line.height + f * 0.6;
    // The gap belongs between blocks, so the total leaves out the last one: at size 50 a first
    // block 60 high puts the next top at 90, but the height is 60.
    m_height = m_nextTop - f * 0.6;
    m_lines.push_back(std::move(line));
}

// Both searches are binary and rely on tops and bottoms growing from block to block. The result is
// a half-open range; a block that only touches an edge is left out.
std::pair<size_t, size_t> PrompterLayout::visible(qreal top, qreal bottom) const
{
    // The first block that ends below `top`, then every block that starts above `bottom`.
    const auto first = std::partition_point(m_lines.begin(), m_lines.end(),
                                            [top](const Line &line) { return line.top + line.height <= top; });
    const auto last = std::partition_point(first, m_lines.end(), [bottom](const Line &line) { return line.top < bottom; });
    return {size_t(first - m_lines.begin()), size_t(last - m_lines.begin())};
}

void PrompterLayout::draw(QPainter &painter, size_t from, size_t to) const
{
    for (size_t i = from; i < to && i < m_lines.size(); ++i)
        drawLine(painter, m_lines[i], QRectF());
}

bool PrompterLayout::drawStretch(QPainter &painter, qreal top, qreal bottom)
{
    // Glyphs may reach a little past their line's box (accents, italics): a quarter of the text
    // size of margin. Every line drawn is filled whole, so a wider margin costs dearly.
    const qreal margin = 0.25 * m_fontSize;
    // Layout must reach past the margin before the search, or blocks not yet laid out would be
    // missing from the picture.
    layOutThrough(bottom + margin);
    const auto [from, to] = visible(top - margin, bottom + margin);
    // The clip is a column's width wider on both sides, so it picks lines by height alone.
    const QRectF clip(-m_width, top - margin, 3 * m_width, bottom - top + 2 * margin);
    for (size_t i = from; i < to; ++i)
        drawLine(painter, m_lines[i], clip);
    return from < to;
}

void PrompterLayout::drawLine(QPainter &painter, const Line &line, const QRectF &clip) const
{
    const QPointF at(0, line.top);
    if (line.quote)
        painter.fillRect(QRectF(0, line.top, 3, line.height), Ink::white(0.3));
    // The marker needs its quote indent added here, while the text already carries its full indent
    // as the layout's position.
    if (line.marker)
        line.marker->draw(&painter, at + QPointF(line.quote ? m_fontSize * 0.6 : 0, 0));
    // The clip only picks the lines to draw; it does not cut them.
    line.text->draw(&painter, at, {}, clip);
}

// A block not laid out yet gives an empty list, as does one without text.
QList<PrompterLayout::Run> PrompterLayout::runs(size_t block) const
{
    QList<Run> out;
    if (block >= m_lines.size())
        return out;
    const QTextLayout &layout = *m_lines[block].text;
    for (const QTextLayout::FormatRange &range : layout.formats()) {
        Run run;
        run.text = layout.text().mid(range.start, range.length);
        run.color = range.format.foreground().color();
        run.italic = range.format.fontItalic() || layout.font().italic();
        // Weight comes from the block's font alone, so only headings count as bold; strong text
        // elsewhere shows by its colour.
        run.bold = layout.font().weight() >= QFont::Bold;
        out.append(run);
    }
    return out;
}
