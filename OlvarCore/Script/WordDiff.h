#pragma once

#include <QList>
#include <QString>

// One run of words in a diff: kept, added in the newer text, or removed from the older one.
struct DiffSegment
{
    enum class Kind { Equal, Insert, Delete };

    Kind kind = Kind::Equal;
    QString text; // the words joined by single spaces

    // Texts compare under canonical equivalence.
    friend bool operator==(const DiffSegment &a, const DiffSegment &b);
};

size_t qHash(const DiffSegment &segment, size_t seed = 0);

// Word-by-word comparison of two versions of a text, for the version history.
namespace WordDiff {

// Above this many word pairs left to compare, no table is built.
inline constexpr qint64 maxTableCells = 1'200'000;

QList<DiffSegment> diff(const QString &oldText, const QString &newText);

} // namespace WordDiff
