#pragma once

#include <QImage>
#include <QSizeF>

// A picture made ready to be a card's cover: scaled to fill the cover (cut to its middle, aspect
// kept) and its corners rounded, transparent outside them. Pure, so that the loader can make it
// on a worker thread and a card on screen only copies the result.
namespace CoverPicture {

// `size` and `radius` in device pixels; the image is `size` rounded to whole pixels. Null for a
// null picture or an empty size.
QImage render(const QImage &picture, const QSizeF &size, qreal radius);

} // namespace CoverPicture
