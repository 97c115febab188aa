#include "OlvarUI/Components/Painting.h"

#include "OlvarUI/Accessibility/KeyboardFocusCue.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <QTextDocument>
#include <QWidget>
#include <qdrawutil.h>

#include <cmath>

namespace Painting {

void roundedRect(QPainter &painter, const QRectF &rect, qreal radius, const QColor &fill, const QColor &border,
                 qreal borderWidth, bool dashed)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal r = std::min(radius, std::min(rect.width(), rect.height()) / 2);
    if (fill.isValid() && fill.alpha() > 0) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(rect, r, r);
    }
    if (border.isValid() && borderWidth > 0) {
        const qreal half = borderWidth / 2;
        const QRectF inner = rect.adjusted(half, half, -half, -half);
        QPen pen(border, borderWidth);
        if (dashed)
            pen.setDashPattern({3 / borderWidth, 2 / borderWidth});
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        const qreal ir = std::max<qreal>(0, std::min(r - half, std::min(inner.width(), inner.height()) / 2));
        painter.drawRoundedRect(inner, ir, ir);
    }
    painter.restore();
}

void capsule(QPainter &painter, const QRectF &rect, const QColor &fill, const QColor &border, qreal borderWidth,
             bool dashed)
{
    roundedRect(painter, rect, std::min(rect.width(), rect.height()) / 2, fill, border, borderWidth, dashed);
}

namespace {

// Stacked translucent layers fall off like a blur at a fraction of its cost.
void shadowLayers(QPainter &painter, const QRectF &base, qreal radius, const QColor &color, qreal blur)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const int steps = 6;
    QColor layer = color;
    layer.setAlphaF(color.alphaF() / steps);
    painter.setBrush(layer);
    for (int i = 1; i <= steps; ++i) {
        const qreal grow = blur * i / steps / 2;
        painter.drawRoundedRect(base.adjusted(-grow, -grow, grow, grow), radius + grow, radius + grow);
    }
    painter.restore();
}

} // namespace

void shadow(QPainter &painter, const QRectF &rect, qreal radius, const QColor &color, qreal blur, QPointF offset)
{
    if (color.alpha() == 0 || blur <= 0)
        return;
    const QRectF base = rect.translated(offset);
    // Every layer's corner ends the same distance in from the outer edge, and between the corners
    // the layers run straight: the shadow of any larger rectangle is one small picture stretched
    // along its edges. A board repaints dozens of tiles, so that picture is painted once.
    const qreal grow = blur / 2;
    const int corner = int(std::ceil(radius + grow)) + 1;
    const int outerWidth = int(std::round(base.width() + blur));
    const int outerHeight = int(std::round(base.height() + blur));
    if (outerWidth < 2 * corner + 1 || outerHeight < 2 * corner + 1) {
        shadowLayers(painter, base, radius, color, blur);
        return;
    }
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QString key
        = QStringLiteral("olvar-shadow:%1:%2:%3:%4").arg(radius).arg(blur).arg(color.rgba(), 0, 16).arg(dpr);
    QPixmap picture;
    if (!QPixmapCache::find(key, &picture)) {
        const int side = 2 * corner + 1;
        picture = QPixmap(QSize(side, side) * dpr);
        picture.setDevicePixelRatio(dpr);
        picture.fill(Qt::transparent);
        QPainter p(&picture);
        shadowLayers(p, QRectF(grow, grow, side - blur, side - blur), radius, color, blur);
        p.end();
        QPixmapCache::insert(key, picture);
    }
    const QRect target(int(std::round(base.left() - grow)), int(std::round(base.top() - grow)), outerWidth,
                       outerHeight);
    qDrawBorderPixmap(&painter, target, QMargins(corner, corner, corner, corner), picture);
}

QSizeF textSize(const QFont &font, const QString &text)
{
    const QFontMetricsF metrics(font);
    return {metrics.horizontalAdvance(text), metrics.height()};
}

void text(QPainter &painter, const QRectF &rect, const QString &text, const QFont &font, const QColor &color,
          Qt::Alignment alignment)
{
    const QFontMetricsF metrics(font);
    const QString shown = metrics.horizontalAdvance(text) > rect.width() + 0.5
        ? metrics.elidedText(text, Qt::ElideRight, rect.width())
        : text;
    painter.save();
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(rect, int(alignment) | Qt::TextSingleLine, shown);
    painter.restore();
}

} // namespace Painting

namespace Painting {
QString plainToolTip(const QString &text)
{
    // Qt reads a tooltip as markup only when it looks like markup, and a widget's tooltip is its
    // description on the accessibility bus: only such a text is wrapped, so that every other one
    // reaches a screen reader as it is.
    if (!Qt::mightBeRichText(text))
        return text;
    return QStringLiteral("<p style='white-space:pre-wrap'>%1</p>").arg(text.toHtmlEscaped());
}
} // namespace Painting

#include "OlvarUI/Theme/Theme.h"
#include "OlvarUI/Theme/Tokens.h"

namespace Painting {
void focusRing(QPainter &painter, const QRectF &rect, qreal radius)
{
    QColor ring = oColor(OColors::priorityLow);
    ring.setAlphaF(0.8f);
    roundedRect(painter, rect, radius, QColor(), ring, 2);
}

bool showsFocusRing(const QWidget &widget)
{
    KeyboardFocusCue::install();
    return widget.hasFocus() && widget.window()->testAttribute(Qt::WA_KeyboardFocusChange);
}
} // namespace Painting
