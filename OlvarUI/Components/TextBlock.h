#pragma once

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>
#include <QStringList>

class QPainter;

// Plain text wrapped to a width and cut to a number of lines, the last one ending in an ellipsis
// when the text goes on.
namespace TextBlock {

// The lines as shown, the last cut with an ellipsis.
QStringList lines(const QString &text, const QFont &font, qreal width, int maxLines);
qreal height(const QString &text, const QFont &font, qreal width, int maxLines);
// The text's width on one line where that is at most `width`; past it, a width past `width`.
qreal advanceUpTo(const QString &text, const QFont &font, qreal width);
void draw(QPainter &painter, const QRectF &rect, const QString &text, const QFont &font, const QColor &color,
          int maxLines, bool struckThrough = false);

} // namespace TextBlock
