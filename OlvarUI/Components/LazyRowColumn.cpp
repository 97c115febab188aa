#include "OlvarUI/Components/LazyRowColumn.h"

#include "OlvarUI/Theme/Theme.h"
#include "OlvarUI/Theme/Tokens.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

namespace {

// A row may be the sender of the click that retires it: it goes once the event loop is back.
void retire(QWidget *widget)
{
    widget->hide();
    widget->deleteLater();
}

bool takesTab(const QWidget *widget)
{
    return (widget->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && widget->isEnabled();
}

// The first and the last control the Tab key reaches in a row.
std::pair<QWidget *, QWidget *> tabEnds(QWidget *row)
{
    QList<QWidget *> reached;
    if (takesTab(row))
        reached.append(row);
    for (QWidget *child : row->findChildren<QWidget *>()) {
        if (takesTab(child))
            reached.append(child);
    }
    if (reached.isEmpty())
        return {nullptr, nullptr};
    return {reached.first(), reached.last()};
}

bool holdsFocus(const QWidget *row)
{
    const QWidget *focused = QApplication::focusWidget();
    return focused && (focused == row || row->isAncestorOf(focused));
}

} // namespace

LazyRowColumn::LazyRowColumn(QWidget *parent)
    : QWidget(parent)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void LazyRowColumn::setRows(Rows rows)
{
    if (rows.ids.isEmpty())
        rows.ids = m_keyIDs.idsOf(rows.keys);
    // Only the rows with a widget or a measured height need to be found by id: one pass over the
    // new ids finds theirs, where a table of every id would cost a list of tens of thousands of
    // rows more than all else it does.
    QHash<qint64, qsizetype> indexOf;
    if (!m_widgets.isEmpty() || !m_measured.isEmpty()) {
        for (qsizetype i = 0; i < rows.ids.size(); ++i) {
            const qint64 id = rows.ids.at(i);
            if (m_widgets.contains(id) || m_measured.contains(id))
                indexOf.insert(id, i);
        }
    }
    QList<std::pair<qsizetype, QWidget *>> released;
    for (auto it = m_widgets.begin(); it != m_widgets.end();) {
        const qsizetype at = indexOf.value(it.key(), -1);
        // The same item changed: shown anew in place, so that the keyboard stays on it.
        if (at >= 0 && (rows.shows(at, it.value()) || (rows.rebind && rows.rebind(at, it.value())))) {
            if (!rows.shows(at, it.value()))
                m_measured.remove(it.key());
            ++it;
            continue;
        }
        m_measured.remove(it.key());
        QWidget *widget = it.value();
        const qsizetype was = m_indexOf.value(it.key(), -1);
        it = m_widgets.erase(it);
        if (rows.rebind && !holdsFocus(widget))
            released.append({was, widget});
        else
            retire(widget);
    }
    spare(std::move(released));
    for (auto it = m_measured.begin(); it != m_measured.end();)
        it = indexOf.contains(it.key()) ? std::next(it) : m_measured.erase(it);
    m_rows = std::move(rows);
    m_indexOf = std::move(indexOf);
    takeHeights();
    updateGeometry();
    placeRows();
    update();
}

void LazyRowColumn::announceNewSize(QWidget *widget)
{
    for (QWidget *w = widget; w && !w->isWindow(); w = w->parentWidget())
        w->updateGeometry();
}

void LazyRowColumn::setDividerInset(int inset)
{
    m_dividerInset = inset;
    update();
}

void LazyRowColumn::setDividersShown(bool shown)
{
    m_dividersShown = shown;
    update();
}

QList<std::pair<qsizetype, QWidget *>> LazyRowColumn::madeInOrder() const
{
    // Without a look at every row: the widgets are few, the rows may be tens of thousands.
    QList<std::pair<qsizetype, QWidget *>> made;
    made.reserve(m_widgets.size());
    for (auto it = m_widgets.cbegin(); it != m_widgets.cend(); ++it) {
        const qsizetype at = m_indexOf.value(it.key(), -1);
        if (at >= 0)
            made.append({at, it.value()});
    }
    std::sort(made.begin(), made.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    return made;
}

QList<QWidget *> LazyRowColumn::rowWidgets() const
{
    const QList<std::pair<qsizetype, QWidget *>> made = madeInOrder();
    QList<QWidget *> widgets;
    widgets.reserve(made.size());
    for (const auto &[at, widget] : std::as_const(made))
        widgets.append(widget);
    return widgets;
}

QWidget *LazyRowColumn::rowWidget(const QString &key)
{
    const qint64 id = m_keyIDs.idOf(key);
    if (id < 0)
        return nullptr;
    if (QWidget *widget = m_widgets.value(id))
        return widget;
    // A row far from the view has no entry: its id is looked for among all.
    const auto known = m_indexOf.constFind(id);
    return rowWidgetAt(known != m_indexOf.cend() ? known.value() : m_rows.ids.indexOf(id));
}

QWidget *LazyRowColumn::rowWidgetAt(qsizetype at)
{
    if (at < 0 || at >= count())
        return nullptr;
    if (QWidget *widget = m_widgets.value(m_rows.ids.at(at)))
        return widget;
    QWidget *widget = makeRow(at);
    if (at + 1 < m_tops.size())
        widget->setGeometry(0, m_tops.at(at), width(), rowHeight(at, width()));
    widget->show();
    return widget;
}

int LazyRowColumn::rowHeight(qsizetype index, int width) const
{
    if (width == m_measuredWidth && m_heights.size() == count())
        return m_heights.at(index);
    return m_rows.estimate(index, width);
}

int LazyRowColumn::heightForWidth(int width) const
{
    if (width == this->width() && m_tops.size() == count() + 1)
        return m_tops.last();
    int height = 0;
    for (qsizetype i = 0; i < count(); ++i)
        height += rowHeight(i, width);
    height += int(dividerCount());
    // Mostly guessed: a layout that sizes the column by it must hear when the rows say otherwise.
    if (m_answered.size() > 16)
        m_answered.clear();
    m_answered.insert(width, height);
    return height;
}

QSize LazyRowColumn::sizeHint() const
{
    const int w = width() > 0 ? width() : 400;
    return {w, heightForWidth(w)};
}

QSize LazyRowColumn::minimumSizeHint() const
{
    return {0, 0};
}

QWidget *LazyRowColumn::makeRow(qsizetype index)
{
    QWidget *widget = nullptr;
    while (!widget && !m_spares.isEmpty()) {
        widget = m_spares.takeLast();
        if (!m_rows.rebind || !m_rows.rebind(index, widget)) {
            retire(widget);
            widget = nullptr;
        } else {
            widget->raise(); // last among the rows, like a row just made
        }
    }
    if (!widget)
        widget = m_rows.make(index, this);
    m_widgets.insert(m_rows.ids.at(index), widget);
    m_indexOf.insert(m_rows.ids.at(index), index);
    return widget;
}

void LazyRowColumn::spare(QList<std::pair<qsizetype, QWidget *>> released)
{
    // Taken back from the end, top row first: a new list shows its rows in the widgets that stood
    // in the same places, so their order on screen and for the Tab key stays as it was.
    std::sort(released.begin(), released.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    for (const auto &[index, widget] : std::as_const(released))
        m_spares.append(widget);
}

void LazyRowColumn::retireSpares()
{
    // A few are kept, hidden, for the next scroll or list: as many as the view has held rows, so
    // that a day with few rows between two full ones does not make the next one's rows anew.
    m_mostNear = std::max(m_mostNear, m_widgets.size());
    const qsizetype kept = std::max<qsizetype>(8, m_mostNear);
    while (m_spares.size() > kept)
        retire(m_spares.takeFirst()); // the longest unused
    for (QWidget *widget : std::as_const(m_spares))
        widget->hide();
}

void LazyRowColumn::watchScrollArea()
{
    QAbstractScrollArea *area = nullptr;
    for (QWidget *p = parentWidget(); p && !area; p = p->parentWidget())
        area = qobject_cast<QAbstractScrollArea *>(p);
    if (area == m_scrollArea)
        return;
    if (m_scrollArea) {
        m_scrollArea->viewport()->removeEventFilter(this);
        disconnect(m_scrollArea->verticalScrollBar(), nullptr, this, nullptr);
    }
    m_scrollArea = area;
    if (!area)
        return;
    area->viewport()->installEventFilter(this);
    connect(area->verticalScrollBar(), &QScrollBar::valueChanged, this, &LazyRowColumn::placeRows);
}

QRect LazyRowColumn::nearView() const
{
    // Not on screen yet: the first rows, where a list usually shows first.
    if (!isVisible())
        return QRect(0, 0, std::max(width(), 1), 600);
    QWidget *view = m_scrollArea ? m_scrollArea->viewport() : window();
    if (!view || (view != this && !view->isAncestorOf(this)))
        return rect();
    // A little beyond the view, so that the Tab key and a short scroll find their next row made.
    const QRect shown(mapFrom(view, QPoint(0, 0)), view->size());
    const int beyond = std::max(160, shown.height() / 4);
    return shown.adjusted(0, -beyond, 0, beyond);
}

void LazyRowColumn::takeHeights()
{
    const int w = width();
    if (w != m_measuredWidth) {
        m_measured.clear();
        m_measuredWidth = w;
    }
    // Estimates first, then the heights measured over them: an id looked up per row measured, not
    // per row, so that a list of tens of thousands of rows costs little more than its estimates.
    // Taken once per list and width; a row measured later puts its height in its place.
    const qsizetype rows = count();
    m_heights.resize(rows);
    for (qsizetype i = 0; i < rows; ++i)
        m_heights[i] = m_rows.estimate(i, w);
    for (auto it = m_measured.cbegin(); it != m_measured.cend(); ++it) {
        const qsizetype at = m_indexOf.value(it.key(), -1);
        if (at >= 0 && it.value() >= 0)
            m_heights[at] = it.value();
    }
}

void LazyRowColumn::measure()
{
    if (width() != m_measuredWidth || m_heights.size() != count())
        takeHeights();
    const qsizetype rows = count();
    m_tops.resize(rows + 1);
    int y = 0;
    for (qsizetype i = 0; i < rows; ++i) {
        m_tops[i] = y;
        y += m_heights.at(i) + 1;
    }
    m_tops.last() = std::max(0, y - 1);
}

void LazyRowColumn::placeRows()
{
    if (m_placing)
        return;
    m_placing = true;
    const int w = width();
    const int heightBefore = m_tops.isEmpty() ? -1 : m_tops.last();
    measure();
    qsizetype first = 0;
    qsizetype last = -1;
    // A row that takes its real height moves those below it: place again until nothing moves.
    for (int pass = 0; pass < 4; ++pass) {
        const QRect near = nearView();
        first = std::upper_bound(m_tops.cbegin(), m_tops.cend() - 1, near.top()) - m_tops.cbegin() - 1;
        first = std::max<qsizetype>(first, 0);
        last = std::lower_bound(m_tops.cbegin(), m_tops.cend() - 1, near.bottom()) - m_tops.cbegin() - 1;
        last = std::min(last, count() - 1);
        // Rows that left the view hand their widgets to those that came into it.
        if (m_rows.rebind) {
            QList<std::pair<qsizetype, QWidget *>> released;
            for (auto it = m_widgets.begin(); it != m_widgets.end();) {
                const qsizetype at = m_indexOf.value(it.key(), -1);
                if ((at >= first && at <= last) || holdsFocus(it.value())) {
                    ++it;
                    continue;
                }
                released.append({at, it.value()});
                it = m_widgets.erase(it);
            }
            spare(std::move(released));
        }
        bool moved = false;
        for (qsizetype i = first; i <= last; ++i) {
            const qint64 id = m_rows.ids.at(i);
            QWidget *widget = m_widgets.value(id);
            if (!widget)
                widget = makeRow(i);
            if (w <= 0)
                continue; // measured once it has a width
            const int height = widget->hasHeightForWidth() ? widget->heightForWidth(w) : widget->sizeHint().height();
            moved = moved || height != rowHeight(i, w);
            m_measured.insert(id, height);
            m_heights[i] = height;
            m_indexOf.insert(id, i);
        }
        if (!moved)
            break;
        measure();
    }
    // Far rows go, unless the keyboard is on them.
    for (auto it = m_widgets.begin(); it != m_widgets.end();) {
        const qsizetype at = m_indexOf.value(it.key(), -1);
        const bool near = at >= first && at <= last;
        if (near || holdsFocus(it.value())) {
            ++it;
            continue;
        }
        retire(it.value());
        it = m_widgets.erase(it);
    }
    retireSpares();
    const QList<std::pair<qsizetype, QWidget *>> made = madeInOrder();
    QWidget *previous = nullptr;
    for (const auto &[i, widget] : std::as_const(made)) {
        widget->setGeometry(0, m_tops.at(i), w, m_tops.at(i + 1) - m_tops.at(i) - (i + 1 < count()));
        widget->show();
        // Rows made as the view moves keep the Tab key in row order.
        const auto [firstStop, lastStop] = tabEnds(widget);
        if (previous && firstStop)
            QWidget::setTabOrder(previous, firstStop);
        if (lastStop)
            previous = lastStop;
    }
    // The layouts around hear of a new height, and of one that differs from what they were told
    // for this width before the rows were measured at it (a list narrowed by a pixel is laid out
    // by estimates first, and its rows may have wrapped long before); also when the rows were
    // measured before the column had its place, so that its height may still be the estimate's,
    // too short for the rows as they are.
    const int told = m_answered.take(w);
    if (m_tops.last() != heightBefore || (told != 0 && told != m_tops.last()) || (w > 0 && m_tops.last() > height()))
        announceNewSize(this);
    m_placing = false;
}

bool LazyRowColumn::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::ParentChange:
        watchScrollArea();
        placeRows();
        break;
    case QEvent::Resize:
    case QEvent::Move:
        placeRows();
        break;
    case QEvent::LayoutRequest:
        // A row was made or asks for another height: the rows near the view are measured again.
        placeRows();
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

bool LazyRowColumn::eventFilter(QObject *watched, QEvent *event)
{
    if (m_scrollArea && watched == m_scrollArea->viewport() && event->type() == QEvent::Resize)
        placeRows();
    return QWidget::eventFilter(watched, event);
}

void LazyRowColumn::paintEvent(QPaintEvent *event)
{
    if (!m_dividersShown || m_tops.size() != count() + 1 || count() < 2)
        return;
    QPainter painter(this);
    const QRect exposed = event->rect();
    const QColor hairline = oColor(OColors::hairline);
    const qsizetype from = std::max<qsizetype>(
        0, std::upper_bound(m_tops.cbegin(), m_tops.cend() - 1, exposed.top()) - m_tops.cbegin() - 1);
    for (qsizetype i = from + 1; i < count() && m_tops.at(i) - 1 <= exposed.bottom(); ++i)
        painter.fillRect(QRect(m_dividerInset, m_tops.at(i) - 1, width() - 2 * m_dividerInset, 1), hairline);
}
