#include "OlvarData/ScriptImages/HeicLibrary.h"

#include <QLibrary>

namespace {

template<typename Function>
bool heicLibraryResolve(QLibrary &library, const char *symbol, Function &function)
{
    function = reinterpret_cast<Function>(library.resolve(symbol));
    return function != nullptr;
}

} // namespace

const HeicLibrary &HeicLibrary::system()
{
    // Opened on first use and kept for the process: decoded pictures and their handles may be
    // released on any thread up to the end.
    static const HeicLibrary library(QStringLiteral("heif"), 1);
    return library;
}

HeicLibrary::HeicLibrary(const QString &fileName, int majorVersion)
{
    QLibrary library(fileName, majorVersion);
    if (!library.load()) {
        qWarning("HEIC pictures cannot be read: %s", qPrintable(library.errorString()));
        return;
    }
    // Every function or none: a library without one of them is treated as missing.
    loaded = heicLibraryResolve(library, "heif_context_alloc", contextAlloc)
             && heicLibraryResolve(library, "heif_context_free", contextFree)
             && heicLibraryResolve(library, "heif_context_read_from_memory_without_copy", readFromMemoryWithoutCopy)
             && heicLibraryResolve(library, "heif_context_get_primary_image_handle", primaryImageHandle)
             && heicLibraryResolve(library, "heif_image_handle_release", imageHandleRelease)
             && heicLibraryResolve(library, "heif_image_handle_get_width", imageHandleWidth)
             && heicLibraryResolve(library, "heif_image_handle_get_height", imageHandleHeight)
             && heicLibraryResolve(library, "heif_image_handle_has_alpha_channel", imageHandleHasAlpha)
             && heicLibraryResolve(library, "heif_decoding_options_alloc", decodingOptionsAlloc)
             && heicLibraryResolve(library, "heif_decoding_options_free", decodingOptionsFree)
             && heicLibraryResolve(library, "heif_decode_image", decodeImage)
             && heicLibraryResolve(library, "heif_image_release", imageRelease)
             && heicLibraryResolve(library, "heif_image_get_plane_readonly", imagePlaneReadonly)
             && heicLibraryResolve(library, "heif_image_get_primary_width", imagePrimaryWidth)
             && heicLibraryResolve(library, "heif_image_get_primary_height", imagePrimaryHeight);
    if (!loaded)
        qWarning("HEIC pictures cannot be read: %s", qPrintable(library.errorString()));
    // The library stays loaded: QLibrary does not unload it when this handle goes.
}
