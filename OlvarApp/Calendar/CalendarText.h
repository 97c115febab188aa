#pragma once

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>

class QPainter;

// One line of plain text as `Painting::text` draws it (elided at the end, never markup), with the
// elided line shaped once and kept: a month of chips repaints the same few hundred titles on every
// move, scroll and hover, and shaping them again each time cost more than the rest of the frame.
// Left or centred lines only; anything else is left to `Painting::text`. Main thread only.
namespace CalendarText {

void paint(QPainter &painter, const QRectF &rect, const QString &text, const QFont &font, const QColor &color,
           Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter);
// The advance `Painting::textSize` gives, remembered.
qreal width(const QFont &font, const QString &text);

} // namespace CalendarText
