#pragma once

#include <QByteArray>
#include <QImage>
#include <QPixmap>
#include <QUrl>

// A small picture of an image figure for the editor: at most 640 pixels on its longer side, turned
// upright. Only the formats a script image may be are decoded, judged by content; anything else,
// or bytes that do not decode, give a null image. Any thread.
QImage scriptImageThumbnail(const QByteArray &data);

// The previews of script figures by image address, shared by every editor of the run: a figure
// seen once shows at once in any card. They live in the program's one picture memory
// (OImageLoader's), within its limits, apart from the covers read from the same addresses. Main
// thread only.
namespace ScriptPreviews {

inline constexpr int thumbnailMaxSide = 640;

// The preview of the address; a null pixmap when none is kept.
QPixmap find(const QUrl &url);
void keep(const QUrl &url, const QImage &image);

} // namespace ScriptPreviews
