#pragma once

// The floor any tile or card painting sits on: plain rounded rectangles with two text lines each,
// spread over a view-sized image, painted with the same antialiasing the real views use.

#include <QElapsedTimer>
#include <QFont>
#include <QImage>
#include <QList>
#include <QPainter>
#include <QPixmap>
#include <QRect>
#include <QSize>
#include <QString>

#include <cmath>

struct PlainTile
{
    QSizeF size;
    qreal radius = 12;
    QFont title;
    QFont meta;
    QString titleText; // "%1" takes the tile's number
    QString metaText;
    qreal metaTop = 30; // where the second line starts below the tile's top
    qreal inset = 10;
};

// One plain tile: a rounded rectangle with its title and meta line.
inline void paintPlainTile(QPainter &p, const QRectF &r, const PlainTile &tile, int i)
{
    p.setPen(QColor(0xED, 0xEB, 0xE6));
    p.setBrush(Qt::white);
    p.drawRoundedRect(r, tile.radius, tile.radius);
    p.setPen(Qt::black);
    p.setFont(tile.title);
    p.drawText(r.adjusted(tile.inset, tile.inset, -tile.inset, 0), Qt::AlignLeft | Qt::AlignTop, tile.titleText.arg(i));
    p.setFont(tile.meta);
    p.drawText(r.adjusted(tile.inset, tile.metaTop, -tile.inset, 0), Qt::AlignLeft | Qt::AlignTop, tile.metaText);
}

// Wall time in milliseconds of painting `count` plain tiles into an image of the view's size.
inline double plainPaintMs(const QSize &viewport, int count, const PlainTile &tile)
{
    QImage target(viewport, QImage::Format_ARGB32_Premultiplied);
    const qreal spreadX = viewport.width() - tile.size.width() - 50;
    const qreal spreadY = viewport.height() - tile.size.height() - 80;
    QElapsedTimer timer;
    timer.start();
    QPainter p(&target);
    p.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < count; ++i) {
        const QRectF r(std::fmod(i * 37.0, spreadX), std::fmod(i * 53.0, spreadY), tile.size.width(),
                       tile.size.height());
        paintPlainTile(p, r, tile, int(i));
    }
    p.end();
    return timer.nsecsElapsed() / 1e6;
}

// Wall time in milliseconds of painting one plain tile at each of `places` (view coordinates, each
// at its own size) into a pixmap of the view's size, the kind of target a view's own frame is
// rendered into: the same tiles at the same places as the view shows, painted the plain way.
inline double plainPaintMs(const QSize &viewport, const QList<QRect> &places, const PlainTile &tile)
{
    QPixmap target(viewport);
    QElapsedTimer timer;
    timer.start();
    target.fill(Qt::white);
    QPainter p(&target);
    p.setRenderHint(QPainter::Antialiasing);
    for (qsizetype i = 0; i < places.size(); ++i) {
        const QRectF r(places.at(i));
        paintPlainTile(p, r, tile, int(i));
    }
    p.end();
    return timer.nsecsElapsed() / 1e6;
}
