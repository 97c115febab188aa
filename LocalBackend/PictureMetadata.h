#pragma once

#include <QByteArray>

#include <optional>

namespace LocalBackend {

// Pictures are kept without their Exif (and XMP) metadata: a phone's photo carries where and when it
// was taken, and the camera, none of which its readers should get. The pixels are left as they are:
// only the metadata blocks go, so nothing is decoded or encoded again.
namespace PictureMetadata {

// The picture without its metadata blocks, or none when its structure is broken. `format` is
// "png" or "jpeg".
std::optional<QByteArray> withoutMetadata(const QByteArray &picture, const QByteArray &format);

} // namespace PictureMetadata

} // namespace LocalBackend
