#pragma once

#include <QString>

#include <libheif/heif.h>

// libheif, opened the first time a HEIC picture is read rather than linked: with its codecs it
// would otherwise be loaded and relocated at every start of the application, which only needs it
// when a HEIC picture is added to a script. Only the functions the decoding calls are resolved.
struct HeicLibrary
{
    // The system's libheif, opened once for the process; not loaded when it cannot be opened or
    // lacks one of the functions. Any thread.
    static const HeicLibrary &system();

    // The library at `fileName` (a name the dynamic loader searches for, or a path).
    explicit HeicLibrary(const QString &fileName, int majorVersion);

    bool loaded = false;

    decltype(&heif_context_alloc) contextAlloc = nullptr;
    decltype(&heif_context_free) contextFree = nullptr;
    decltype(&heif_context_read_from_memory_without_copy) readFromMemoryWithoutCopy = nullptr;
    decltype(&heif_context_get_primary_image_handle) primaryImageHandle = nullptr;
    decltype(&heif_image_handle_release) imageHandleRelease = nullptr;
    decltype(&heif_image_handle_get_width) imageHandleWidth = nullptr;
    decltype(&heif_image_handle_get_height) imageHandleHeight = nullptr;
    decltype(&heif_image_handle_has_alpha_channel) imageHandleHasAlpha = nullptr;
    decltype(&heif_decoding_options_alloc) decodingOptionsAlloc = nullptr;
    decltype(&heif_decoding_options_free) decodingOptionsFree = nullptr;
    decltype(&heif_decode_image) decodeImage = nullptr;
    decltype(&heif_image_release) imageRelease = nullptr;
    decltype(&heif_image_get_plane_readonly) imagePlaneReadonly = nullptr;
    decltype(&heif_image_get_primary_width) imagePrimaryWidth = nullptr;
    decltype(&heif_image_get_primary_height) imagePrimaryHeight = nullptr;
};
