/*
 * Wraps items into lines, once to claim a size and once to give frames. Both functions must keep
 * the same wrapping rule, or the claimed height no longer suits the frames.
 */
#include "OlvarUI/Layout/FlowArithmetic.h"

#include <limits>

namespace FlowArithmetic {

QSizeF measure(const QList<QSizeF> &sizes, std::optional<qreal> width, qreal spacing)
{
    const qreal available = width.value_or(std::numeric_limits<qreal>::infinity());
    qreal x = 0;
    qreal y = 0;
    qreal lineHeight = 0;
    for (const QSizeF &size : sizes) {
        // With width 100 and spacing 10, items 50 and 40 wide end exactly at 100 and a third
        // wraps. The x > 0 test keeps an overwide item from leaving an empty line above it.
        if (x > 0 && x + size.width() > available) {
            y += lineHeight + spacing;
            x = 0;
            lineHeight = 0;
        }
        x += size.width() + spacing;
        lineHeight = std::max(lineHeight, size.height());
    }
    return {width ? *width : x, y + lineHeight};
}

QList<QRectF> place(const QList<QSizeF> &sizes, const QRectF &bounds, qreal spacing)
{
    QList<QRectF> frames;
    frames.reserve(sizes.size());
    qreal x = bounds.left();
    qreal y = bounds.top();
    qreal lineHeight = 0;
    for (const QSizeF &size : sizes) {
        if (x + size.width() > bounds.right() && x > bounds.left()) {
            x = bounds.left();
            y += lineHeight + spacing;
            lineHeight = 0;
        }
        frames.append(QRectF(QPointF(x, y), size));
        x += size.width() + spacing;
        lineHeight = std::max(lineHeight, size.height());
    }
    return frames;
}

} // namespace FlowArithmetic
