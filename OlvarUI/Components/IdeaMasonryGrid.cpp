#include "OlvarUI/Components/IdeaMasonryGrid.h"

#include "OlvarUI/Theme/Motion.h"

#include <QResizeEvent>
#include <QSet>
#include <QTimer>
#include <QtMath>

namespace {
QString occurrenceKey(const QString &id, int occurrence)
{
    return occurrence == 1 ? id : id + QStringLiteral("#") + QString::number(occurrence);
}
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

void IdeaMasonryGrid::setIdeas(const QList<PlannerIdea> &ideas)
{
    m_ideas = ideas;
    QHash<QString, const PlannerIdea *> first;
    for (const PlannerIdea &idea : m_ideas) {
        if (!first.contains(idea.id))
            first.insert(idea.id, &idea);
    }
    QHash<QString, int> seen;
    QSet<QString> live;
    for (const PlannerIdea &idea : m_ideas) {
        const QString key = occurrenceKey(idea.id, ++seen[idea.id]);
        live.insert(key);
        QWidget *existing = m_cells.value(key);
        QWidget *made = m_cell ? m_cell(*first.value(idea.id), existing) : nullptr;
        if (existing && made != existing)
            existing->deleteLater();
        if (made) {
            made->setParent(this);
            made->show();
        }
        m_cells.insert(key, made);
    }
    for (auto it = m_cells.begin(); it != m_cells.end();) {
        if (!live.contains(it.key())) {
            if (it.value())
                it.value()->deleteLater();
            it = m_cells.erase(it);
        } else {
            ++it;
        }
    }
    relayout(false);
}

QList<QStringList> IdeaMasonryGrid::split()
{
    return m_splitCache.columnsFor(m_ideas, columnCount());
}

QList<QList<QWidget *>> IdeaMasonryGrid::cellColumns() const
{
    QList<QList<QWidget *>> out;
    QHash<QString, int> seen;
    for (const QStringList &column : m_columns) {
        QList<QWidget *> cells;
        for (const QString &id : column) {
            if (QWidget *cell = m_cells.value(occurrenceKey(id, ++seen[id])))
                cells.append(cell);
        }
        out.append(cells);
    }
    return out;
}

QWidget *IdeaMasonryGrid::cellAt(int column, int row) const
{
    const auto columns = cellColumns();
    if (column < 0 || column >= columns.size() || row < 0 || row >= columns.at(column).size())
        return nullptr;
    return columns.at(column).at(row);
}

qreal IdeaMasonryGrid::cellHeight(QWidget *cell, qreal width) const
{
    return cell->hasHeightForWidth() ? cell->heightForWidth(int(width)) : cell->sizeHint().height();
}

int IdeaMasonryGrid::heightForWidth(int width) const
{
    const int n = columnCount();
    const qreal columnWidth = std::max<qreal>(1, (width - (n - 1) * m_spacing) / n);
    qreal tallest = 0;
    for (const QList<QWidget *> &column : cellColumns()) {
        qreal y = 0;
        for (QWidget *cell : column)
            y += cellHeight(cell, columnWidth) + m_spacing;
        tallest = std::max(tallest, column.isEmpty() ? 0 : y - m_spacing);
    }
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
    const QList<QStringList> next = split();
    const bool moved = next != m_columns;
    if (animated && moved && isVisible()) {
        m_from.clear();
        for (auto it = m_cells.cbegin(); it != m_cells.cend(); ++it) {
            if (it.value())
                m_from.insert(it.value(), it.value()->geometry());
        }
    }
    m_columns = next;
    const int n = columnCount();
    const qreal columnWidth = std::max<qreal>(1, (width() - (n - 1) * m_spacing) / n);
    const double t = m_move->value();
    const auto columns = cellColumns();
    for (int c = 0; c < columns.size(); ++c) {
        qreal y = 0;
        const qreal x = c * (columnWidth + m_spacing);
        for (QWidget *cell : columns.at(c)) {
            const qreal h = cellHeight(cell, columnWidth);
            QRect target = QRectF(x, y, columnWidth, h).toAlignedRect();
            target.setWidth(qFloor(columnWidth));
            if (m_from.contains(cell) && t < 1.0) {
                const QRect from = m_from.value(cell);
                target = QRect(qRound(from.x() + (target.x() - from.x()) * t),
                               qRound(from.y() + (target.y() - from.y()) * t),
                               qRound(from.width() + (target.width() - from.width()) * t),
                               qRound(from.height() + (target.height() - from.height()) * t));
            }
            cell->setGeometry(target);
            y += h + m_spacing;
        }
    }
    if (animated && moved && isVisible()) {
        m_move->jumpTo(0);
        m_move->animateTo(1, OCurve::spring(0.5, 0.85));
    }
    if (t >= 1.0)
        m_from.clear();
    updateGeometry();
}
