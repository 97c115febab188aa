#pragma once

// The textbook table of longest common subsequences, one row at a time: what the diffs' own
// faster methods are checked against.

#include <algorithm>
#include <vector>

inline int longestCommonLength(const std::vector<int> &a, const std::vector<int> &b)
{
    std::vector<int> below(b.size() + 1, 0);
    std::vector<int> row(b.size() + 1, 0);
    for (size_t i = a.size(); i-- > 0;) {
        for (size_t j = b.size(); j-- > 0;)
            row[j] = a[i] == b[j] ? below[j + 1] + 1 : std::max(below[j], row[j + 1]);
        std::swap(below, row);
    }
    return below[0];
}
