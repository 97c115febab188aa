#pragma once

#include "OlvarCore/Teleprompter/PrompterBlock.h"

#include <QList>
#include <QRectF>
#include <QTextLayout>

#include <memory>
#include <vector>

class QPainter;

// The teleprompter's text column laid out once per (font size, width): each block a text layout
// (its marker a second one), its top within the column, and the column's height. A frame draws
// only the blocks that meet the visible stretch, found by binary search on their tops; moving the
// text lays nothing out again.
class PrompterLayout
{
public:
    PrompterLayout() = default;
    PrompterLayout(const QList<PrompterBlock> &blocks, qreal fontSize, qreal width);

    qreal fontSize() const { return m_fontSize; }
    qreal width() const { return m_width; }
    qreal height() const { return m_height; }
    bool isEmpty() const { return m_lines.empty(); }
    // The blocks whose extent meets [top, bottom) of the column, as an index range.
    std::pair<size_t, size_t> visible(qreal top, qreal bottom) const;
    // Draws blocks [from, to) with the column's origin at the painter's origin.
    void draw(QPainter &painter, size_t from, size_t to) const;
    // Draws what lies in the column's stretch [top, bottom), skipping the lines of long blocks
    // that fall outside it; false when no block meets it.
    bool drawStretch(QPainter &painter, qreal top, qreal bottom) const;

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
    void drawLine(QPainter &painter, const Line &line, const QRectF &clip) const;

    qreal m_fontSize = 0;
    qreal m_width = 0;
    qreal m_height = 0;
    std::vector<Line> m_lines;
};
