/*
 * Fills an RGB image with one colour, encodes it as HEVC into a libheif context and writes that
 * context to memory. The image, encoder and options are released right after encoding; the context
 * has to live until the write is over.
 */
#pragma once

#include <QByteArray>
#include <QColor>

#include <libheif/heif.h>

// A HEIC file made here with libheif's own encoder, so that no picture file has to be shipped:
// `width` × `height` of one colour, stored with the orientation given (1 = as stored).
namespace TestImages {

inline QByteArray heic(int width, int height, QColor colour, heif_orientation orientation = heif_orientation_normal)
{
    heif_context *context = heif_context_alloc();
    heif_image *image = nullptr;
    heif_image_create(width, height, heif_colorspace_RGB, heif_chroma_interleaved_RGB, &image);
    heif_image_add_plane(image, heif_channel_interleaved, width, height, 8);
    int stride = 0;
    uint8_t *plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Rows are found by the stride, which may be larger than the pixels need: a width of
            // 10 fills 30 bytes, and any padding after them is skipped.
            uint8_t *pixel = plane + y * stride + x * 3;
            pixel[0] = uint8_t(colour.red());
            pixel[1] = uint8_t(colour.green());
            pixel[2] = uint8_t(colour.blue());
        }
    }
    heif_encoder *encoder = nullptr;
    heif_context_get_encoder_for_format(context, heif_compression_HEVC, &encoder);
    heif_encoder_set_lossy_quality(encoder, 90);
    heif_encoding_options *options = heif_encoding_options_alloc();
    // The orientation is handed to the encoder as an option; the pixels filled above are not
    // turned for it.
    options->image_orientation = orientation;
    heif_context_encode_image(context, image, encoder, options, nullptr);
    heif_encoding_options_free(options);
    heif_encoder_release(encoder);
    heif_image_release(image);

    QByteArray bytes;
    heif_writer writer{};
    writer.writer_api_version = 1;
    // The lambda captures nothing, so it converts to the plain function pointer libheif expects;
    // the byte array comes in through userdata. Appending keeps the result whole even if the data
    // arrives in several pieces.
    writer.write = [](heif_context *, const void *data, size_t size, void *userdata) {
        static_cast<QByteArray *>(userdata)->append(static_cast<const char *>(data), qsizetype(size));
        return heif_error{heif_error_Ok, heif_suberror_Unspecified, "ok"};
    };
    heif_context_write(context, &writer, &bytes);
    heif_context_free(context);
    return bytes;
}

} // namespace TestImages
