/*
 * Paints one SVG artwork as a widget and also offers it as an icon. Both routes register the
 * embedded resources before reading the artwork, and painting goes through one renderer shared by
 * all instances.
 */
#include "OlvarApp/Services/BrandMark.h"

#include <QPainter>
#include <QSvgRenderer>

static void initShellResources()
{
    // The macro declares a function, so it has to be used outside any namespace.
    Q_INIT_RESOURCE(shell);
}

namespace {
QSvgRenderer &renderer()
{
    static QSvgRenderer *svg = [] {
        initShellResources();
        return new QSvgRenderer(BrandMark::artworkPath());
    }();
    return *svg;
}
} // namespace

BrandMark::BrandMark(int size, QWidget *parent)
    : QWidget(parent)
{
    setFixedSize(size, size);
    setAccessibleName(QStringLiteral("Olvar"));
}

QIcon BrandMark::icon()
{
    initShellResources();
    return QIcon(artworkPath());
}

void BrandMark::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Artwork that is not square is fitted inside the square, centred.
    QSizeF art = renderer().defaultSize();
    if (art.isEmpty())
        art = QSizeF(1, 1);
    // Artwork of 200 by 100 in a 50-pixel square becomes 50 by 25, drawn 12.5 pixels from the top.
    const QSizeF fitted = art.scaled(size(), Qt::KeepAspectRatio);
    const QRectF target((width() - fitted.width()) / 2, (height() - fitted.height()) / 2, fitted.width(),
                        fitted.height());
    renderer().render(&painter, target);
}
