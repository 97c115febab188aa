#include "OlvarApp/VoiceNotes/Mpeg4File.h"

#include <QFile>
#include <QtEndian>

namespace Mpeg4File {

namespace {

// The boxes that only hold other boxes, on the way from the movie box to the sample tables.
bool isContainer(const QByteArray &type)
{
    return type == "moov" || type == "trak" || type == "mdia" || type == "minf" || type == "stbl";
}

// Looks through the boxes in [at, end) of `data` for the sample tables; each found count is
// added to its total. False when a box runs past its parent.
bool countSamples(const QByteArray &data, qsizetype at, qsizetype end, quint64 &descriptions, quint64 &samples)
{
    while (at + 8 <= end) {
        const quint32 size = qFromBigEndian<quint32>(data.constData() + at);
        const QByteArray type = data.mid(at + 4, 4);
        if (size < 8 || qsizetype(size) > end - at)
            return false;
        const qsizetype body = at + 8;
        if (isContainer(type)) {
            if (!countSamples(data, body, at + size, descriptions, samples))
                return false;
        } else if (type == "stsd" && size >= 16) {
            // version and flags, then the number of sample descriptions
            descriptions += qFromBigEndian<quint32>(data.constData() + body + 4);
        } else if (type == "stsz" && size >= 20) {
            // version and flags, a common sample size, then the number of samples
            samples += qFromBigEndian<quint32>(data.constData() + body + 8);
        }
        at += size;
    }
    return true;
}

// Walks the file's top-level boxes from its start, handing each one's start, size and type to
// `box`, which returns false to stop there. True when the boxes run to the file's last byte; false
// at a box whose size is unknown, too small or past the end.
template<typename Visit>
bool walkTopLevel(QFile &file, Visit &&box)
{
    const qint64 end = file.size();
    qint64 at = 0;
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
        if (!box(at, qint64(size), header.mid(4, 4)))
            return false;
        at += qint64(size);
    }
    return true;
}

} // namespace

bool isComplete(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    bool movie = false;
    const bool whole = walkTopLevel(file, [&](qint64, qint64, const QByteArray &type) {
        movie = movie || type == "moov";
        return true;
    });
    return whole && movie;
}

bool holdsSamples(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    bool sound = false;
    // Only the movie box is read: the sound before it may be long. A voice take's movie box is
    // small; anything past a few megabytes is not one of ours.
    walkTopLevel(file, [&](qint64 at, qint64 size, const QByteArray &type) {
        if (type != "moov")
            return true;
        if (size > 8 * 1024 * 1024 || !file.seek(at))
            return false;
        const QByteArray movie = file.read(size);
        quint64 descriptions = 0;
        quint64 samples = 0;
        sound = countSamples(movie, 0, movie.size(), descriptions, samples) && descriptions > 0 && samples > 0;
        return false;
    });
    return sound;
}

} // namespace Mpeg4File
