#pragma once

#include <span>
#include <vector>

// A shortest edit script of one sequence of symbol numbers into another: the symbols it keeps,
// a longest common subsequence, as runs. Found by Myers' O(ND) method in its linear-space form
// (the middle snake, divided and conquered), so that its time grows with the length times the
// number of differences and its memory only with the length, whatever the two sequences are:
// there is no size or density at which it gives up. Symbols found in only one of the sequences
// can never be kept and are set aside before the search, which makes a rewritten passage cheap.
namespace ShortestEditScript {

// a[oldAt, oldAt + length) equals b[newAt, newAt + length).
struct KeptRun
{
    int oldAt = 0;
    int newAt = 0;
    int length = 0;
};

// The kept runs in order, each starting after the previous one ends in both sequences. Symbols
// are small non-negative numbers (as given out in order of first sight).
std::vector<KeptRun> keptRuns(std::span<const int> a, std::span<const int> b);

} // namespace ShortestEditScript
