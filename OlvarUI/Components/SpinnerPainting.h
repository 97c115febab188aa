#pragma once

#include <QColor>
#include <QRectF>

class QPainter;

// The small indeterminate spinner of buttons and status lines: twelve spokes, the leading one
// darkest. Its owner advances `step` (0–11) on a timer.
namespace SpinnerPainting {

void paint(QPainter &painter, const QRectF &box, const QColor &color, int step, qreal lineWidth = 1.4);

} // namespace SpinnerPainting
