#pragma once

#include <QByteArray>
#include <QtEndian>

namespace TestAudio {

// One MPEG-4 box: its size, its type and what it holds.
inline QByteArray mp4Box(const char *type, const QByteArray &content)
{
    QByteArray size(4, '\0');
    qToBigEndian(quint32(8 + content.size()), size.data());
    return size + QByteArray(type, 4) + content;
}

// A movie of one track whose media handler is `handler` ("soun" for sound).
inline QByteArray mp4Movie(const char *handler)
{
    const QByteArray handlerBox
        = mp4Box("hdlr", QByteArray(8, '\0') + QByteArray(handler, 4) + QByteArray(12, '\0') + QByteArray(1, '\0'));
    return mp4Box("moov", mp4Box("trak", mp4Box("mdia", handlerBox)));
}

// The smallest file in the container the application records (MPEG-4 audio, ".m4a"): its "ftyp"
// box, a movie with one sound track, then `marker` as the media data, so that a test can tell one
// take from another.
inline QByteArray m4a(const QByteArray &marker)
{
    return mp4Box("ftyp", QByteArray("M4A \0\0\0\0M4A isom", 16)) + mp4Movie("soun") + mp4Box("mdat", marker);
}

} // namespace TestAudio
