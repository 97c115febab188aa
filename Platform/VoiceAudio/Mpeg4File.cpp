#include "Platform/VoiceAudio/Mpeg4File.h"

#include <QFile>
#include <QtEndian>

#include <algorithm>

namespace Mpeg4File {

namespace {

// The boxes that only hold other boxes, on the way from the movie box to the sample tables.
bool isContainer(const QByteArray &type)
{
    return type == "moov" || type == "trak" || type == "mdia" || type == "minf" || type == "stbl";
}

// What the movie box says of one track.
struct Mpeg4Track
{
    QByteArray handler; // "soun" for sound; empty when the track names none
    quint64 timescale = 0; // units per second of the track's sample durations
    quint64 descriptions = 0;
    quint64 samples = 0;
    quint64 sampleTime = 0; // the samples' durations added up, in `timescale` units
};

quint32 mpeg4Word(const QByteArray &data, qsizetype at)
{
    return qFromBigEndian<quint32>(data.constData() + at);
}

// Reads the boxes in [at, end) of `data` into `tracks`, a new track at each "trak". False when a
// box runs past its parent.
bool readTracks(const QByteArray &data, qsizetype at, qsizetype end, QList<Mpeg4Track> &tracks)
{
    while (at + 8 <= end) {
        const quint32 size = mpeg4Word(data, at);
        const QByteArray type = data.mid(at + 4, 4);
        if (size < 8 || qsizetype(size) > end - at)
            return false;
        const qsizetype body = at + 8;
        const qsizetype bodyEnd = at + size;
        if (type == "trak")
            tracks.append(Mpeg4Track());
        // Tables outside any track belong to none.
        Mpeg4Track scratch;
        Mpeg4Track &track = tracks.isEmpty() ? scratch : tracks.last();
        if (isContainer(type)) {
            if (!readTracks(data, body, bodyEnd, tracks))
                return false;
        } else if (type == "mdhd" && size >= 8 + 24) {
            // version 1 widens the two dates and the duration to 64 bits
            const bool wide = data.at(body) == 1;
            const qsizetype scale = body + (wide ? 20 : 12);
            if (scale + 4 <= bodyEnd)
                track.timescale = mpeg4Word(data, scale);
        } else if (type == "hdlr" && size >= 8 + 12) {
            // version and flags, a predefined word, then the handler type
            track.handler = data.mid(body + 8, 4);
        } else if (type == "stsd" && size >= 16) {
            // version and flags, then the number of sample descriptions
            track.descriptions += mpeg4Word(data, body + 4);
        } else if (type == "stsz" && size >= 20) {
            // version and flags, a common sample size, then the number of samples
            track.samples += mpeg4Word(data, body + 8);
        } else if (type == "stts" && size >= 16) {
            // version and flags, the number of entries, then (sample count, sample duration) each
            const quint32 entries = mpeg4Word(data, body + 4);
            if (quint64(entries) * 8 > quint64(bodyEnd - body - 8))
                return false;
            for (quint32 i = 0; i < entries; ++i) {
                const qsizetype entry = body + 8 + qsizetype(i) * 8;
                track.sampleTime += quint64(mpeg4Word(data, entry)) * mpeg4Word(data, entry + 4);
            }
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

namespace {

// The tracks of a whole file's movie box; none when it has no readable one.
std::optional<QList<Mpeg4Track>> movieTracks(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    std::optional<QList<Mpeg4Track>> found;
    // Only the movie box is read: the sound before it may be long. A voice take's movie box is
    // small; anything past a few megabytes is not one of ours.
    walkTopLevel(file, [&](qint64 at, qint64 size, const QByteArray &type) {
        if (type != "moov")
            return true;
        if (size > 8 * 1024 * 1024 || !file.seek(at))
            return false;
        const QByteArray movie = file.read(size);
        QList<Mpeg4Track> tracks;
        if (readTracks(movie, 0, movie.size(), tracks))
            found = tracks;
        return false;
    });
    return found;
}

bool mpeg4HasSamples(const Mpeg4Track &track)
{
    return track.descriptions > 0 && track.samples > 0;
}

} // namespace

bool holdsSamples(const QString &path)
{
    const std::optional<QList<Mpeg4Track>> tracks = movieTracks(path);
    return tracks && std::any_of(tracks->cbegin(), tracks->cend(), mpeg4HasSamples);
}

std::optional<double> soundSeconds(const QString &path)
{
    const std::optional<QList<Mpeg4Track>> tracks = movieTracks(path);
    if (!tracks)
        return std::nullopt;
    std::optional<double> longest;
    for (const Mpeg4Track &track : *tracks) {
        if (!mpeg4HasSamples(track) || track.timescale == 0 || track.handler != "soun")
            continue;
        const double seconds = double(track.sampleTime) / double(track.timescale);
        if (!longest || seconds > *longest)
            longest = seconds;
    }
    return longest;
}

} // namespace Mpeg4File
