#pragma once

#include <QtGlobal>

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

// The lengths of the longest common subsequences of every pair of suffixes of two sequences of
// symbol numbers, a[i..n) against b[j..m), as the word diff walks them.
//
// A full table of n × m integers costs a megabyte and a millisecond for two short scripts of a
// thousand words. Along one row the lengths fall by at most one per step, so a row is kept as one
// bit per column (set where the length does not fall) and each row is computed from the previous
// one with word-wide operations (the bit-parallel method of Crochemore et al.). With a running
// count of the set bits before each word, every length is read back in constant time.
class CommonSubsequenceTable
{
public:
    CommonSubsequenceTable(std::span<const int> a, std::span<const int> b);

    // The length of the longest common subsequence of a[i..n) and b[j..m).
    int length(qsizetype i, qsizetype j) const;

private:
    using Word = std::uint64_t;
    static constexpr int wordBits = 64;

    // Row r holds the first r symbols of a reversed against b reversed: suffix a[n-r..n).
    const Word *row(qsizetype r) const { return m_bits.get() + r * m_words; }
    const std::uint32_t *setBefore(qsizetype r) const { return m_setBefore.get() + r * m_words; }

    qsizetype m_n = 0;
    qsizetype m_m = 0;
    qsizetype m_words = 0;
    std::unique_ptr<Word[]> m_bits;
    std::unique_ptr<std::uint32_t[]> m_setBefore; // set bits of the row in the words before each word
};
