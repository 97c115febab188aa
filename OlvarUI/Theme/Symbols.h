#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QRectF>
#include <QString>

class QPainter;

// The one table from the design's symbol names ("checkmark", "flag.fill", …) to the icons of the
// bundled open icon set. Icons are drawn in the tint given at paint time.
namespace Symbols {

QStringList names();
// ":/olvar/icons/<file>.svg", or empty for a name the table does not hold.
QString resourcePath(const QString &symbol);
// The square a symbol takes beside text of the given pixel size.
qreal boxSize(qreal pointSize);
// A square pixmap of `size` device-independent pixels; null for an unknown symbol.
QPixmap pixmap(const QString &symbol, qreal size, const QColor &color, qreal devicePixelRatio = 1.0);
// Draws the symbol centred in the box, as large as the box's shorter side.
void paint(QPainter &painter, const QRectF &box, const QString &symbol, const QColor &color);
QIcon icon(const QString &symbol, const QColor &color, qreal size = 16);

} // namespace Symbols
