#pragma once

#include "OlvarUI/Theme/Appearance.h"
#include "OlvarUI/Theme/Tokens.h"

#include <QFont>
#include <QRectF>
#include <QString>

class QPainter;

// What every widget draws with: its paper ground, the small caption, the signed-out tile, and
// the few text shapes the widgets need beyond one elided line.
namespace WidgetPieces {

inline constexpr qreal inset = 14;
inline constexpr qreal cornerRadius = ORadius::lg;

// The platform's standard yellow and orange, used only for priority dots.
inline constexpr ODynamicColor standardYellow = oDynamic(0xFFCC00, 0xFFD60A);
inline constexpr ODynamicColor standardOrange = oDynamic(0xFF9500, 0xFF9F0A);

// The system face at a fixed pixel size.
QFont font(qreal pixelSize, QFont::Weight weight = QFont::Normal);

// The paper-coloured rounded ground of the whole widget.
void background(QPainter &painter, const QRectF &rect);
// The caption, as given (callers pass capitals), in the tertiary ink; returns its height.
qreal eyebrow(QPainter &painter, const QRectF &rect, const QString &text);
QFont eyebrowFont();
// The tile shown in place of a widget's content when there is no snapshot to draw.
void signedOutTile(QPainter &painter, const QRectF &rect);

// Plain text wrapped onto at most `maxLines` lines, the last one elided; returns the height used.
qreal wrappedText(QPainter &painter, const QRectF &rect, const QString &text, const QFont &font,
                  const QColor &color, int maxLines, Qt::Alignment alignment = Qt::AlignLeft);
qreal wrappedHeight(const QString &text, const QFont &font, qreal width, int maxLines);
// One line that shrinks down to `minimumScale` of its size before it is elided.
void shrinkingText(QPainter &painter, const QRectF &rect, const QString &text, const QFont &font,
                   const QColor &color, qreal minimumScale, Qt::Alignment alignment);
// The font one shrinking line ends up with in a width.
QFont shrunkFont(const QString &text, const QFont &font, qreal width, qreal minimumScale);

} // namespace WidgetPieces
