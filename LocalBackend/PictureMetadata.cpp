#include "LocalBackend/PictureMetadata.h"

#include <QList>
#include <QtEndian>

namespace LocalBackend::PictureMetadata {

namespace {

const QByteArray pngSignature("\x89PNG\r\n\x1a\n", 8);

// The chunks a PNG's pixels are made of, and the colour and transparency they are in (animation
// frames included). Text, time, Exif and any other chunk go.
bool isPngPixelChunk(const QByteArray &type)
{
    static const QList<QByteArray> kept{"IHDR", "PLTE", "IDAT", "IEND", "tRNS", "gAMA", "cHRM",
                                        "sRGB", "iCCP", "sBIT", "acTL", "fcTL", "fdAT"};
    return kept.contains(type);
}

std::optional<QByteArray> pngWithoutMetadata(const QByteArray &png)
{
    if (!png.startsWith(pngSignature))
        return std::nullopt;
    QByteArray out = pngSignature;
    qsizetype at = pngSignature.size();
    while (at < png.size()) {
        if (png.size() - at < 12)
            return std::nullopt;
        const quint32 length = qFromBigEndian<quint32>(png.constData() + at);
        if (length > quint32(png.size() - at - 12))
            return std::nullopt;
        const qsizetype whole = 12 + qsizetype(length);
        const QByteArray type = png.mid(at + 4, 4);
        if (isPngPixelChunk(type))
            out += png.mid(at, whole);
        at += whole;
        if (type == "IEND")
            return out;
    }
    return std::nullopt;
}

const QByteArray exifHeader("Exif\0\0", 6);

// The orientation an Exif block gives its picture (1 to 8), or none. Pictures from phones rely on
// it to stand upright, so it is the one thing kept.
std::optional<quint16> exifOrientation(const QByteArray &exif)
{
    const QByteArray tiff = exif.mid(exifHeader.size());
    if (tiff.size() < 8 || (!tiff.startsWith("II") && !tiff.startsWith("MM")))
        return std::nullopt;
    const bool little = tiff.startsWith("II");
    const auto read16 = [&](qsizetype at) -> quint16 {
        return little ? qFromLittleEndian<quint16>(tiff.constData() + at)
                      : qFromBigEndian<quint16>(tiff.constData() + at);
    };
    const auto read32 = [&](qsizetype at) -> quint32 {
        return little ? qFromLittleEndian<quint32>(tiff.constData() + at)
                      : qFromBigEndian<quint32>(tiff.constData() + at);
    };
    const quint32 ifd = read32(4);
    if (ifd > quint32(tiff.size() - 2))
        return std::nullopt;
    const quint16 entries = read16(ifd);
    for (quint16 entry = 0; entry < entries; ++entry) {
        const qsizetype at = qsizetype(ifd) + 2 + 12 * qsizetype(entry);
        if (at + 12 > tiff.size())
            return std::nullopt;
        if (read16(at) == 0x0112 && read16(at + 2) == 3) {
            const quint16 orientation = read16(at + 8);
            return orientation >= 1 && orientation <= 8 ? std::optional<quint16>(orientation) : std::nullopt;
        }
    }
    return std::nullopt;
}

// An APP1 segment whose Exif says only how the picture stands.
QByteArray orientationOnlyExif(quint16 orientation)
{
    QByteArray tiff("MM\0\x2A\0\0\0\x08", 8);
    tiff += QByteArray("\0\x01", 2); // one entry
    tiff += QByteArray("\x01\x12\0\x03\0\0\0\x01", 8); // Orientation, SHORT, one value
    tiff += char(orientation >> 8);
    tiff += char(orientation & 0xFF);
    tiff += QByteArray(2, '\0');
    tiff += QByteArray(4, '\0'); // no next directory
    const QByteArray payload = exifHeader + tiff;
    QByteArray segment("\xFF\xE1", 2);
    segment += char((payload.size() + 2) >> 8);
    segment += char((payload.size() + 2) & 0xFF);
    return segment + payload;
}

// The segments a decoder needs for the pixels (frame headers, tables, the restart interval) and the
// colour they are in (an ICC profile, Adobe's colour transform, the JFIF header that says the
// samples are YCbCr, kept only without a thumbnail). Exif, XMP, IPTC, comments, thumbnails and any
// other application segment go.
bool isJpegPixelSegment(quint8 marker, const QByteArray &payload)
{
    // 0xC0 to 0xCF: frame headers, Huffman (0xC4) and arithmetic (0xCC) tables.
    if ((marker >= 0xC0 && marker <= 0xCF) || marker == 0xDB || marker == 0xDC || marker == 0xDD)
        return true;
    // A JFIF header is 14 bytes; more carry a thumbnail.
    if (marker == 0xE0)
        return payload.size() == 14 && payload.startsWith(QByteArray("JFIF\0", 5));
    return (marker == 0xE2 && payload.startsWith(QByteArray("ICC_PROFILE\0", 12)))
        || (marker == 0xEE && payload.startsWith("Adobe"));
}

// Where the entropy-coded data that starts at `at` ends: at the next marker that is neither a
// stuffed byte nor a restart; none when the file ends first.
std::optional<qsizetype> scanEnd(const QByteArray &jpeg, qsizetype at)
{
    for (qsizetype next = jpeg.indexOf('\xFF', at); next >= 0 && next + 1 < jpeg.size();
         next = jpeg.indexOf('\xFF', next + 1)) {
        const quint8 marker = quint8(jpeg[next + 1]);
        if (marker != 0x00 && marker != 0xFF && !(marker >= 0xD0 && marker <= 0xD7))
            return next;
    }
    return std::nullopt;
}

std::optional<QByteArray> jpegWithoutMetadata(const QByteArray &jpeg)
{
    if (!jpeg.startsWith("\xFF\xD8"))
        return std::nullopt;
    QByteArray out("\xFF\xD8", 2);
    qsizetype at = 2;
    while (at < jpeg.size()) {
        if (quint8(jpeg[at]) != 0xFF)
            return std::nullopt;
        // Any number of fill bytes may come before a marker.
        while (at + 1 < jpeg.size() && quint8(jpeg[at + 1]) == 0xFF)
            ++at;
        if (at + 1 >= jpeg.size())
            return std::nullopt;
        const quint8 marker = quint8(jpeg[at + 1]);
        // The picture ends here: whatever follows is no part of it.
        if (marker == 0xD9)
            return out + QByteArray("\xFF\xD9", 2);
        if ((marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {
            out += jpeg.mid(at, 2);
            at += 2;
            continue;
        }
        if (jpeg.size() - at < 4)
            return std::nullopt;
        const quint16 length = qFromBigEndian<quint16>(jpeg.constData() + at + 2);
        if (length < 2 || length > jpeg.size() - at - 2)
            return std::nullopt;
        const QByteArray payload = jpeg.mid(at + 4, length - 2);
        if (marker == 0xDA) {
            // A scan: its header, then its coded data up to the next marker.
            const std::optional<qsizetype> end = scanEnd(jpeg, at + 2 + length);
            if (!end)
                return std::nullopt;
            out += jpeg.mid(at, *end - at);
            at = *end;
            continue;
        }
        if (isJpegPixelSegment(marker, payload))
            out += jpeg.mid(at, 2 + length);
        else if (const std::optional<quint16> orientation = exifOrientation(payload);
                 marker == 0xE1 && orientation && payload.startsWith(exifHeader) && *orientation != 1)
            out += orientationOnlyExif(*orientation);
        at += 2 + length;
    }
    return std::nullopt;
}

} // namespace

std::optional<QByteArray> withoutMetadata(const QByteArray &picture, const QByteArray &format)
{
    if (format == "png")
        return pngWithoutMetadata(picture);
    if (format == "jpeg")
        return jpegWithoutMetadata(picture);
    return std::nullopt;
}

} // namespace LocalBackend::PictureMetadata
