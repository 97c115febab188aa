#include "OlvarApp/VoiceNotes/Mpeg4File.h"

#include <QFile>
#include <QtEndian>

namespace Mpeg4File {

bool isComplete(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const qint64 end = file.size();
    qint64 at = 0;
    bool movie = false;
    while (at < end) {
        if (!file.seek(at))
            return false;
        const QByteArray header = file.read(16);
        if (header.size() < 8)
            return false;
        quint64 size = qFromBigEndian<quint32>(header.constData());
        if (size == 1) {
            // A 64-bit size follows the type.
            if (header.size() < 16)
                return false;
            size = qFromBigEndian<quint64>(header.constData() + 8);
        } else if (size == 0) {
            // "To the end of the file": what a muxer writes before it knows the size.
            return false;
        }
        if (size < 8 || quint64(end - at) < size)
            return false;
        movie = movie || header.mid(4, 4) == "moov";
        at += qint64(size);
    }
    return movie && at == end;
}

} // namespace Mpeg4File
