/*
 * Keeps a set of formatting flags in one signed 64-bit integer. The set operations, equality, the
 * hash and the JSON codec all work on that raw integer without masking it, so two sets that differ
 * only in an unnamed bit are unequal.
 */
#pragma once

#include "OlvarCore/Json/JsonCodec.h"

#include <QHashFunctions>

// The formatting of a stretch of script text as a bit set. Bits without a name are carried
// through unchanged so that a newer writer's marks survive a round trip through this one.
struct InlineMarks
{
    qint64 rawValue = 0;

    constexpr InlineMarks() = default;
    // Explicit, so a plain integer is not silently taken for a set of marks.
    constexpr explicit InlineMarks(qint64 raw)
        : rawValue(raw)
    { }

    // Only declared here: the type is still incomplete inside its own body, so the constants are
    // defined after it.
    static const InlineMarks bold;
    static const InlineMarks italic;
    static const InlineMarks underline;
    static const InlineMarks strikethrough;
    static const InlineMarks code;
    static const InlineMarks highlight;

    constexpr bool isEmpty() const { return rawValue == 0; }
    // True only when all bits of the other set are present: 5 contains 4 but not 6. The empty set
    // is contained in every set.
    constexpr bool contains(InlineMarks other) const { return (rawValue & other.rawValue) == other.rawValue; }
    // Not the opposite of contains(): 5 and 6 share bit 4, so they are neither disjoint nor does
    // one contain the other.
    constexpr bool isDisjoint(InlineMarks other) const { return (rawValue & other.rawValue) == 0; }

    constexpr InlineMarks unionWith(InlineMarks other) const { return InlineMarks(rawValue | other.rawValue); }
    constexpr InlineMarks intersection(InlineMarks other) const { return InlineMarks(rawValue & other.rawValue); }
    constexpr InlineMarks subtracting(InlineMarks other) const { return InlineMarks(rawValue & ~other.rawValue); }
    constexpr InlineMarks symmetricDifference(InlineMarks other) const
    {
        // Keeps the bits found in exactly one set, so 5 and 6 give 3.
        return InlineMarks(rawValue ^ other.rawValue);
    }

    constexpr void insert(InlineMarks other) { rawValue |= other.rawValue; }
    constexpr void remove(InlineMarks other) { rawValue &= ~other.rawValue; }

    friend constexpr InlineMarks operator|(InlineMarks a, InlineMarks b) { return a.unionWith(b); }
    friend constexpr InlineMarks operator&(InlineMarks a, InlineMarks b) { return a.intersection(b); }
    friend constexpr InlineMarks operator^(InlineMarks a, InlineMarks b) { return a.symmetricDifference(b); }
    friend constexpr bool operator==(InlineMarks, InlineMarks) = default;
};

// Each mark needs a bit of its own, and since the codec writes these numbers out, changing one
// would alter the meaning of data already written.
inline constexpr InlineMarks InlineMarks::bold{1};
inline constexpr InlineMarks InlineMarks::italic{2};
inline constexpr InlineMarks InlineMarks::underline{4};
inline constexpr InlineMarks InlineMarks::strikethrough{8};
inline constexpr InlineMarks InlineMarks::code{16};
inline constexpr InlineMarks InlineMarks::highlight{32};

// Hashes the same integer that equality compares, so equal sets hash alike.
inline size_t qHash(InlineMarks marks, size_t seed = 0)
{
    return qHash(marks.rawValue, seed);
}

namespace Json {
// Marks travel as the bare integer.
template<>
struct Codec<InlineMarks>
{
    static InlineMarks decode(const QJsonValue &v, const Path &path) { return InlineMarks(decodeInteger(v, path)); }
    static QJsonValue encode(InlineMarks marks) { return marks.rawValue; }
};
} // namespace Json
