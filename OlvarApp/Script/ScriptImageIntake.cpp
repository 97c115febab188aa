/*
 * Sorts pasted or dropped data into what can be added as an image. classify returns nothing when
 * the data holds neither files nor a known image or promise type; otherwise it returns raw image
 * data by type, a single local file by path, or a rejection with a message to show.
 */
#include "OlvarApp/Script/ScriptImageIntake.h"

#include <QMimeData>
#include <QMimeDatabase>
#include <QSet>
#include <QUrl>

namespace ScriptImageIntake {

namespace {

const QString gnomeCopiedFiles = QStringLiteral("x-special/gnome-copied-files");

// The files GNOME's file manager puts on the clipboard: an action line, then one URL a line.
QList<QUrl> gnomeFiles(const QMimeData &data)
{
    QList<QUrl> urls;
    const QStringList lines = QString::fromUtf8(data.data(gnomeCopiedFiles)).split(u'\n', Qt::SkipEmptyParts);
    // Starts at 1 to skip the action line: "copy" followed by one file URL gives a list of one.
    // Trimming drops a stray carriage return.
    for (qsizetype i = 1; i < lines.size(); ++i)
        urls.append(QUrl(lines[i].trimmed()));
    return urls;
}

Input rejected(const QString &message)
{
    return {Input::Kind::Rejected, {}, {}, message};
}

} // namespace

const QStringList &imageTypes()
{
    // The order is a preference, since classify takes the first match: data offered as both TIFF
    // and PNG is taken as PNG.
    static const QStringList types = {QStringLiteral("image/png"),  QStringLiteral("image/tiff"),
                                      QStringLiteral("image/jpeg"), QStringLiteral("image/heic"),
                                      QStringLiteral("image/heif"), QStringLiteral("image/webp"),
                                      QStringLiteral("image/gif")};
    return types;
}

const QStringList &promisedFileTypes()
{
    static const QStringList types = {QStringLiteral("application/x-moz-file-promise"),
                                      QStringLiteral("application/x-moz-file-promise-url"),
                                      QStringLiteral("application/x-moz-file-promise-dest-filename"),
                                      QStringLiteral("XdndDirectSave0")};
    return types;
}

std::optional<Input> classify(const QMimeData &data)
{
    const QStringList formats = data.formats();
    // Files are looked at before image data, so data carrying both is judged by its files alone.
    const bool files = data.hasUrls() || formats.contains(gnomeCopiedFiles);
    if (!files) {
        for (const QString &type : imageTypes()) {
            if (formats.contains(type))
                return Input{Input::Kind::Image, {}, type, {}};
        }
        for (const QString &type : promisedFileTypes()) {
            if (formats.contains(type))
                return rejected(promisedFileText());
        }
        return std::nullopt;
    }
    QList<QUrl> urls = data.hasUrls() ? data.urls() : gnomeFiles(data);
    QList<QString> paths;
    for (const QUrl &url : urls) {
        // One URL that is not a local file rejects the whole set, even if the others are usable.
        if (!url.isValid() || !url.isLocalFile())
            return rejected(unreadableFileText());
        // Paths are normalised so that the same file listed twice, say as /a/./b.png and /a/b.png,
        // counts once and doesn't trip the one-image limit below.
        const QString path = QUrl::fromLocalFile(url.toLocalFile()).adjusted(QUrl::NormalizePathSegments).toLocalFile();
        if (!paths.contains(path))
            paths.append(path);
    }
    // Reached when the list held no URLs, for example a GNOME entry with only its action line.
    if (paths.isEmpty())
        return rejected(unreadableFileText());
    if (paths.size() > 1)
        return rejected(oneAtATimeText());
    // Only the file name decides the type; the contents are not read here, so a PNG named b.txt is
    // refused.
    const QMimeType type = QMimeDatabase().mimeTypeForFile(paths.first(), QMimeDatabase::MatchExtension);
    if (!type.isValid() || type.isDefault() || !type.name().startsWith(QLatin1String("image/")))
        return rejected(notAnImageText());
    return Input{Input::Kind::File, paths.first(), {}, {}};
}

QString oneAtATimeText()
{
    return QStringLiteral("Add one image at a time.");
}

QString promisedFileText()
{
    return QStringLiteral("Save the image to the file manager first, then drop it here or choose Add image.");
}

QString unreadableFileText()
{
    return QStringLiteral("Couldn't read the dropped file. Choose an image and try again.");
}

QString notAnImageText()
{
    return QStringLiteral("Choose an image file to add to this field.");
}

// classify never returns this text, as it knows nothing of uploads.
QString uploadRunningText()
{
    return QStringLiteral("Wait for the current image upload to finish, or cancel it before adding another image.");
}

QString unreadableImageText()
{
    return QStringLiteral("Couldn't read the copied image. Choose an image and try again.");
}

} // namespace ScriptImageIntake
