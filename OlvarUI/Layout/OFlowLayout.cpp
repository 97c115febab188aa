/*
 * Adapts FlowArithmetic to Qt's layout interface. The layout owns its items, and itemSizes() feeds
 * their size hints to the measuring and placing steps. Contents margins are taken off before the
 * arithmetic and added back to the sizes reported.
 */
#include "OlvarUI/Layout/OFlowLayout.h"

#include "OlvarUI/Layout/FlowArithmetic.h"

#include <QWidget>
#include <QtMath>

OFlowLayout::OFlowLayout(qreal spacing, QWidget *parent)
    : QLayout(parent)
    , m_spacing(spacing)
{
    setContentsMargins(0, 0, 0, 0);
}

OFlowLayout::~OFlowLayout()
{
    // takeAt() returns null once the list is empty, which ends the loop.
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

void OFlowLayout::addItem(QLayoutItem *item)
{
    m_items.append(item);
}

QLayoutItem *OFlowLayout::itemAt(int index) const
{
    return index >= 0 && index < m_items.size() ? m_items.at(index) : nullptr;
}

QLayoutItem *OFlowLayout::takeAt(int index)
{
    return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
}

QList<QSizeF> OFlowLayout::itemSizes() const
{
    QList<QSizeF> sizes;
    for (QLayoutItem *item : m_items) {
        if (item->isEmpty())
            continue; // hidden widgets take no place
        sizes.append(QSizeF(item->sizeHint()));
    }
    return sizes;
}

int OFlowLayout::heightForWidth(int width) const
{
    const QMargins m = contentsMargins();
    const QSizeF size = FlowArithmetic::measure(itemSizes(), qreal(width - m.left() - m.right()), m_spacing);
    return qCeil(size.height()) + m.top() + m.bottom();
}

QSize OFlowLayout::sizeHint() const
{
    const QMargins m = contentsMargins();
    // Without a width everything stays on one line: items 50 and 40 wide with spacing 10 give 110.
    const QSizeF size = FlowArithmetic::measure(itemSizes(), std::nullopt, m_spacing);
    return QSize(qCeil(size.width()), qCeil(size.height())).grownBy(m);
}

QSize OFlowLayout::minimumSize() const
{
    QSize widest;
    // Takes the largest width and the largest height separately, so each item fits on a line of
    // its own.
    for (const QSizeF &size : itemSizes())
        widest = widest.expandedTo(size.toSize());
    return widest.grownBy(contentsMargins());
}

void OFlowLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    const QRectF bounds = QRectF(rect).marginsRemoved(contentsMargins());
    const QList<QRectF> frames = FlowArithmetic::place(itemSizes(), bounds, m_spacing);
    qsizetype i = 0;
    for (QLayoutItem *item : std::as_const(m_items)) {
        // Must skip the same items as itemSizes(), since frames has no entry for them and i would
        // run out of step.
        if (item->isEmpty())
            continue;
        item->setGeometry(frames.at(i++).toRect());
    }
}
