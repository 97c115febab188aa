/*
 * Checks whether a painter's output can be written directly as image pixels, and describes where
 * those pixels lie. The checks run from the paint engine to the pixel format, then the transform,
 * then the clip. The first one that fails returns an empty optional, so a caller needs another way
 * to draw.
 */
#include "OlvarApp/Script/Teleprompter/RasterTarget.h"

#include <QPaintEngine>
#include <QPainter>

#include <cmath>

namespace {

// Transforms are floating point, so a tiny error is tolerated: 2.9999999 passes as 3, 4.5 does
// not.
bool whole(qreal value)
{
    return std::abs(value - std::round(value)) < 1e-6;
}

// A rectangle mapped to device pixels, when its edges fall on them.
std::optional<QRect> onPixels(const QTransform &toDevice, const QRectF &rect)
{
    // At a ratio of 1.5 a span from 0 to 2 maps to 0 to 3 and passes, while 0 to 3 ends at 4.5 and
    // is refused.
    const QRectF mapped = toDevice.mapRect(rect);
    if (!whole(mapped.left()) || !whole(mapped.top()) || !whole(mapped.right()) || !whole(mapped.bottom()))
        return std::nullopt;
    return mapped.toAlignedRect();
}

} // namespace

std::optional<RasterTarget> RasterTarget::of(QPainter &painter)
{
    QPaintEngine *engine = painter.paintEngine();
    if (!engine || engine->type() != QPaintEngine::Raster || !engine->paintDevice()
        || engine->paintDevice()->devType() != QInternal::Image)
        return std::nullopt;
    auto *image = static_cast<QImage *>(engine->paintDevice());
    if (image->format() != QImage::Format_ARGB32_Premultiplied && image->format() != QImage::Format_RGB32)
        return std::nullopt;
    // Device pixels of logical ones: the ratio and a whole-pixel move, nothing else.
    const QTransform toDevice = painter.deviceTransform();
    const qreal ratio = toDevice.m11();
    // A horizontal flip makes the ratio negative, a vertical one makes the two scales differ.
    if (toDevice.type() > QTransform::TxScale || ratio <= 0 || toDevice.m22() != ratio || !whole(toDevice.dx())
        || !whole(toDevice.dy()))
        return std::nullopt;
    RasterTarget target;
    target.image = image;
    target.origin = QPoint(int(std::round(toDevice.dx())), int(std::round(toDevice.dy())));
    target.ratio = ratio;
    target.clip = QRegion(image->rect());
    // The region being repainted (a widget's paint event), in device pixels already.
    if (const QRegion system = engine->systemClip(); !system.isEmpty())
        target.clip &= system;
    if (painter.hasClipping()) {
        QRegion own;
        // The painter reports its clip in logical coordinates, so each rectangle is mapped before
        // it can meet the device clip.
        for (const QRect &rect : painter.clipRegion()) {
            const std::optional<QRect> mapped = onPixels(toDevice, QRectF(rect));
            if (!mapped)
                return std::nullopt;
            own += *mapped;
        }
        target.clip &= own;
    }
    return target;
}
