/*
 * Draws twelve spokes around the box's centre, each fainter the longer ago it led.
 */
#include "OlvarUI/Components/SpinnerPainting.h"

#include <QPainter>
#include <QtMath>

namespace SpinnerPainting {

void paint(QPainter &painter, const QRectF &box, const QColor &color, int step, qreal lineWidth)
{
    const qreal size = std::min(box.width(), box.height());
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(box.center());
    for (int i = 0; i < 12; ++i) {
        // Adding 12 keeps the age from going negative: step 2 and spoke 5 give 9.
        const int age = (step - i + 12) % 12;
        QColor spoke = color;
        spoke.setAlphaF(float(color.alphaF() * (1.0 - age / 13.0)));
        painter.setPen(QPen(spoke, lineWidth, Qt::SolidLine, Qt::RoundCap));
        const qreal angle = i * M_PI / 6;
        // In a box of side 14 a spoke ends 6.3 from the centre; the round cap of a 1.4 wide pen
        // adds 0.7 and just reaches the edge.
        painter.drawLine(QPointF(std::cos(angle) * size * 0.22, std::sin(angle) * size * 0.22),
                         QPointF(std::cos(angle) * size * 0.45, std::sin(angle) * size * 0.45));
    }
    painter.restore();
}

} // namespace SpinnerPainting
