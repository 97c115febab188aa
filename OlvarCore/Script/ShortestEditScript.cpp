#include "OlvarCore/Script/ShortestEditScript.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace ShortestEditScript {
namespace {

// Notes kept pairs, joining each to the run before it where both sequences continue it.
class KeptRuns
{
public:
    void keep(int oldAt, int newAt, int length)
    {
        if (length <= 0)
            return;
        if (!m_runs.empty()) {
            KeptRun &last = m_runs.back();
            if (last.oldAt + last.length == oldAt && last.newAt + last.length == newAt) {
                last.length += length;
                return;
            }
        }
        m_runs.push_back({oldAt, newAt, length});
    }
    std::vector<KeptRun> take() { return std::move(m_runs); }

private:
    std::vector<KeptRun> m_runs;
};

// Myers' search from both ends at once over a[aFrom..aTo) and b[bFrom..bTo). The furthest point
// on each diagonal is kept for the forward and the reverse search only, two rows the length of the
// ranges, reused from call to call.
class MiddleSnakeSearch
{
public:
    MiddleSnakeSearch(std::span<const int> a, std::span<const int> b)
        : m_a(a)
        , m_b(b)
    { }

    std::vector<KeptRun> run()
    {
        compare(0, int(m_a.size()), 0, int(m_b.size()));
        return m_kept.take();
    }

private:
    // Each split halves the differences left, so the recursion is about log2 of them deep.
    void compare(int aFrom, int aTo, int bFrom, int bTo)
    {
        int prefix = 0;
        while (aFrom + prefix < aTo && bFrom + prefix < bTo
               && m_a[size_t(aFrom + prefix)] == m_b[size_t(bFrom + prefix)])
            ++prefix;
        m_kept.keep(aFrom, bFrom, prefix);
        aFrom += prefix;
        bFrom += prefix;
        int suffix = 0;
        while (aFrom < aTo - suffix && bFrom < bTo - suffix
               && m_a[size_t(aTo - 1 - suffix)] == m_b[size_t(bTo - 1 - suffix)])
            ++suffix;
        aTo -= suffix;
        bTo -= suffix;
        if (aFrom < aTo && bFrom < bTo) {
            // Both ranges differ at their first and last symbols, so the split lies strictly inside:
            // each half holds at least one difference and the halves shrink.
            if (const auto split = middle(aFrom, aTo, bFrom, bTo)) {
                compare(aFrom, aFrom + split->first, bFrom, bFrom + split->second);
                compare(aFrom + split->first, aTo, bFrom + split->second, bTo);
            }
        }
        m_kept.keep(aTo, bTo, suffix);
    }

    // The end of the middle snake, relative to the ranges' starts: a point on a shortest path.
    std::optional<std::pair<int, int>> middle(int aFrom, int aTo, int bFrom, int bTo)
    {
        const int *const a = m_a.data() + aFrom;
        const int *const b = m_b.data() + bFrom;
        const int n = aTo - aFrom;
        const int m = bTo - bFrom;
        const int maxD = (n + m + 1) / 2;
        const int offset = maxD;
        const int length = 2 * maxD + 2;
        m_forward.assign(size_t(length), -1);
        m_reverse.assign(size_t(length), -1);
        int *const forward = m_forward.data();
        int *const reverse = m_reverse.data();
        forward[offset + 1] = 0;
        reverse[offset + 1] = 0;
        const int delta = n - m;
        // With an odd delta the paths meet while the forward search extends, else while the
        // reverse one does.
        const bool meetsForward = delta % 2 != 0;
        // Diagonals that ran off the grid on one side are not extended again.
        int forwardStart = 0;
        int forwardEnd = 0;
        int reverseStart = 0;
        int reverseEnd = 0;
        for (int d = 0; d < maxD; ++d) {
            for (int k = -d + forwardStart; k <= d - forwardEnd; k += 2) {
                const int at = offset + k;
                int x = (k == -d || (k != d && forward[at - 1] < forward[at + 1])) ? forward[at + 1]
                                                                                   : forward[at - 1] + 1;
                int y = x - k;
                while (x < n && y < m && a[x] == b[y]) {
                    ++x;
                    ++y;
                }
                forward[at] = x;
                if (x > n) {
                    forwardEnd += 2;
                } else if (y > m) {
                    forwardStart += 2;
                } else if (meetsForward) {
                    const int other = offset + delta - k;
                    if (other >= 0 && other < length && reverse[other] != -1 && x >= n - reverse[other])
                        return std::pair{x, y};
                }
            }
            for (int k = -d + reverseStart; k <= d - reverseEnd; k += 2) {
                const int at = offset + k;
                int x = (k == -d || (k != d && reverse[at - 1] < reverse[at + 1])) ? reverse[at + 1]
                                                                                   : reverse[at - 1] + 1;
                int y = x - k;
                while (x < n && y < m && a[n - x - 1] == b[m - y - 1]) {
                    ++x;
                    ++y;
                }
                reverse[at] = x;
                if (x > n) {
                    reverseEnd += 2;
                } else if (y > m) {
                    reverseStart += 2;
                } else if (!meetsForward) {
                    const int other = offset + delta - k;
                    if (other >= 0 && other < length && forward[other] != -1 && forward[other] >= n - x) {
                        const int forwardX = forward[other];
                        return std::pair{forwardX, forwardX - (other - offset)};
                    }
                }
            }
        }
        // The two searches always meet by then; were they not to, nothing more is kept here.
        return std::nullopt;
    }

    std::span<const int> m_a;
    std::span<const int> m_b;
    std::vector<int> m_forward;
    std::vector<int> m_reverse;
    KeptRuns m_kept;
};

// The positions of the symbols of `sequence` that occur in `other` at all.
std::vector<int> sharedPositions(std::span<const int> sequence, const std::vector<bool> &inOther)
{
    std::vector<int> positions;
    positions.reserve(sequence.size());
    for (size_t i = 0; i < sequence.size(); ++i) {
        if (inOther[size_t(sequence[i])])
            positions.push_back(int(i));
    }
    return positions;
}

std::vector<int> symbolsAt(std::span<const int> sequence, const std::vector<int> &positions)
{
    std::vector<int> symbols(positions.size());
    for (size_t i = 0; i < positions.size(); ++i)
        symbols[i] = sequence[size_t(positions[i])];
    return symbols;
}

} // namespace

std::vector<KeptRun> keptRuns(std::span<const int> a, std::span<const int> b)
{
    int symbols = 0;
    for (const int symbol : a)
        symbols = std::max(symbols, symbol + 1);
    for (const int symbol : b)
        symbols = std::max(symbols, symbol + 1);
    std::vector<bool> inA(size_t(symbols), false);
    std::vector<bool> inB(size_t(symbols), false);
    for (const int symbol : a)
        inA[size_t(symbol)] = true;
    for (const int symbol : b)
        inB[size_t(symbol)] = true;

    // Every common subsequence is made of symbols both sides have, so searching without the others
    // keeps one as long.
    const std::vector<int> aPositions = sharedPositions(a, inB);
    const std::vector<int> bPositions = sharedPositions(b, inA);
    const std::vector<int> aShared = symbolsAt(a, aPositions);
    const std::vector<int> bShared = symbolsAt(b, bPositions);
    const std::vector<KeptRun> sharedRuns = MiddleSnakeSearch(aShared, bShared).run();

    KeptRuns kept;
    for (const KeptRun &run : sharedRuns) {
        for (int t = 0; t < run.length; ++t)
            kept.keep(aPositions[size_t(run.oldAt + t)], bPositions[size_t(run.newAt + t)], 1);
    }
    return kept.take();
}

} // namespace ShortestEditScript
