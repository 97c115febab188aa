#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

// Where a popover opens beside the control it belongs to: below it when it fits on the screen,
// else above it, else on whichever side has more room; centred on the control and always inside
// the screen's free area.
namespace PopoverPlacement {

inline constexpr int gap = 6;

// `anchor` and `area` in global coordinates; the answer is the popover's top-left corner.
QPoint topLeft(const QRect &anchor, const QSize &popover, const QRect &area);

// Moves the popover next to the anchor on the anchor's screen and shows it.
void show(QWidget *popover, const QWidget *anchor);

} // namespace PopoverPlacement
