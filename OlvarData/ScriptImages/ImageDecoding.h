#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>

struct HeicLibrary;

// Decoding of the picture formats a script image may be (see ImageContent): Qt's readers for JPEG,
// PNG and WebP, libheif (opened on first use) for HEIC, which Qt's plugins here do not read. Callers judge the content
// first and pass the format it named. Any thread.
namespace ImageDecoding {

// The size of the first (primary) image as stored, read without decoding its pixels; empty when
// the bytes cannot be read as that format.
QSize storedSize(const QByteArray &bytes, const QByteArray &format);

// The first image turned upright, its longer side at most `longest`; null when it cannot be
// decoded or has more than `maxPixels` pixels, which is checked before any pixel is decoded.
QImage upright(const QByteArray &bytes, const QByteArray &format, int longest, qint64 maxPixels);

// The same for a HEIC picture read with `library`: empty or null as for an unreadable picture when
// the library is not loaded.
QSize heicStoredSize(const HeicLibrary &library, const QByteArray &bytes);
QImage heicUpright(const HeicLibrary &library, const QByteArray &bytes, int longest, qint64 maxPixels);

} // namespace ImageDecoding
