#pragma once

#include <QString>

// The shape of an MPEG-4 file on disk, read from its top-level boxes only.
namespace Mpeg4File {

// True once the file is whole: its top-level boxes follow one another to its last byte and one of
// them is the movie box, which the muxer writes last. A file still being finished is not.
bool isComplete(const QString &path);

// True when a whole file's movie box describes a track with a sample description and at least one
// sample. A take stopped before any sound reached the muxer is whole but holds neither, and no
// player can open it.
bool holdsSamples(const QString &path);

} // namespace Mpeg4File
