#pragma once

#include "OlvarCore/Teleprompter/PrompterBlock.h"

#include <QList>
#include <QRectF>
#include <QTextLayout>

#include <memory>
#include <optional>
#include <vector>

class QPainter;

// The teleprompter's text column laid out once per (font size, width): each block a text layout
// (its marker a second one), its top within the column, and the column's height. A frame draws
// only the blocks that meet the visible stretch, found by binary search on their tops; moving the
// text lays nothing out again.
//
// A long script takes a good part of a second to lay out, so a column may be laid out from the top
// as far as it is needed and the rest later: each block's place depends only on the blocks above
// it, so the blocks come out the same either way. Until it is complete, its height is that of the
// blocks laid out so far.
class PrompterLayout
{
public:
    PrompterLayout() = default;
    // Every block laid out.
    PrompterLayout(const QList<PrompterBlock> &blocks, qreal fontSize, qreal width);
    // Only the blocks that start above `through` (logical pixels from the column's top) laid out.
    PrompterLayout(const QList<PrompterBlock> &blocks, qreal fontSize, qreal width, qreal through);

    qreal fontSize() const { return m_fontSize; }
    qreal width() const { return m_width; }
    qreal height() const { return m_height; }
    bool isEmpty() const { return m_lines.empty(); }
    bool isComplete() const { return m_lines.size() == size_t(m_blocks.size()); }
    // Lays out the blocks that start above `through` and are not yet laid out.
    void layOutThrough(qreal through);
    // Lays out blocks, at least one, until `budget` nanoseconds have passed; true once complete.
    bool layOutFor(qint64 budget);
    // The blocks whose extent meets [top, bottom) of the column, as an index range.
    std::pair<size_t, size_t> visible(qreal top, qreal bottom) const;
    // Draws blocks [from, to) with the column's origin at the painter's origin.
    void draw(QPainter &painter, size_t from, size_t to) const;
    // Draws what lies in the column's stretch [top, bottom), skipping the lines of long blocks
    // that fall outside it, laying out first the blocks it needs; false when no block meets it.
    bool drawStretch(QPainter &painter, qreal top, qreal bottom);

    // The texts and colours one block is drawn with; for tests.
    struct Run
    {
        QString text;
        QColor color;
        bool italic = false;
        bool bold = false;
    };
    QList<Run> runs(size_t block) const;

    // The teleprompter's two inks: yellow for what stands out, white at an opacity for the rest.
    static const QColor &highlight();
    static QColor white(qreal opacity = 1);

private:
    struct Line
    {
        std::unique_ptr<QTextLayout> marker;
        std::unique_ptr<QTextLayout> text;
        qreal top = 0;
        qreal height = 0;
        bool quote = false;
    };
    // The look of one kind of block, the same for every block of that kind.
    struct Face
    {
        QFont font;
        qreal minimumHeight = 0; // one line of the font, for a block without text
    };
    void layOutNext();
    const Face &face(PrompterBlock::Kind kind);
    void drawLine(QPainter &painter, const Line &line, const QRectF &clip) const;

    QList<PrompterBlock> m_blocks;
    qreal m_fontSize = 0;
    qreal m_width = 0;
    qreal m_height = 0;
    qreal m_nextTop = 0; // where the next block to lay out starts
    std::vector<Line> m_lines;
    std::vector<std::optional<Face>> m_faces; // by kind, made when first needed
};
