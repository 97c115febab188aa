#pragma once

#include <QByteArray>

#include <optional>

// What kind of picture some bytes hold, judged by their first bytes alone. Only the formats a
// script image may be are named; everything else (SVG, which can draw local files, TIFF, GIF, any
// document) is refused before a decoder sees it, whatever the file's name says.
namespace ImageContent {

// "jpeg", "png", "webp" or "heic": the image reader's name of the format, or nothing.
std::optional<QByteArray> allowedFormat(const QByteArray &bytes);

} // namespace ImageContent
