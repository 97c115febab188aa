#pragma once

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>

class QPainter;

// Plain text wrapped to a width and cut to a number of lines, the last one ending in an ellipsis
// when the text goes on.
namespace TextBlock {

qreal height(const QString &text, const QFont &font, qreal width, int maxLines);
void draw(QPainter &painter, const QRectF &rect, const QString &text, const QFont &font, const QColor &color,
          int maxLines, bool struckThrough = false);

} // namespace TextBlock
