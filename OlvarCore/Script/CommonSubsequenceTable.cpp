#include "OlvarCore/Script/CommonSubsequenceTable.h"

#include <algorithm>
#include <bit>

namespace {

using Word = std::uint64_t;

// The running count of set bits before each word of a row. Counting bits is most of the work
// after the row itself, so processors that count in one instruction do.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
[[gnu::target_clones("popcnt", "default")]]
#endif
void countSetBefore(const Word *row, std::uint32_t *setBefore, qsizetype words)
{
    std::uint32_t set = 0;
    for (qsizetype w = 0; w < words; ++w) {
        setBefore[w] = set;
        set += std::uint32_t(std::popcount(row[w]));
    }
}

} // namespace

CommonSubsequenceTable::CommonSubsequenceTable(std::span<const int> a, std::span<const int> b)
    : m_n(qsizetype(a.size()))
    , m_m(qsizetype(b.size()))
    , m_words((m_m + wordBits - 1) / wordBits)
{
    const size_t width = size_t(m_words);
    // Every row is written before it is read; only the first starts out full.
    m_bits.reset(new Word[size_t(m_n + 1) * width]);
    m_setBefore.reset(new std::uint32_t[size_t(m_n + 1) * width]);
    std::fill_n(m_bits.get(), width, ~Word(0));

    // One match mask per symbol of a that also occurs in b: bit k stands for b[m-1-k].
    const int symbols = std::max(a.empty() ? 0 : *std::max_element(a.begin(), a.end()),
                                 b.empty() ? 0 : *std::max_element(b.begin(), b.end()))
        + 1;
    constexpr int absent = -1;
    constexpr int wanted = -2;
    std::vector<int> maskOf(size_t(symbols), absent);
    for (const int symbol : a)
        maskOf[size_t(symbol)] = wanted;
    int masks = 0;
    for (const int symbol : b) {
        if (maskOf[size_t(symbol)] == wanted)
            maskOf[size_t(symbol)] = masks++;
    }
    std::vector<Word> matches(size_t(masks) * width, 0);
    for (qsizetype k = 0; k < m_m; ++k) {
        const int mask = maskOf[size_t(b[size_t(m_m - 1 - k)])];
        if (mask >= 0)
            matches[size_t(mask) * width + size_t(k / wordBits)] |= Word(1) << (k % wordBits);
    }

    countSetBefore(m_bits.get(), m_setBefore.get(), m_words);
    for (qsizetype r = 1; r <= m_n; ++r) {
        const Word *previous = m_bits.get() + (r - 1) * m_words;
        Word *current = m_bits.get() + r * m_words;
        const int mask = maskOf[size_t(a[size_t(m_n - r)])];
        if (mask < 0) {
            std::copy(previous, previous + m_words, current);
        } else {
            const Word *match = matches.data() + size_t(mask) * width;
            // V' = (V + (V & M)) | (V & ~M), the addition carried across the row's words.
            bool carry = false;
            for (qsizetype w = 0; w < m_words; ++w) {
                const Word v = previous[w];
                const Word matched = match[w];
                Word sum;
                const bool carried = __builtin_add_overflow(v, v & matched, &sum);
                const bool carriedAgain = __builtin_add_overflow(sum, Word(carry), &sum);
                carry = carried || carriedAgain;
                current[w] = sum | (v & ~matched);
            }
        }
        countSetBefore(current, m_setBefore.get() + r * m_words, m_words);
    }
}

int CommonSubsequenceTable::length(qsizetype i, qsizetype j) const
{
    // Against row n-i, the cleared bits among the first m-j columns.
    const qsizetype r = m_n - i;
    const qsizetype columns = m_m - j;
    if (columns <= 0)
        return 0;
    const qsizetype w = (columns - 1) / wordBits;
    const int inLast = int(columns - w * wordBits);
    const Word last = row(r)[w] & (inLast == wordBits ? ~Word(0) : (Word(1) << inLast) - 1);
    const qsizetype set = qsizetype(setBefore(r)[w]) + std::popcount(last);
    return int(columns - set);
}
