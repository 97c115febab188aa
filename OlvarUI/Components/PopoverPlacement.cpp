/*
 * Computes a popover's position from plain rectangles in topLeft, while show gathers those
 * rectangles from the live widgets and screen.
 */
#include "OlvarUI/Components/PopoverPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace PopoverPlacement {

QPoint topLeft(const QRect &anchor, const QSize &popover, const QRect &area)
{
    // QRect::bottom() is the last row inside, hence the + 1. With an area of 0 to 999 and an
    // anchor at 900, 30 high, 64 remain below and 894 above, so a popover 200 high opens above at
    // 694.
    const int roomBelow = area.bottom() + 1 - (anchor.bottom() + 1 + gap);
    const int roomAbove = anchor.top() - gap - area.top();
    int y = 0;
    if (popover.height() <= roomBelow)
        y = anchor.bottom() + 1 + gap;
    else if (popover.height() <= roomAbove)
        y = anchor.top() - gap - popover.height();
    else
        y = roomBelow >= roomAbove ? anchor.bottom() + 1 + gap : anchor.top() - gap - popover.height();
    const int x = anchor.left() + (anchor.width() - popover.width()) / 2;
    // Taller or wider than the screen: its top-left edge stays on screen.
    const auto keepInside = [](int value, int low, int high) { return std::max(low, std::min(value, high)); };
    return {keepInside(x, area.left(), area.right() + 1 - popover.width()),
            keepInside(y, area.top(), area.bottom() + 1 - popover.height())};
}

void show(QWidget *popover, const QWidget *anchor)
{
    // The size must be settled first, because the placement depends on it.
    popover->adjustSize();
    const QRect global(anchor->mapToGlobal(QPoint(0, 0)), anchor->size());
    QScreen *screen = QGuiApplication::screenAt(global.center());
    if (!screen)
        screen = anchor->screen();
    // With no screen, the area is exactly the popover's size at the anchor's corner, so the
    // popover lands there.
    const QRect area = screen ? screen->availableGeometry() : QRect(global.topLeft(), popover->size());
    popover->move(topLeft(global, popover->size(), area));
    popover->show();
}

} // namespace PopoverPlacement
