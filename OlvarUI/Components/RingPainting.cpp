/*
 * Works out where a progress ring fits and strokes its track and arc, restoring the painter's
 * state after each.
 */
#include "OlvarUI/Components/RingPainting.h"

#include <QPainter>
#include <QPainterPath>

namespace RingPainting {

QRectF circleIn(const QRectF &bounds, qreal lineWidth)
{
    // Half the stroke falls outside the circle: bounds of 40 by 30 with a line of 4 give a side of
    // 26. Bounds smaller than the line give 0.
    const qreal side = std::max<qreal>(0, std::min(bounds.width(), bounds.height()) - lineWidth);
    return {bounds.center().x() - side / 2, bounds.center().y() - side / 2, side, side};
}

void track(QPainter &painter, const QRectF &circle, qreal lineWidth, const QColor &color)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, lineWidth, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(circle);
    painter.restore();
}

void arc(QPainter &painter, const QRectF &circle, qreal lineWidth, double fraction, const QColor &color)
{
    // Round caps could leave a dot even for an empty arc.
    if (fraction <= 0)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, lineWidth, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin));
    painter.setBrush(Qt::NoBrush);
    QPainterPath path;
    path.arcMoveTo(circle, 90);
    // Negative angles run clockwise in Qt: 0.25 sweeps -90 degrees to 3 o'clock.
    path.arcTo(circle, 90, -360.0 * std::min(fraction, 1.0));
    painter.drawPath(path);
    painter.restore();
}

} // namespace RingPainting
