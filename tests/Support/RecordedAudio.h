#pragma once

#include <QByteArray>
#include <QtEndian>

namespace TestAudio {

// The smallest file in the container the application records (MPEG-4 audio, ".m4a"): its "ftyp"
// box, then `marker` as the media data, so that a test can tell one take from another.
inline QByteArray m4a(const QByteArray &marker)
{
    QByteArray out = QByteArray("\0\0\0\x18"
                                "ftypM4A \0\0\0\0M4A isom",
                                24);
    QByteArray size(4, '\0');
    qToBigEndian(quint32(8 + marker.size()), size.data());
    return out + size + "mdat" + marker;
}

} // namespace TestAudio
