#include "OlvarUI/Images/CoverPicture.h"

#include "OlvarUI/Images/RemoteImage.h"

#include <QBrush>
#include <QPainter>

QImage CoverPicture::render(const QImage &picture, const QSizeF &size, qreal radius)
{
    if (picture.isNull() || size.toSize().isEmpty())
        return {};
    // The image scaler does the scaling and a brush cuts the corners: a transformed draw under a
    // rounded clip costs several times as much.
    const QRectF whole(QPointF(0, 0), size);
    const QRectF placed = ORemoteImage::placement(picture.size(), whole, ORemoteImage::ContentMode::Fill);
    const QImage scaled = picture.scaled(placed.size().toSize(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QImage cover(size.toSize(), QImage::Format_ARGB32_Premultiplied);
    cover.fill(Qt::transparent);
    QPainter painter(&cover);
    painter.setRenderHint(QPainter::Antialiasing);
    QBrush brush(scaled);
    brush.setTransform(QTransform::fromTranslate(placed.x(), placed.y()));
    painter.setPen(Qt::NoPen);
    painter.setBrush(brush);
    painter.drawRoundedRect(whole, radius, radius);
    painter.end();
    return cover;
}
