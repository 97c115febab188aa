/*
 * Lays items out in equally wide columns, row by row. place works out a frame for each item from a
 * rectangle, using columnsFor for the column count and width; heightForWidth and setGeometry both
 * go through it, so the height asked for matches the placement. The layout owns an item from
 * addItem until takeAt hands it back.
 */
#include "OlvarApp/Home/AdaptiveGrid.h"

#include <QWidget>
#include <QtMath>

#include <algorithm>

AdaptiveGrid::AdaptiveGrid(Columns columns, qreal rowSpacing, qreal outset, QWidget *parent)
    : QLayout(parent)
    , m_columns(columns)
    , m_rowSpacing(rowSpacing)
    , m_outset(outset)
{
    setContentsMargins(0, 0, 0, 0);
}

AdaptiveGrid::~AdaptiveGrid()
{
    // takeAt shortens the list, so index 0 is the next item each time. Deleting a layout item does
    // not delete its widget.
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

void AdaptiveGrid::addItem(QLayoutItem *item)
{
    m_items.append(item);
}

QLayoutItem *AdaptiveGrid::itemAt(int index) const
{
    return index >= 0 && index < m_items.size() ? m_items[index] : nullptr;
}

QLayoutItem *AdaptiveGrid::takeAt(int index)
{
    if (index < 0 || index >= m_items.size())
        return nullptr;
    return m_items.takeAt(index);
}

// n columns need n minimums and n - 1 gaps; adding one gap to the width makes that a plain
// division. With minimum 100, spacing 12 and width 440, 452 / 112 gives 4 columns of (440 - 36) /
// 4 = 101. With fitsItems and two items it is 2 columns of 214. The maximum caps the width last
// and does not change the count.
std::pair<int, qreal> AdaptiveGrid::columnsFor(qreal width, int items) const
{
    const qreal spacing = m_columns.spacing;
    int n
        = m_columns.minimum <= 0 ? 1 : std::max(1, int(std::floor((width + spacing) / (m_columns.minimum + spacing))));
    if (m_columns.fitsItems && items > 0)
        n = std::min(n, items);
    qreal columnWidth = std::max<qreal>(0, (width - spacing * (n - 1)) / n);
    if (m_columns.maximum)
        columnWidth = std::min(columnWidth, *m_columns.maximum);
    return {n, columnWidth};
}

QList<QRect> AdaptiveGrid::place(const QRect &rect) const
{
    // Items reach beyond their cells, and beyond the layout's rectangle, into the page's margins.
    const QRectF area(rect);
    const int shown
        = int(std::count_if(m_items.cbegin(), m_items.cend(), [](QLayoutItem *i) { return !i->isEmpty(); }));
    const auto [n, columnWidth] = columnsFor(area.width(), shown);
    QList<QRect> frames;
    frames.reserve(m_items.size());
    qreal y = area.top();
    int column = 0;
    qreal rowHeight = 0;
    for (QLayoutItem *item : m_items) {
        if (item->isEmpty()) {
            // Keeps the frames in step with m_items, as setGeometry pairs them by index; being
            // invalid, the frame is skipped there.
            frames.append(QRect());
            continue;
        }
        if (column == n) {
            y += rowHeight + m_rowSpacing;
            column = 0;
            rowHeight = 0;
        }
        const qreal x = area.left() + column * (columnWidth + m_columns.spacing);
        // The size hint includes the outset on both sides. A hint of 132 with an outset of 16
        // counts as 100 in the row, and the frame grows back to 132.
        const qreal h = std::max(0, item->sizeHint().height()) - 2 * m_outset;
        rowHeight = std::max(rowHeight, h);
        frames.append(QRectF(x - m_outset, y - m_outset, columnWidth + 2 * m_outset, h + 2 * m_outset).toRect());
        ++column;
    }
    return frames;
}

int AdaptiveGrid::heightForWidth(int width) const
{
    const QList<QRect> frames = place(QRect(0, 0, width, 0));
    int bottom = 0;
    for (const QRect &frame : frames)
        if (frame.isValid())
            bottom = std::max(bottom, frame.bottom() + 1 - qRound(m_outset));
    return bottom;
}

QSize AdaptiveGrid::sizeHint() const
{
    const int width = qCeil(m_columns.minimum);
    return {width, heightForWidth(width)};
}

QSize AdaptiveGrid::minimumSize() const
{
    return {qCeil(m_columns.minimum), 0};
}

void AdaptiveGrid::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    const QList<QRect> frames = place(rect);
    for (qsizetype i = 0; i < m_items.size(); ++i)
        if (frames[i].isValid())
            m_items[i]->setGeometry(frames[i]);
}
