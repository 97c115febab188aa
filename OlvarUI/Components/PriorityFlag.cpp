/*
 * Paints a flag in its priority's colour; setPriority keeps visibility, size and picture in step,
 * and the constructor goes through it too.
 */
#include "OlvarUI/Components/PriorityFlag.h"

#include "OlvarUI/Presentation/CardMeta.h"
#include "OlvarUI/Theme/Symbols.h"
#include "OlvarUI/Theme/Theme.h"

#include <QPainter>
#include <QtMath>

PriorityFlag::PriorityFlag(TodoPriority priority, qreal size, QWidget *parent)
    : QWidget(parent)
    , m_priority(priority)
    , m_size(size)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setPriority(priority);
}

void PriorityFlag::setPriority(TodoPriority priority)
{
    m_priority = priority;
    setVisible(priority != TodoPriority::None);
    // The size hint switches between nothing and a full flag, so the layout must ask again.
    updateGeometry();
    update();
}

int PriorityFlag::side(qreal size)
{
    // Rounded up so that a fractional box still fits into whole pixels.
    return qCeil(Symbols::boxSize(size));
}

QSize PriorityFlag::sizeHint() const
{
    if (m_priority == TodoPriority::None)
        return {0, 0};
    return {side(m_size), side(m_size)};
}

void PriorityFlag::paintEvent(QPaintEvent *)
{
    if (m_priority == TodoPriority::None)
        return;
    QPainter painter(this);
    // The colour is looked up at each paint, so a change of priority needs no more than a repaint.
    Symbols::paint(painter, rect(), QStringLiteral("flag.fill"), oColor(CardMeta::color(m_priority)));
}
