#include "OlvarUI/Components/RoundedShadowEffect.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <QtMath>
#include <qdrawutil.h>

#include <algorithm>
#include <vector>

namespace {

// One pass of a box blur of that radius along the rows (or, `vertical`, the columns) of a
// premultiplied image: every channel, so the colour stays with its alpha.
void boxBlur(QImage &image, int radius, bool vertical)
{
    const int length = vertical ? image.height() : image.width();
    const int lines = vertical ? image.width() : image.height();
    const int window = 2 * radius + 1;
    std::vector<QRgb> line(size_t(length), 0);
    for (int l = 0; l < lines; ++l) {
        const auto pixel = [&](int i) -> QRgb & {
            return vertical ? reinterpret_cast<QRgb *>(image.scanLine(i))[l] : reinterpret_cast<QRgb *>(image.scanLine(l))[i];
        };
        for (int i = 0; i < length; ++i)
            line[size_t(i)] = pixel(i);
        int sum[4] = {0, 0, 0, 0};
        const auto add = [&](int i, int sign) {
            if (i < 0 || i >= length)
                return;
            const QRgb p = line[size_t(i)];
            sum[0] += sign * qAlpha(p);
            sum[1] += sign * qRed(p);
            sum[2] += sign * qGreen(p);
            sum[3] += sign * qBlue(p);
        };
        for (int i = -radius; i <= radius; ++i)
            add(i, 1);
        for (int i = 0; i < length; ++i) {
            pixel(i) = qRgba(sum[1] / window, sum[2] / window, sum[3] / window, sum[0] / window);
            add(i - radius, -1);
            add(i + radius + 1, 1);
        }
    }
}

} // namespace

RoundedShadowEffect::RoundedShadowEffect(qreal cornerRadius, QObject *parent)
    : QGraphicsEffect(parent)
    , m_radius(cornerRadius)
{ }

void RoundedShadowEffect::setBlurRadius(qreal blur)
{
    blur = std::max<qreal>(0, blur);
    if (qFuzzyCompare(blur, m_blur))
        return;
    m_blur = blur;
    updateBoundingRect();
}

void RoundedShadowEffect::setOffset(qreal dx, qreal dy)
{
    if (m_offset == QPointF(dx, dy))
        return;
    m_offset = {dx, dy};
    updateBoundingRect();
}

void RoundedShadowEffect::setColor(const QColor &color)
{
    // A card recolours its shadow as it paints: no change, no repaint.
    if (m_color == color)
        return;
    m_color = color;
    update();
}

int RoundedShadowEffect::margin() const
{
    return qCeil(m_blur);
}

QRectF RoundedShadowEffect::boundingRectFor(const QRectF &rect) const
{
    const int m = margin();
    return rect.united(rect.translated(m_offset).adjusted(-m, -m, m, m));
}

QPixmap RoundedShadowEffect::tile() const
{
    // A blur looks the same scaled up: one tile at one pixel per point serves every screen.
    const QString key = QStringLiteral("olvar-shadow-%1-%2-%3").arg(m_radius).arg(m_blur).arg(m_color.rgba(), 8, 16);
    QPixmap cached;
    if (QPixmapCache::find(key, &cached))
        return cached;
    // The card's corner twice and one pixel between, inside the blur's margin.
    const int m = margin();
    const int corner = qCeil(m_radius);
    const int side = 2 * corner + 1 + 2 * m;
    QImage image(QSize(side, side), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_color);
        painter.drawRoundedRect(QRectF(m, m, 2 * corner + 1, 2 * corner + 1), m_radius, m_radius);
    }
    // Three box passes each way come close to the gaussian a drop shadow uses.
    const int pass = std::max(1, qRound(m_blur / 3));
    for (int i = 0; i < 3 && m_blur > 0; ++i) {
        boxBlur(image, pass, false);
        boxBlur(image, pass, true);
    }
    const QPixmap pixmap = QPixmap::fromImage(image);
    QPixmapCache::insert(key, pixmap);
    return pixmap;
}

void RoundedShadowEffect::draw(QPainter *painter)
{
    const QRectF card = sourceBoundingRect(Qt::LogicalCoordinates);
    if (m_color.alpha() > 0 && !card.isEmpty()) {
        const int m = margin();
        const int edge = qCeil(m_radius) + m;
        const QRectF shadow = card.translated(m_offset).adjusted(-m, -m, m, m);
        painter->save();
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        qDrawBorderPixmap(painter, shadow.toAlignedRect(), QMargins(edge, edge, edge, edge), tile());
        painter->restore();
    }
    drawSource(painter);
}
