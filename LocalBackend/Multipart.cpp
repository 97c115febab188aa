/*
 * Pulls one named field out of a multipart/form-data body. The boundary comes from the
 * Content-Type value, and the body is then walked delimiter by delimiter, reading each part's
 * headers until one carries the wanted name. A malformed type, a part with no end and the closing
 * delimiter all give the same empty result, so a caller cannot tell a broken body from a missing
 * field.
 */
#include "LocalBackend/Multipart.h"

#include <QList>

namespace LocalBackend {

namespace {

std::optional<QByteArray> boundaryOf(const QByteArray &contentType)
{
    const QList<QByteArray> pieces = contentType.split(';');
    if (pieces.isEmpty() || pieces.first().trimmed().toLower() != "multipart/form-data")
        return std::nullopt;
    for (qsizetype i = 1; i < pieces.size(); ++i) {
        const QByteArray piece = pieces[i].trimmed();
        if (!piece.toLower().startsWith("boundary="))
            continue;
        QByteArray boundary = piece.mid(9);
        if (boundary.size() >= 2 && boundary.startsWith('"') && boundary.endsWith('"'))
            boundary = boundary.mid(1, boundary.size() - 2);
        // Multipart boundaries are limited to 70 characters, and an empty one would leave a bare
        // "--" as the delimiter.
        if (boundary.isEmpty() || boundary.size() > 70)
            return std::nullopt;
        return boundary;
    }
    return std::nullopt;
}

// The value of a parameter such as name="file" in a Content-Disposition line.
QString parameter(const QByteArray &line, const QByteArray &key)
{
    const QByteArray lower = line.toLower();
    // The leading "; " keeps the key "name" from matching inside filename="...". The search runs
    // on the lowered copy but the value is cut from the original, which works because lowering
    // bytes keeps the offsets.
    const QByteArray needle = "; " + key + "=\"";
    const qsizetype at = lower.indexOf(needle);
    if (at < 0)
        return {};
    const qsizetype start = at + needle.size();
    const qsizetype end = line.indexOf('"', start);
    if (end < 0)
        return {};
    return QString::fromUtf8(line.mid(start, end - start));
}

} // namespace

std::optional<FormPart> formPart(const QByteArray &contentType, const QByteArray &body, const QString &field)
{
    const std::optional<QByteArray> boundary = boundaryOf(contentType);
    if (!boundary)
        return std::nullopt;
    const QByteArray delimiter = "--" + *boundary;
    // Text may stand before the first delimiter, so it counts either at the very start or after a
    // line break.
    qsizetype at = body.startsWith(delimiter) ? 0 : body.indexOf("\r\n" + delimiter);
    if (at < 0)
        return std::nullopt;
    at = body.indexOf(delimiter, at) + delimiter.size();
    while (at < body.size()) {
        if (body.mid(at, 2) == "--")
            return std::nullopt; // the closing delimiter: no such part
        if (body.mid(at, 2) != "\r\n")
            return std::nullopt;
        const qsizetype headersStart = at + 2;
        const qsizetype headersEnd = body.indexOf("\r\n\r\n", headersStart);
        if (headersEnd < 0)
            return std::nullopt;
        const qsizetype dataStart = headersEnd + 4;
        // The line break before a delimiter belongs to the delimiter, not to the data. An empty
        // part has it right at dataStart, giving zero bytes.
        const qsizetype next = body.indexOf("\r\n" + delimiter, dataStart);
        if (next < 0)
            return std::nullopt;
        FormPart part;
        for (const QByteArray &line : body.mid(headersStart, headersEnd - headersStart).split('\n')) {
            const QByteArray header = line.trimmed();
            const QByteArray lower = header.toLower();
            if (lower.startsWith("content-disposition:")) {
                part.name = parameter(header, "name");
                part.filename = parameter(header, "filename");
            } else if (lower.startsWith("content-type:")) {
                part.contentType = header.mid(13).trimmed();
            }
        }
        if (part.name == field) {
            part.data = body.mid(dataStart, next - dataStart);
            return part;
        }
        at = next + 2 + delimiter.size();
    }
    return std::nullopt;
}

} // namespace LocalBackend
