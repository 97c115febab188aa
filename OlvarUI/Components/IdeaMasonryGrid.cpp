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

namespace {

QString occurrenceKey(const QString &id, int occurrence)
{
    return occurrence == 1 ? id : id + QStringLiteral("#") + QString::number(occurrence);
}

constexpr qreal unmeasured = -1;

// Spare cells kept for ideas that scroll in; more than a screenful would only hold memory.
constexpr qsizetype poolLimit = 64;

} // namespace

IdeaMasonryGrid::IdeaMasonryGrid(qreal spacing, Cell cell, QWidget *parent)
    : QWidget(parent)
    , m_spacing(std::max<qreal>(0, spacing))
    , m_cell(std::move(cell))
    , m_estimate([](const PlannerIdea &idea, qreal width) { return IdeaMasonry::heightEstimate(idea) * width; })
    , m_settle(new QTimer(this))
    , m_move(new OAnimatedValue(1, this))
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    m_settle->setSingleShot(true);
    m_settle->setInterval(settleMs);
    connect(m_settle, &QTimer::timeout, this, [this] {
        m_measuredColumns = m_pendingColumns;
        relayout(true);
    });
    connect(m_move, &OAnimatedValue::changed, this, [this] { relayout(false); });
}

IdeaMasonryGrid::IdeaMasonryGrid(int columns, qreal spacing, Cell cell, QWidget *parent)
    : IdeaMasonryGrid(spacing, std::move(cell), parent)
{
    m_fixedColumns = std::max(1, columns);
}

void IdeaMasonryGrid::setEstimate(Estimate estimate)
{
    m_estimate = std::move(estimate);
    m_placesStale = true;
    relayout(false);
}

void IdeaMasonryGrid::followScrollArea(QScrollArea *area)
{
    m_area = area;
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
    const int around = height / 4;
    return QRect(0, m_visible.top() - around, std::max(1, width()), height + 2 * around);
}

void IdeaMasonryGrid::setIdeas(const QList<PlannerIdea> &ideas)
{
    const QList<PlannerIdea> before = std::exchange(m_ideas, ideas);
    const QHash<QString, qsizetype> beforeIndex = std::exchange(m_indexByKey, {});
    const QList<qreal> beforeHeights = std::exchange(m_heights, QList<qreal>(m_ideas.size(), unmeasured));
    m_keys.clear();
    m_keys.reserve(m_ideas.size());
    m_indexByKey.reserve(m_ideas.size());
    // Ids met more than once, with how often so far: one look-up per idea for the rest.
    QHash<QString, int> repeats;
    for (qsizetype i = 0; i < m_ideas.size(); ++i) {
        const QString &id = m_ideas.at(i).id;
        const qsizetype known = m_indexByKey.size();
        qsizetype &first = m_indexByKey[id];
        if (m_indexByKey.size() > known) {
            first = i;
            m_keys.append(id);
            continue;
        }
        int &seen = repeats[id];
        seen = std::max(seen, 1) + 1;
        const QString key = occurrenceKey(id, seen);
        m_keys.append(key);
        m_indexByKey.insert(key, i);
    }
    // A measured height holds while its idea stays the same.
    const bool anyMeasured = std::any_of(beforeHeights.cbegin(), beforeHeights.cend(), [](qreal h) { return h >= 0; });
    for (qsizetype i = 0; anyMeasured && i < m_ideas.size(); ++i) {
        const qsizetype then = beforeIndex.value(m_keys.at(i), -1);
        if (then >= 0 && beforeHeights.at(then) >= 0 && m_ideas.at(i) == before.at(then))
            m_heights[i] = beforeHeights.at(then);
    }
    const QStringList made = m_cells.keys();
    for (const QString &key : made) {
        if (!m_indexByKey.contains(key))
            release(key);
    }
    // The cells already made show the ideas as they are now; the first occurrence speaks for
    // its repeats.
    for (auto it = m_cells.begin(); it != m_cells.end(); ++it) {
        QWidget *existing = it.value();
        const QString &id = m_ideas.at(m_indexByKey.value(it.key())).id;
        QWidget *remade = m_cell ? m_cell(m_ideas.at(m_indexByKey.value(id)), existing) : existing;
        if (existing && remade != existing)
            existing->deleteLater();
        if (remade && remade->parentWidget() != this)
            remade->setParent(this);
        if (remade)
            remade->show();
        it.value() = remade;
        m_heights[m_indexByKey.value(it.key())] = unmeasured;
    }
    m_columns.clear(); // the slots follow the new list
    m_splitStale = true;
    m_placesStale = true;
    relayout(false);
}

QList<QStringList> IdeaMasonryGrid::split()
{
    return m_splitCache.columnsFor(m_ideas, columnCount());
}

QWidget *IdeaMasonryGrid::cellAt(int column, int row) const
{
    if (column < 0 || column >= m_slots.size() || row < 0 || row >= m_slots.at(column).size())
        return nullptr;
    return m_cells.value(m_keys.value(m_slots.at(column).at(row)));
}

qsizetype IdeaMasonryGrid::indexOf(const QWidget *cell) const
{
    for (auto it = m_cells.cbegin(); it != m_cells.cend(); ++it) {
        if (it.value() == cell)
            return m_indexByKey.value(it.key(), -1);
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
    if (index < 0 || index >= m_ideas.size())
        return nullptr;
    if (QWidget *cell = m_cells.value(m_keys.at(index)))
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
    while (!spare && !m_pool.isEmpty())
        spare = m_pool.takeLast();
    const QString &id = m_ideas.at(index).id;
    QWidget *made = m_cell ? m_cell(m_ideas.at(m_indexByKey.value(id, index)), spare) : nullptr;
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
    m_heights[index] = height;
    const QPointF place = index < m_places.size() ? m_places.at(index).topLeft() : QPointF();
    QRect target = QRectF(place, QSizeF(columnWidth, height)).toAlignedRect();
    target.setWidth(qFloor(columnWidth));
    made->setGeometry(target);
    made->show();
    m_cells.insert(m_keys.at(index), made);
    return made;
}

void IdeaMasonryGrid::release(const QString &key)
{
    QPointer<QWidget> cell = m_cells.take(key);
    m_from.remove(cell);
    if (!cell)
        return;
    cell->hide();
    if (m_pool.size() < poolLimit)
        m_pool.append(cell);
    else
        cell->deleteLater();
}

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
    return std::max<qreal>(1, (width - (n - 1) * m_spacing) / n);
}

QList<qreal> IdeaMasonryGrid::heightsAt(qreal columnWidth) const
{
    const bool measuredHere = columnWidth == m_measuredWidth;
    QList<qreal> heights;
    heights.reserve(m_ideas.size());
    for (qsizetype i = 0; i < m_ideas.size(); ++i) {
        const qreal measured = measuredHere ? m_heights.at(i) : unmeasured;
        heights.append(measured >= 0 ? measured : m_estimate(m_ideas.at(i), columnWidth));
    }
    return heights;
}

QList<QRectF> IdeaMasonryGrid::placesAt(qreal width, qreal *tallest) const
{
    const qreal columnWidth = columnWidthFor(width);
    const QList<qreal> heights = heightsAt(columnWidth);
    QList<QRectF> places(m_ideas.size());
    qreal highest = 0;
    for (int c = 0; c < m_slots.size(); ++c) {
        qreal y = 0;
        const qreal x = c * (columnWidth + m_spacing);
        for (const qsizetype index : m_slots.at(c)) {
            places[index] = QRectF(x, y, std::floor(columnWidth), heights.at(index));
            y += heights.at(index) + m_spacing;
        }
        if (!m_slots.at(c).isEmpty())
            highest = std::max(highest, y - m_spacing);
    }
    if (tallest)
        *tallest = highest;
    return places;
}

int IdeaMasonryGrid::heightForWidth(int width) const
{
    if (width == this->width() && !m_placesStale)
        return qCeil(m_tallest);
    qreal tallest = 0;
    placesAt(width, &tallest);
    return qCeil(tallest);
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
    followArea();
    relayout(false);
}

void IdeaMasonryGrid::applyWidth(qreal width)
{
    const int count = IdeaMasonry::columns(width, m_spacing);
    if (!m_hasMeasured) {
        m_hasMeasured = true;
        m_measuredColumns = count;
        return;
    }
    m_settle->stop();
    if (count == m_measuredColumns)
        return; // back to the count on screen: the pending change is dropped
    m_pendingColumns = count;
    m_settle->start();
}

void IdeaMasonryGrid::relayout(bool animated)
{
    const bool resplit = m_splitStale || m_splitColumns != columnCount();
    const QList<QStringList> next = resplit ? split() : m_columns;
    m_splitStale = false;
    m_splitColumns = columnCount();
    const bool moved = resplit && next != m_columns;
    if (animated && moved && isVisible()) {
        m_from.clear();
        for (auto it = m_cells.cbegin(); it != m_cells.cend(); ++it) {
            if (it.value())
                m_from.insert(it.value(), it.value()->geometry());
        }
    }
    if (moved) {
        m_columns = next;
        m_slots.clear();
        // The split names ids; a repeated id stands for its occurrences in order.
        QList<bool> placed(m_ideas.size(), false);
        QHash<QString, int> repeats;
        for (const QStringList &column : m_columns) {
            QList<qsizetype> indices;
            indices.reserve(column.size());
            for (const QString &id : column) {
                qsizetype index = m_indexByKey.value(id, -1);
                if (index >= 0 && placed.at(index)) {
                    int &seen = repeats[id];
                    seen = std::max(seen, 1) + 1;
                    index = m_indexByKey.value(occurrenceKey(id, seen), -1);
                }
                if (index >= 0)
                    placed[index] = true;
                indices.append(index);
            }
            m_slots.append(indices);
        }
        m_placesStale = true;
    }
    const qreal columnWidth = columnWidthFor(width());
    if (columnWidth != m_measuredWidth) {
        m_heights.fill(unmeasured);
        m_measuredWidth = columnWidth;
        m_placesStale = true;
    }

    // Cells for what is in view; a new cell measured taller or shorter than its estimate moves
    // what is below it, so the places are worked out again until nothing new comes in.
    const int tallestBefore = qCeil(m_tallest);
    for (int pass = 0; pass < 4; ++pass) {
        if (m_placesStale) {
            m_places = placesAt(width(), &m_tallest);
            m_placesStale = false;
        }
        const QRect wanted = wantedArea();
        QSet<QString> want;
        for (const QList<qsizetype> &column : std::as_const(m_slots)) {
            // Places in a column go down the page: find the first that reaches the area.
            auto first = std::partition_point(column.cbegin(), column.cend(), [&](qsizetype index) {
                return m_places.at(index).bottom() < wanted.top();
            });
            for (auto it = first; it != column.cend() && m_places.at(*it).top() <= wanted.bottom(); ++it)
                want.insert(m_keys.at(*it));
        }
        const QStringList made = m_cells.keys();
        for (const QString &key : made) {
            if (!want.contains(key) && !(m_cells.value(key) && holdsFocus(m_cells.value(key))))
                release(key);
        }
        bool changed = false;
        for (const QString &key : std::as_const(want)) {
            const qsizetype index = m_indexByKey.value(key);
            QWidget *cell = m_cells.value(key);
            if (!cell)
                cell = make(index); // measures it
            if (!cell)
                continue;
            qreal &height = m_heights[index];
            if (height < 0)
                height = measure(cell, columnWidth);
            changed = changed || height != m_places.at(index).height();
        }
        m_placesStale = changed;
        if (!changed)
            break;
    }
    if (m_placesStale) {
        m_places = placesAt(width(), &m_tallest);
        m_placesStale = false;
    }

    const double t = m_move->value();
    for (auto it = m_cells.cbegin(); it != m_cells.cend(); ++it) {
        QWidget *cell = it.value();
        if (!cell)
            continue;
        QRect target = m_places.at(m_indexByKey.value(it.key())).toAlignedRect();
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
    if (qCeil(m_tallest) != tallestBefore || qCeil(m_tallest) != height())
        updateGeometry();
}
