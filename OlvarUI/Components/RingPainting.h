#pragma once

#include <QColor>
#include <QRectF>

class QPainter;

// The track and arc shared by the progress rings.
namespace RingPainting {

// The largest centred circle whose stroke of `lineWidth` stays inside `bounds`.
QRectF circleIn(const QRectF &bounds, qreal lineWidth);
// The full circle, flat line ends.
void track(QPainter &painter, const QRectF &circle, qreal lineWidth, const QColor &color);
// From 12 o'clock clockwise over `fraction` of the circle, round line ends.
void arc(QPainter &painter, const QRectF &circle, qreal lineWidth, double fraction, const QColor &color);

} // namespace RingPainting
