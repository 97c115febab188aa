/*
 * Shows ideas in columns of uneven height and keeps widgets only for those near the visible area.
 * Ideas are dealt to columns by rough height ratios, then placed down each column by measured or
 * estimated heights, and relayout makes, measures and releases cells to fit. A position counts in
 * the full list and keys heights, ratios and cells; an index counts among the shown ideas and keys
 * places and columns. Staleness runs one way: a new split makes the slots stale, new slots make
 * the places stale, and relayout works through them in that order.
 */
#include "OlvarUI/Components/IdeaMasonryGrid.h"

#include "OlvarUI/Theme/Motion.h"

#include <QApplication>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QTimer>
#include <QtMath>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {

// Marks a height not known yet; measure never returns less than 0, so the two cannot be confused.
constexpr qreal unmeasured = -1;

// Spare cells kept for ideas that scroll in; more than a screenful would only hold memory.
constexpr qsizetype poolLimit = 64;

} // namespace

IdeaMasonryGrid::IdeaMasonryGrid(qreal spacing, Cell cell, QWidget *parent)
    : QWidget(parent)
    , m_spacing(std::max<qreal>(0, spacing))
    , m_cell(std::move(cell))
    , m_settle(new QTimer(this))
    , m_move(new OAnimatedValue(1, this))
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    m_settle->setSingleShot(true);
    m_settle->setInterval(settleMs);
    // The column count put aside by applyWidth takes effect only after the width has kept asking
    // for it until the timer runs out.
    connect(m_settle, &QTimer::timeout, this, [this] {
        m_measuredColumns = m_pendingColumns;
        relayout(true);
    });
    connect(m_move, &OAnimatedValue::changed, this, [this] { relayout(false); });
}

IdeaMasonryGrid::IdeaMasonryGrid(int columns, qreal spacing, Cell cell, QWidget *parent)
    : IdeaMasonryGrid(spacing, std::move(cell), parent)
{
    // Never below 1, as resizeEvent takes zero to mean that the count follows the width.
    m_fixedColumns = std::max(1, columns);
}

void IdeaMasonryGrid::setEstimate(Estimate estimate)
{
    m_estimate = std::move(estimate);
    // Only the places depend on the estimate; the columns are dealt by m_ratios and stay as they
    // are.
    m_placesStale = true;
    relayout(false);
}

void IdeaMasonryGrid::followScrollArea(QScrollArea *area)
{
    m_area = area;
    // Scrolling reaches the grid through the scroll bar; the filter on the viewport adds its
    // resizes and its first showing.
    connect(area->verticalScrollBar(), &QScrollBar::valueChanged, this, &IdeaMasonryGrid::followArea);
    area->viewport()->installEventFilter(this);
    followArea();
}

bool IdeaMasonryGrid::eventFilter(QObject *watched, QEvent *event)
{
    if (m_area && watched == m_area->viewport() && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        followArea();
    return QWidget::eventFilter(watched, event);
}

void IdeaMasonryGrid::followArea()
{
    if (!m_area)
        return;
    const QWidget *viewport = m_area->viewport();
    // The viewport in the grid's own coordinates: with the grid at the top of the scrolled
    // content, scrolling down by 300 gives a top of 300.
    const QRect visible(mapFromGlobal(viewport->mapToGlobal(QPoint(0, 0))), viewport->size());
    if (visible == m_visible)
        return;
    m_visible = visible;
    relayout(false);
}

QRect IdeaMasonryGrid::wantedArea() const
{
    if (!m_area)
        return QRect(0, 0, std::max(1, width()), unknownAreaHeight);
    // Until the area is on screen its size means little; the first screen is made all the same.
    const int height = m_area->viewport()->isVisible() ? m_visible.height()
                                                        : std::max(m_visible.height(), unknownAreaHeight);
    // A quarter of the height is added above and below: a view 800 high at 1000 wants 800 to 2000,
    // so short scrolls find their cells made.
    const int around = height / 4;
    return QRect(0, m_visible.top() - around, std::max(1, width()), height + 2 * around);
}

void IdeaMasonryGrid::setIdeas(const QList<PlannerIdea> &ideas)
{
    QList<qsizetype> every(ideas.size());
    std::iota(every.begin(), every.end(), qsizetype(0));
    setIdeas(ideas, every);
}

void IdeaMasonryGrid::setIdeas(const QList<PlannerIdea> &all, const QList<qsizetype> &shown)
{
    // A list shared with the one held is that list unchanged: nobody can write to it while it is
    // held here without taking a copy first.
    const bool sameList = all.constData() == m_all.constData() && all.size() == m_all.size();
    const QList<qsizetype> shownBefore = std::exchange(m_shown, shown);
    if (!sameList) {
        // The earlier ids must be read from the old list before adopt replaces it, because the old
        // positions mean nothing in the new one.
        const QList<PlannerIdea> before = m_all;
        QStringList idsBefore;
        idsBefore.reserve(shownBefore.size());
        for (const qsizetype position : shownBefore)
            idsBefore.append(before.at(position).id);
        adopt(all);
        m_ratios.resize(m_all.size());
        for (qsizetype i = 0; i < m_all.size(); ++i)
            m_ratios[i] = IdeaMasonry::heightEstimate(m_all.at(i));
        // The same ideas in the same order keep their columns whatever else changed in them.
        bool sameIDs = idsBefore.size() == m_shown.size();
        for (qsizetype i = 0; sameIDs && i < m_shown.size(); ++i)
            sameIDs = m_all.at(m_shown.at(i)).id == idsBefore.at(i);
        m_splitStale = m_splitStale || !sameIDs;
    } else {
        m_splitStale = m_splitStale || shownBefore != m_shown;
    }
    // The way back from position to index: showing positions 4 and 7 sets entry 4 to 0, entry 7 to
    // 1 and leaves the others at -1. The shown positions must all lie within the list.
    m_shownAt.fill(-1, m_all.size());
    for (qsizetype i = 0; i < m_shown.size(); ++i)
        m_shownAt[m_shown.at(i)] = i;
    // The keys are copied because release takes entries out of m_cells during the loop.
    const QList<qsizetype> made = m_cells.keys();
    for (const qsizetype position : made) {
        // Negative keys are the leftovers adopt sets aside. They are tested first, as they must
        // not be used to look into m_shownAt.
        if (position < 0 || m_shownAt.at(position) < 0)
            release(position);
    }
    // Comes after the release of leftovers, since rebind looks up an idea for each key and a
    // negative key has none.
    if (!sameList)
        rebind();
    m_placesStale = true;
    relayout(false);
}

// Carries measured heights and cells over to the new list by id, so an idea that only moved keeps
// its widget and its height.
void IdeaMasonryGrid::adopt(const QList<PlannerIdea> &all)
{
    const QList<PlannerIdea> before = std::exchange(m_all, all);
    const QList<qreal> heightsBefore = std::exchange(m_heights, QList<qreal>(m_all.size(), unmeasured));
    const QHash<qsizetype, QPointer<QWidget>> cellsBefore = std::exchange(m_cells, {});
    // The first earlier place of each id that had a height or a cell; a repeated id speaks for
    // its first occurrence only.
    QHash<QString, qsizetype> known;
    for (qsizetype i = 0; i < heightsBefore.size(); ++i) {
        if (heightsBefore.at(i) >= 0 || cellsBefore.contains(i))
            known.insert(before.at(i).id, i);
    }
    QSet<qsizetype> taken;
    // One earlier place serves one new idea: the first with that id takes the height and the cell,
    // a later one with the same id starts without either.
    for (qsizetype i = 0; !known.isEmpty() && i < m_all.size(); ++i) {
        const qsizetype then = known.value(m_all.at(i).id, -1);
        if (then < 0 || taken.contains(then))
            continue;
        taken.insert(then);
        // A measured height holds while its idea stays the same.
        if (heightsBefore.at(then) >= 0 && m_all.at(i) == before.at(then))
            m_heights[i] = heightsBefore.at(then);
        if (QPointer<QWidget> cell = cellsBefore.value(then))
            m_cells.insert(i, cell);
    }
    for (auto it = cellsBefore.cbegin(); it != cellsBefore.cend(); ++it) {
        // The key is negative even for position 0: 0 becomes -1 and 3 becomes -4, so leftovers
        // cannot collide with cells carried over.
        if (it.value() && !taken.contains(it.key()))
            m_cells.insert(-1 - it.key(), it.value()); // released below, as no longer shown
    }
}

void IdeaMasonryGrid::refreshCells()
{
    rebind();
    relayout(false);
}

void IdeaMasonryGrid::rebind()
{
    for (auto it = m_cells.begin(); it != m_cells.end(); ++it) {
        QWidget *existing = it.value();
        // The cell function may refill the widget it is given or return another; in the second
        // case the old one is deleted and the new one takes over its entry.
        QWidget *remade = m_cell ? m_cell(m_all.at(it.key()), existing) : existing;
        if (existing && remade != existing)
            existing->deleteLater();
        if (remade && remade->parentWidget() != this)
            remade->setParent(this);
        // setParent hides a widget, so a cell taken in just above has to be shown again.
        if (remade)
            remade->show();
        it.value() = remade;
        // New content may need another height. Ideas without a cell keep the height they had.
        m_heights[it.key()] = unmeasured;
    }
    m_placesStale = true;
}

QList<QStringList> IdeaMasonryGrid::split()
{
    // Deals the ideas if needed but lays nothing out, so the answer does not depend on the grid's
    // width having been applied to any cell.
    resplit();
    QList<QStringList> out(std::max(1, columnCount()));
    for (qsizetype i = 0; i < m_shown.size(); ++i)
        out[m_columnOf.at(i)].append(ideaAt(i).id);
    return out;
}

QWidget *IdeaMasonryGrid::cellAt(int column, int row) const
{
    if (column < 0 || column >= m_slots.size() || row < 0 || row >= m_slots.at(column).size())
        return nullptr;
    // The slots may be older than the shown list until the next relayout; an index past its end
    // becomes position -1 and yields no cell.
    return m_cells.value(m_shown.value(m_slots.at(column).at(row), -1));
}

qsizetype IdeaMasonryGrid::indexOf(const QWidget *cell) const
{
    for (auto it = m_cells.cbegin(); it != m_cells.cend(); ++it) {
        if (it.value() == cell)
            return it.key() >= 0 ? m_shownAt.value(it.key(), -1) : -1;
    }
    return -1;
}

QList<QWidget *> IdeaMasonryGrid::madeCells() const
{
    QList<QWidget *> out;
    for (const QPointer<QWidget> &cell : m_cells) {
        if (cell)
            out.append(cell);
    }
    return out;
}

QWidget *IdeaMasonryGrid::cellFor(qsizetype index)
{
    if (index < 0 || index >= m_shown.size())
        return nullptr;
    if (QWidget *cell = m_cells.value(m_shown.at(index)))
        return cell;
    QWidget *cell = make(index);
    if (!cell)
        return nullptr;
    m_placesStale = true;
    relayout(false);
    // Placed where it belongs even out of view, so that it can be scrolled to.
    if (index < m_places.size())
        cell->setGeometry(m_places.at(index).toAlignedRect());
    return cell;
}

QWidget *IdeaMasonryGrid::make(qsizetype index)
{
    QWidget *spare = nullptr;
    // Spares deleted in the meantime come out as null and are passed over.
    while (!spare && !m_pool.isEmpty())
        spare = m_pool.takeLast();
    const qsizetype position = m_shown.at(index);
    QWidget *made = m_cell ? m_cell(m_all.at(position), spare) : nullptr;
    if (spare && made != spare)
        spare->deleteLater();
    if (!made)
        return nullptr;
    if (made->parentWidget() != this)
        made->setParent(this);
    // Measured and put in its place before it shows: a cell shown without a size would first be
    // sized by its own hint, and laid out for a width it never has.
    const qreal columnWidth = columnWidthFor(width());
    const qreal height = measure(made, columnWidth);
    m_heights[position] = height;
    const QPointF place = index < m_places.size() ? m_places.at(index).topLeft() : QPointF();
    // toAlignedRect rounds outwards: x 10.5 with width 100.5 becomes 10 to 111, or 101 wide.
    // Setting the width back to 100 keeps the cell at the width it was measured for.
    QRect target = QRectF(place, QSizeF(columnWidth, height)).toAlignedRect();
    target.setWidth(qFloor(columnWidth));
    made->setGeometry(target);
    made->show();
    m_cells.insert(position, made);
    return made;
}

// Takes the cell away but leaves the measured height in m_heights, so the places below do not
// shift when an idea scrolls out of view.
void IdeaMasonryGrid::release(qsizetype position)
{
    QPointer<QWidget> cell = m_cells.take(position);
    m_from.remove(cell);
    if (!cell)
        return;
    cell->hide();
    if (m_pool.size() < poolLimit)
        m_pool.append(cell);
    else
        cell->deleteLater();
}

// Lets relayout keep a cell that has the keyboard focus, itself or in a child, after it has left
// the wanted area.
bool IdeaMasonryGrid::holdsFocus(const QWidget *cell) const
{
    const QWidget *focus = QApplication::focusWidget();
    return focus && (focus == cell || cell->isAncestorOf(focus));
}

qreal IdeaMasonryGrid::measure(QWidget *cell, qreal width) const
{
    // A cell without a hint (-1) takes no room rather than being taken for one not yet measured.
    return std::max(0, cell->hasHeightForWidth() ? cell->heightForWidth(int(width)) : cell->sizeHint().height());
}

qreal IdeaMasonryGrid::columnWidthFor(qreal width) const
{
    const int n = columnCount();
    // The gaps come off before the division: 620 wide with 3 columns and a spacing of 10 gives 600
    // / 3 = 200. The least of 1 keeps very narrow widths from going to zero or below.
    return std::max<qreal>(1, (width - (n - 1) * m_spacing) / n);
}

qreal IdeaMasonryGrid::estimateAt(qsizetype position, qreal columnWidth) const
{
    // A ratio is height per unit of width: 0.75 at a column width of 200 gives 150.
    return m_estimate ? m_estimate(m_all.at(position), columnWidth) : m_ratios.at(position) * columnWidth;
}

qreal IdeaMasonryGrid::heightAt(qsizetype index, qreal columnWidth) const
{
    const qsizetype position = m_shown.at(index);
    // Measured heights hold for one column width only; a question about any other width is
    // answered from estimates.
    const qreal measured = columnWidth == m_measuredWidth ? m_heights.at(position) : unmeasured;
    return measured >= 0 ? measured : estimateAt(position, columnWidth);
}

qreal IdeaMasonryGrid::lay(qreal width, QList<QRectF> *places) const
{
    // Into the list kept from the last time, and no list of heights between: a keystroke over tens
    // of thousands of ideas lays them out a few times, and a layout asking for a height at another
    // width needs only the columns' sums.
    const qreal columnWidth = columnWidthFor(width);
    QRectF *out = nullptr;
    if (places) {
        places->resize(m_shown.size());
        out = places->data();
    }
    qreal highest = 0;
    for (int c = 0; c < m_slots.size(); ++c) {
        qreal y = 0;
        const qreal x = c * (columnWidth + m_spacing);
        for (const qsizetype index : m_slots.at(c)) {
            const qreal height = heightAt(index, columnWidth);
            if (out)
                out[index] = QRectF(x, y, std::floor(columnWidth), height);
            y += height + m_spacing;
        }
        // The last idea has a spacing after it that does not count: heights 100 and 50 with a
        // spacing of 10 bring y to 170 and the column to 160. An empty column is left out, as it
        // would come to less than zero.
        if (!m_slots.at(c).isEmpty())
            highest = std::max(highest, y - m_spacing);
    }
    return highest;
}

int IdeaMasonryGrid::heightForWidth(int width) const
{
    if (width == this->width() && !m_placesStale)
        return qCeil(m_tallest);
    // Another width is tried with the columns as they are dealt now, not with the count that width
    // might lead to.
    return qCeil(lay(width, nullptr));
}

QSize IdeaMasonryGrid::sizeHint() const
{
    const int w = int(columnCount() * IdeaMasonry::columnTarget + (columnCount() - 1) * m_spacing);
    return {w, heightForWidth(w)};
}

void IdeaMasonryGrid::resizeEvent(QResizeEvent *event)
{
    if (!m_fixedColumns && event->size().width() != event->oldSize().width())
        applyWidth(event->size().width());
    // followArea returns early when the visible rectangle is unchanged, so the relayout after it
    // is still needed for the new width.
    followArea();
    relayout(false);
}

void IdeaMasonryGrid::applyWidth(qreal width)
{
    const int count = IdeaMasonry::columns(width, m_spacing);
    // The first width sets the count straight away, as there is no earlier arrangement to hold on
    // to.
    if (!m_hasMeasured) {
        m_hasMeasured = true;
        m_measuredColumns = count;
        return;
    }
    // Each change of width starts the wait anew, so dragging an edge across several counts deals
    // the ideas only for the last.
    m_settle->stop();
    if (count == m_measuredColumns)
        return; // back to the count on screen: the pending change is dropped
    m_pendingColumns = count;
    m_settle->start();
}

void IdeaMasonryGrid::resplit()
{
    if (!m_splitStale && m_splitColumns == columnCount())
        return;
    // Dealt by the ratios, not by measured heights, so measuring a cell can move ideas up or down
    // but never into another column.
    m_columnOf = IdeaMasonry::deal(m_shown.size(), columnCount(),
                                   [this](qsizetype i) { return m_ratios.at(m_shown.at(i)); });
    m_splitStale = false;
    m_splitColumns = columnCount();
    m_slotsStale = true;
}

// Brings columns, places and cells up to date in that order. Callers mark what they changed as
// stale first; what is not stale is reused, except that the cells in view are checked on each
// call.
void IdeaMasonryGrid::relayout(bool animated)
{
    resplit();
    const bool moved = m_slotsStale;
    if (animated && moved && isVisible()) {
        m_from.clear();
        for (auto it = m_cells.cbegin(); it != m_cells.cend(); ++it) {
            if (it.value())
                m_from.insert(it.value(), it.value()->geometry());
        }
    }
    if (moved) {
        m_slots = QList<QList<qsizetype>>(std::max(1, m_splitColumns));
        // Going through the indices in order keeps each column sorted as the shown list is.
        for (qsizetype i = 0; i < m_columnOf.size(); ++i)
            m_slots[m_columnOf.at(i)].append(i);
        m_slotsStale = false;
        m_placesStale = true;
    }
    const qreal columnWidth = columnWidthFor(width());
    // At another column width the text wraps differently, so every height measured so far is
    // dropped.
    if (columnWidth != m_measuredWidth) {
        m_heights.fill(unmeasured);
        m_measuredWidth = columnWidth;
        m_placesStale = true;
    }

    // Cells for what is in view; a new cell measured taller or shorter than its estimate moves
    // what is below it, so the places are worked out again until nothing new comes in.
    const int tallestBefore = qCeil(m_tallest);
    // Limited to 4 passes, so that heights which keep bringing in new cells cannot hold up the
    // layout for long.
    for (int pass = 0; pass < 4; ++pass) {
        if (m_placesStale) {
            m_tallest = lay(width(), &m_places);
            m_placesStale = false;
        }
        const QRect wanted = wantedArea();
        QSet<qsizetype> want;
        for (const QList<qsizetype> &column : std::as_const(m_slots)) {
            // Places in a column go down the page: find the first that reaches the area.
            auto first = std::partition_point(column.cbegin(), column.cend(), [&](qsizetype index) {
                // With bottoms at 300, 700 and 1100 and the area's top at 800, the search starts
                // at the third. The halving search relies on the bottoms never decreasing down a
                // column.
                return m_places.at(index).bottom() < wanted.top();
            });
            for (auto it = first; it != column.cend() && m_places.at(*it).top() <= wanted.bottom(); ++it)
                want.insert(m_shown.at(*it));
        }
        const QList<qsizetype> made = m_cells.keys();
        for (const qsizetype position : made) {
            // Releasing comes before making, so cells that have just left the view can be refilled
            // for those coming in during the same pass.
            if (!want.contains(position) && !(m_cells.value(position) && holdsFocus(m_cells.value(position))))
                release(position);
        }
        bool changed = false;
        for (const qsizetype position : std::as_const(want)) {
            const qsizetype index = m_shownAt.at(position);
            QWidget *cell = m_cells.value(position);
            if (!cell)
                cell = make(index); // measures it
            if (!cell)
                continue;
            // A cell kept through a change of width or content has lost its height and is measured
            // here; a new one was measured by make.
            qreal &height = m_heights[position];
            if (height < 0)
                height = measure(cell, columnWidth);
            // Compared with the height the place was laid out with: an estimate that proves exact
            // asks for no further pass.
            changed = changed || height != m_places.at(index).height();
        }
        m_placesStale = changed;
        if (!changed)
            break;
    }
    // When the passes run out with heights still changing, the places are laid once more so that
    // they match the latest heights.
    if (m_placesStale) {
        m_tallest = lay(width(), &m_places);
        m_placesStale = false;
    }

    const double t = m_move->value();
    for (auto it = m_cells.cbegin(); it != m_cells.cend(); ++it) {
        QWidget *cell = it.value();
        if (!cell)
            continue;
        // Every key left in m_cells is a shown position, as setIdeas releases the others before it
        // lays out; for one not shown the index would be -1.
        QRect target = m_places.at(m_shownAt.at(it.key())).toAlignedRect();
        target.setWidth(qFloor(columnWidth));
        if (m_from.contains(cell) && t < 1.0) {
            const QRect from = m_from.value(cell);
            target = QRect(qRound(from.x() + (target.x() - from.x()) * t), qRound(from.y() + (target.y() - from.y()) * t),
                           qRound(from.width() + (target.width() - from.width()) * t),
                           qRound(from.height() + (target.height() - from.height()) * t));
        }
        cell->setGeometry(target);
    }
    if (animated && moved && isVisible()) {
        m_move->jumpTo(0);
        m_move->animateTo(1, OCurve::spring(0.5, 0.85));
    }
    if (t >= 1.0)
        m_from.clear();
    // The second test catches a height the parent has not granted yet. Once both agree no new
    // layout is asked for, which ends the round of resizing and laying out.
    if (qCeil(m_tallest) != tallestBefore || qCeil(m_tallest) != height())
        updateGeometry();
}
