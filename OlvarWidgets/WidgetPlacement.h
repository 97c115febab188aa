#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

#include <optional>

// Where a widget that has no place of its own yet goes on the desktop: beside the one placed last,
// so that a new widget never lands on another.
namespace WidgetPlacement {

inline constexpr int gap = 16;

// Right of `last` with a gap; below it, from the room's left, when the room ends on the right; back
// at the room's top left when it ends below too. With no widget placed yet, the room's top left, a
// gap in.
QPoint next(const std::optional<QRect> &last, QSize size, const QRect &room);

} // namespace WidgetPlacement
