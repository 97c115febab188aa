#pragma once

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>

class QPainter;
class QWidget;

// Shapes every component draws: capsules and rounded rectangles whose border lies inside their
// fill, and soft shadows.
namespace Painting {

// A rounded rectangle filled and outlined inside its edge (the outer size stays the rectangle's).
void roundedRect(QPainter &painter, const QRectF &rect, qreal radius, const QColor &fill, const QColor &border = {},
                 qreal borderWidth = 0, bool dashed = false);
// A capsule: radius half the shorter side.
void capsule(QPainter &painter, const QRectF &rect, const QColor &fill, const QColor &border = {},
             qreal borderWidth = 0, bool dashed = false);
// A soft shadow under a rounded rectangle, spread `blur` and moved by `offset`.
void shadow(QPainter &painter, const QRectF &rect, qreal radius, const QColor &color, qreal blur, QPointF offset);

QSizeF textSize(const QFont &font, const QString &text);
// Text drawn as plain text (never markup), elided at the end when wider than the rectangle.
void text(QPainter &painter, const QRectF &rect, const QString &text, const QFont &font, const QColor &color,
          Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter);

} // namespace Painting

namespace Painting {
// A tooltip that shows the text as it is, whatever markup-like characters it holds; a text that
// does not look like markup comes back unchanged.
QString plainToolTip(const QString &text);
} // namespace Painting

namespace Painting {
// The keyboard-focus mark around a control's shape.
void focusRing(QPainter &painter, const QRectF &rect, qreal radius);
// Whether the widget wears the focus ring: it holds the focus and its window's focus last moved by
// the keyboard. Focus given at rest (a window's first control) or by a click shows no ring.
bool showsFocusRing(const QWidget &widget);
} // namespace Painting
