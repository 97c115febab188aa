#pragma once

#include <QPainter>
#include <QRectF>

// The pressed look of a button: a scale about the centre and an opacity, blended by how far the
// press animation has run (0 released, 1 pressed).
struct PressFeedback
{
    qreal scale = 0.98;
    qreal opacity = 0.9;

    void apply(QPainter &painter, const QRectF &rect, double pressed) const
    {
        const qreal s = 1 + (scale - 1) * pressed;
        const qreal o = 1 + (opacity - 1) * pressed;
        if (s != 1) {
            painter.translate(rect.center());
            painter.scale(s, s);
            painter.translate(-rect.center());
        }
        painter.setOpacity(painter.opacity() * o);
    }
};
