/*
 * Matches the leading bytes against fixed signatures in turn and answers the first format that
 * fits, or nothing when none does.
 */
#include "OlvarData/ScriptImages/ImageContent.h"

namespace ImageContent {

std::optional<QByteArray> allowedFormat(const QByteArray &bytes)
{
    if (bytes.startsWith("\x89PNG\r\n\x1a\n"))
        return QByteArray("png");
    if (bytes.startsWith("\xFF\xD8\xFF"))
        return QByteArray("jpeg");
    if (bytes.size() >= 12 && bytes.startsWith("RIFF") && bytes.mid(8, 4) == "WEBP")
        return QByteArray("webp");
    // The four bytes before "ftyp" hold a length that varies, so they are skipped; the brand
    // follows at offset 8.
    if (bytes.size() >= 12 && bytes.mid(4, 4) == "ftyp") {
        static const QByteArray brands[] = {"heic", "heix", "hevc", "hevx", "heim", "heis", "mif1", "msf1"};
        const QByteArray brand = bytes.mid(8, 4);
        for (const QByteArray &known : brands) {
            if (brand == known)
                return QByteArray("heic");
        }
    }
    return std::nullopt;
}

} // namespace ImageContent
