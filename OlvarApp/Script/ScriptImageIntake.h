#pragma once

#include <QString>

#include <optional>

class QMimeData;

// What a paste or a drop offers the script editor as an image: one local file, image data under
// one type, or a refusal to show. The file's name only sorts it here; its content decides later.
namespace ScriptImageIntake {

struct Input
{
    enum class Kind { File, Image, Rejected };
    Kind kind = Kind::Rejected;
    QString path; // a file
    QString mimeType; // image data
    QString message; // a refusal

    friend bool operator==(const Input &, const Input &) = default;
};

// Image data types in order of preference, PNG first.
const QStringList &imageTypes();
const QStringList &promisedFileTypes();

// Nothing when the data holds no image content: then it is text as usual.
std::optional<Input> classify(const QMimeData &data);

QString oneAtATimeText();
QString promisedFileText();
QString unreadableFileText();
QString notAnImageText();
QString uploadRunningText();
QString unreadableImageText();

} // namespace ScriptImageIntake
