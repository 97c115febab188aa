/*
 * Works out a new widget's top-left corner from rectangles alone. QRect's right() and bottom()
 * name the last pixel inside, hence each added 1.
 */
#include "OlvarWidgets/WidgetPlacement.h"

namespace WidgetPlacement {

QPoint next(const std::optional<QRect> &last, QSize size, const QRect &room)
{
    const QPoint start = room.topLeft() + QPoint(gap, gap);
    if (!last)
        return start;
    // A last widget with right() at 199 puts the next one at x 216.
    QPoint at(last->right() + 1 + gap, last->top());
    if (at.x() + size.width() > room.right() + 1 - gap)
        at = QPoint(start.x(), last->bottom() + 1 + gap);
    if (at.y() + size.height() > room.bottom() + 1 - gap)
        at = start;
    return at;
}

} // namespace WidgetPlacement
