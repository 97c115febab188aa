#pragma once

#include <QByteArray>

#include <optional>

namespace LocalBackend {

// Pictures are kept with their pixels and orientation alone: a phone's photo carries where and when
// it was taken, and the camera, and any file may carry comments, captions (IPTC) or bytes after its
// end, none of which its readers should get. Only whole blocks go, so the pixels are neither
// decoded nor encoded again.
namespace PictureMetadata {

// The picture without its metadata blocks, or none when its structure is broken. `format` is
// "png" or "jpeg".
std::optional<QByteArray> withoutMetadata(const QByteArray &picture, const QByteArray &format);

} // namespace PictureMetadata

} // namespace LocalBackend
