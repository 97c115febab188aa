/*
 * Measures pictures and decodes them upright and scaled down, along two paths chosen by the format
 * name: libheif for "heic", Qt's QImageReader for the rest. Both decoding paths measure the
 * picture first, refuse it above the pixel limit and bring it within the longest side. They differ
 * in when they scale: the Qt reader is given the target size before it reads, while the HEIC path
 * decodes at full size and scales afterwards.
 */
#include "OlvarData/ScriptImages/ImageDecoding.h"

#include "OlvarData/ScriptImages/HeicLibrary.h"

#include <QBuffer>
#include <QImageReader>

#include <cmath>
#include <memory>

namespace {

bool isHeic(const QByteArray &format)
{
    return format == "heic";
}

bool withinPixels(QSize size, qint64 maxPixels)
{
    // The same as width × height <= limit, without the product.
    const qint64 h = size.height();
    // Rounding the quotient down loses nothing, as widths are whole: with a limit of 100 and a
    // height of 30, width 3 passes (90 pixels) and width 4 fails (120).
    return h > 0 && size.width() > 0 && size.width() <= (h > maxPixels ? 0 : maxPixels / h);
}

QSize scaledWithin(QSize size, int longest)
{
    const int longer = std::max(size.width(), size.height());
    if (longer <= longest)
        return size;
    // 4000 by 3000 within 2000 gives a factor of 0.5 and 2000 by 1500. A thin 10000 by 2 would
    // round to a height of 0, so each side is kept at 1 or more.
    const double factor = double(longest) / double(longer);
    return {std::max(1, int(std::lround(size.width() * factor))), std::max(1, int(std::lround(size.height() * factor)))};
}

// libheif's objects, freed with their own functions.
struct HeicFile
{
    const HeicLibrary &heif;
    std::unique_ptr<heif_context, void (*)(heif_context *)> context;
    // Declared after the context so that it is destroyed before it.
    std::unique_ptr<heif_image_handle, void (*)(const heif_image_handle *)> primary;

    // `bytes` must outlive the file: it is read in place.
    HeicFile(const HeicLibrary &library, const QByteArray &bytes)
        : heif(library)
        , context(library.loaded ? library.contextAlloc() : nullptr, library.contextFree)
        , primary(nullptr, library.imageHandleRelease)
    {
        // Also the way out when the library is not loaded. The deleters are then null, which does
        // no harm because unique_ptr calls a deleter only for a pointer it holds.
        if (!context)
            return;
        if (heif.readFromMemoryWithoutCopy(context.get(), bytes.constData(), size_t(bytes.size()), nullptr).code
            != heif_error_Ok)
            return;
        heif_image_handle *handle = nullptr;
        if (heif.primaryImageHandle(context.get(), &handle).code == heif_error_Ok)
            primary.reset(handle);
    }

    // Upright: libheif reports the size with the file's rotation applied.
    QSize size() const
    {
        return primary ? QSize(heif.imageHandleWidth(primary.get()), heif.imageHandleHeight(primary.get())) : QSize();
    }
};

} // namespace

namespace ImageDecoding {

QSize heicStoredSize(const HeicLibrary &library, const QByteArray &bytes)
{
    return HeicFile(library, bytes).size();
}

QImage heicUpright(const HeicLibrary &library, const QByteArray &bytes, int longest, qint64 maxPixels)
{
    const HeicFile file(library, bytes);
    // An unreadable file has an empty size and fails here too, so the primary handle is not null
    // below.
    if (!withinPixels(file.size(), maxPixels))
        return {};
    // Decides both the layout asked of the decoder and the QImage format laid over it, which must
    // agree: four bytes a pixel with alpha, three without.
    const bool alpha = library.imageHandleHasAlpha(file.primary.get()) != 0;
    std::unique_ptr<heif_decoding_options, void (*)(heif_decoding_options *)> options(library.decodingOptionsAlloc(),
                                                                                     library.decodingOptionsFree);
    if (!options)
        return {};
    options->ignore_transformations = 0;
    heif_image *decoded = nullptr;
    if (library
            .decodeImage(file.primary.get(), &decoded, heif_colorspace_RGB,
                         alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, options.get())
            .code
        != heif_error_Ok)
        return {};
    const std::unique_ptr<heif_image, void (*)(const heif_image *)> image(decoded, library.imageRelease);
    int stride = 0;
    // Rows may be padded, so the stride, not width times bytes a pixel, tells QImage where each
    // row starts.
    const uint8_t *plane = library.imagePlaneReadonly(image.get(), heif_channel_interleaved, &stride);
    const int width = library.imagePrimaryWidth(image.get());
    const int height = library.imagePrimaryHeight(image.get());
    if (!plane || width <= 0 || height <= 0)
        return {};
    // A copy: the plane goes with the decoded image.
    const QImage pixels = QImage(plane, width, height, stride, alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888)
                              .copy();
    const QSize target = scaledWithin(pixels.size(), longest);
    // The target already has the picture's proportions, give or take rounding, so the ratio need
    // not be kept again here.
    return target == pixels.size() ? pixels : pixels.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QSize storedSize(const QByteArray &bytes, const QByteArray &format)
{
    if (isHeic(format))
        return heicStoredSize(HeicLibrary::system(), bytes);
    QByteArray shared = bytes; // shared, not copied
    QBuffer buffer(&shared);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    reader.setDecideFormatFromContent(false);
    if (!reader.canRead())
        return {};
    // Width and height come before any turn the metadata asks for, while the HEIC branch gives
    // them upright; the pixel count is the same either way.
    return reader.size();
}

QImage upright(const QByteArray &bytes, const QByteArray &format, int longest, qint64 maxPixels)
{
    if (isHeic(format))
        return heicUpright(HeicLibrary::system(), bytes, longest, maxPixels);
    QByteArray shared = bytes;
    QBuffer buffer(&shared);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    reader.setDecideFormatFromContent(false);
    // Enough for the largest picture allowed, four bytes a pixel, in MiB.
    reader.setAllocationLimit(int((maxPixels * 4) / (1024 * 1024)) + 16);
    reader.setAutoTransform(true);
    const QSize stored = reader.size();
    // A reader that cannot tell the size answers an invalid one, which counts as empty, so an
    // unmeasured picture is not decoded.
    if (stored.isEmpty() || !withinPixels(stored, maxPixels))
        return {};
    // The reader scales before it turns the picture: the limit applies to the longer side either way.
    const QSize target = scaledWithin(stored, longest);
    // A 4000 by 3000 picture marked for a quarter turn, within 2000, is scaled to 2000 by 1500 and
    // comes out as 1500 by 2000.
    if (target != stored)
        reader.setScaledSize(target);
    return reader.read();
}

} // namespace ImageDecoding
