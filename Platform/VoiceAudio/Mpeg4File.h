#pragma once

#include <QString>

#include <optional>

// The shape of an MPEG-4 file on disk, read from its top-level boxes only.
namespace Mpeg4File {

// True once the file is whole: its top-level boxes follow one another to its last byte and one of
// them is the movie box, which the muxer writes last. A file still being finished is not.
bool isComplete(const QString &path);

// True when a whole file's movie box describes a track with a sample description and at least one
// sample. A take stopped before any sound reached the muxer is whole but holds neither, and no
// player can open it.
bool holdsSamples(const QString &path);

// The length of the sound a whole file holds, in seconds: the time its sound track's samples
// cover (their durations added up, in the track's own time scale), read from the file and not
// from any clock. None when the file holds no sound track with samples.
std::optional<double> soundSeconds(const QString &path);

} // namespace Mpeg4File
