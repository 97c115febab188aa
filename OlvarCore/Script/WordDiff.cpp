#include "OlvarCore/Script/WordDiff.h"

#include "OlvarCore/Script/CommonSubsequenceTable.h"
#include "OlvarCore/Text/UnicodeText.h"

#include <QHashFunctions>
#include <QTextBoundaryFinder>

#include <unicode/uchar.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <vector>

bool operator==(const DiffSegment &a, const DiffSegment &b)
{
    return a.kind == b.kind && UnicodeText::canonicallyEqual(a.text, b.text);
}

size_t qHash(const DiffSegment &segment, size_t seed)
{
    return qHashMulti(seed, int(segment.kind), segment.text.normalized(QString::NormalizationForm_C));
}

namespace WordDiff {
namespace {

using Kind = DiffSegment::Kind;

// Past the table, texts that differ in more words than this (removed and added together) are shown
// as wholly removed and written anew.
constexpr qsizetype maxDifferences = 2'000;

// Below U+0300 every character is its own grapheme cluster (CR LF aside, which is white space
// either way) and already in composed normal form: the common case needs neither a boundary
// finder nor normalisation.
constexpr char16_t firstComplexUnit = 0x300;

// A cluster boundary is certain between two characters of these classes.
bool breaksOnBothSides(char32_t c)
{
    switch (u_getIntPropertyValue(UChar32(c), UCHAR_GRAPHEME_CLUSTER_BREAK)) {
    case U_GCB_OTHER:
    case U_GCB_CONTROL:
    case U_GCB_CR:
    case U_GCB_LF:
        return true;
    default:
        return false;
    }
}

bool isSeparator(char32_t c)
{
    if (c < 0x80)
        return c == u' ' || (c >= u'\t' && c <= u'\r');
    return UnicodeText::isWhitespaceOrNewline(c);
}

// The words of a text: each as written, and a key under which canonically equal words are equal.
class Words
{
public:
    explicit Words(const QString &text)
    {
        // Running text has about one word in five or six characters: a guess on the high side
        // spares the list a copy while it grows.
        m_text.reserve(text.size() / 4 + 1);
        if (!splitSimple(text)) {
            m_text.clear();
            m_keys.clear();
            m_normalized.clear();
            splitByClusters(text);
        }
    }

    qsizetype size() const { return m_text.size(); }
    QStringView text(qsizetype i) const { return m_text[i]; }
    // While every word is its own key (the common case), the keys are not kept apart.
    QStringView key(qsizetype i) const { return m_keys.isEmpty() ? m_text[i] : m_keys[i]; }
    bool same(const Words &other, qsizetype i, qsizetype j) const { return key(i) == other.key(j); }
    const QList<QStringView> &texts() const { return m_text; }

private:
    // One pass by characters; gives up (false) at the first character that may join a cluster.
    bool splitSimple(const QString &text)
    {
        qsizetype wordStart = -1;
        bool wordIsPlain = true;
        const auto *const units = reinterpret_cast<const char16_t *>(text.utf16());
        const qsizetype size = text.size();
        for (qsizetype at = 0; at < size;) {
            const char16_t unit = units[at];
            // Printable ASCII is part of a word and its own cluster: a run of it is taken whole.
            if (unit > u' ' && unit < 0x80) {
                if (wordStart < 0) {
                    wordStart = at;
                    wordIsPlain = true;
                }
                for (++at; at < size && units[at] > u' ' && units[at] < 0x80;)
                    ++at;
                continue;
            }
            char32_t c = unit;
            qsizetype next = at + 1;
            if (unit >= firstComplexUnit) {
                c = UnicodeText::scalarAt(text, at);
                next = UnicodeText::nextScalarIndex(text, at);
                if (!breaksOnBothSides(c))
                    return false;
            }
            if (isSeparator(c)) {
                if (wordStart >= 0)
                    add(QStringView(text).sliced(wordStart, at - wordStart), wordIsPlain);
                wordStart = -1;
            } else {
                if (wordStart < 0) {
                    wordStart = at;
                    wordIsPlain = true;
                }
                wordIsPlain = wordIsPlain && unit < firstComplexUnit;
            }
            at = next;
        }
        if (wordStart >= 0)
            add(QStringView(text).sliced(wordStart), wordIsPlain);
        return true;
    }

    // A cluster is a separator when its first scalar is white space.
    void splitByClusters(const QString &text)
    {
        QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
        qsizetype wordStart = -1;
        qsizetype at = 0;
        while (at < text.size()) {
            const qsizetype next = graphemes.toNextBoundary();
            const bool separator = isSeparator(UnicodeText::scalarAt(text, at));
            if (separator && wordStart >= 0) {
                add(QStringView(text).sliced(wordStart, at - wordStart), false);
                wordStart = -1;
            } else if (!separator && wordStart < 0) {
                wordStart = at;
            }
            at = next;
        }
        if (wordStart >= 0)
            add(QStringView(text).sliced(wordStart), false);
    }

    void add(QStringView word, bool plain)
    {
        if (!plain && m_keys.isEmpty())
            m_keys = m_text;
        m_text.append(word);
        if (plain) {
            if (!m_keys.isEmpty())
                m_keys.append(word);
        } else {
            m_normalized.push_back(word.toString().normalized(QString::NormalizationForm_C));
            m_keys.append(m_normalized.back());
        }
    }

    QList<QStringView> m_text;
    QList<QStringView> m_keys;
    std::deque<QString> m_normalized; // stable addresses for the keys that point into it
};

// Gathers the words of each run and writes a run's text once it ends. Words are noted as
// stretches of a word list, so that a long run of kept words costs one note, not one per word.
class Emitter
{
public:
    void push(Kind kind, const QList<QStringView> &words, qsizetype at) { pushAll(kind, words, at, at + 1); }
    void pushAll(Kind kind, const QList<QStringView> &words, qsizetype from, qsizetype to)
    {
        if (from >= to)
            return;
        if (kind != m_kind)
            flush();
        m_kind = kind;
        if (!m_stretches.empty() && m_stretches.back().words == &words && m_stretches.back().to == from)
            m_stretches.back().to = to;
        else
            m_stretches.push_back({&words, from, to});
    }
    QList<DiffSegment> take()
    {
        flush();
        return std::move(m_result);
    }

private:
    struct Stretch
    {
        const QList<QStringView> *words;
        qsizetype from;
        qsizetype to;
    };

    void flush()
    {
        if (m_stretches.empty())
            return;
        qsizetype length = -1;
        for (const Stretch &stretch : m_stretches) {
            for (qsizetype i = stretch.from; i < stretch.to; ++i)
                length += (*stretch.words)[i].size() + 1;
        }
        QString text(length, Qt::Uninitialized);
        QChar *cursor = text.data();
        for (const Stretch &stretch : m_stretches) {
            const QList<QStringView> &words = *stretch.words;
            for (qsizetype i = stretch.from; i < stretch.to;) {
                if (cursor != text.constData())
                    *cursor++ = u' ';
                // Words that stand one space apart in their text are copied together, spaces and
                // all: in running text that is most of them.
                const QChar *from = words[i].data();
                const QChar *to = from + words[i].size();
                for (++i; i < stretch.to && words[i].data() == to + 1 && *to == u' '; ++i)
                    to = words[i].data() + words[i].size();
                cursor = std::copy(from, to, cursor);
            }
        }
        m_result.append(DiffSegment{m_kind, std::move(text)});
        m_stretches.clear();
    }

    QList<DiffSegment> m_result;
    Kind m_kind = Kind::Equal;
    std::vector<Stretch> m_stretches;
};

QString joined(const QList<QStringView> &words)
{
    QString text;
    for (const QStringView word : words) {
        if (!text.isEmpty())
            text += u' ';
        text += word;
    }
    return text;
}

// Numbers words by their keys, equal keys under one number. A script repeats a small vocabulary,
// so an open table with a cheap hash finds most words at the first slot it looks at.
class WordNumbers
{
public:
    int number(QStringView key)
    {
        if (2 * (m_count + 1) > qsizetype(m_slots.size()))
            grow();
        const std::uint32_t hash = hashOf(key);
        const size_t mask = m_slots.size() - 1;
        for (size_t at = hash & mask;; at = (at + 1) & mask) {
            Slot &slot = m_slots[at];
            if (slot.number < 0) {
                slot = Slot{key, hash, int(m_count++)};
                return slot.number;
            }
            if (slot.hash == hash && sameUnits(slot.key, key))
                return slot.number;
        }
    }

private:
    struct Slot
    {
        QStringView key;
        std::uint32_t hash = 0;
        int number = -1;
    };

    static bool sameUnits(QStringView a, QStringView b)
    {
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
    }

    // FNV-1a over the UTF-16 units.
    static std::uint32_t hashOf(QStringView key)
    {
        std::uint32_t hash = 2166136261u;
        for (const QChar unit : key)
            hash = (hash ^ unit.unicode()) * 16777619u;
        return hash;
    }

    void grow()
    {
        std::vector<Slot> old(std::max<size_t>(64, m_slots.size() * 2));
        old.swap(m_slots);
        const size_t mask = m_slots.size() - 1;
        for (const Slot &slot : old) {
            if (slot.number < 0)
                continue;
            size_t at = slot.hash & mask;
            while (m_slots[at].number >= 0)
                at = (at + 1) & mask;
            m_slots[at] = slot;
        }
    }

    std::vector<Slot> m_slots;
    qsizetype m_count = 0;
};

// The words of a[aFrom..aTo) and b[bFrom..bTo) as numbers, equal words under one number, so
// that the alignments compare integers.
struct NumberedWords
{
    NumberedWords(const Words &a, qsizetype aFrom, qsizetype aTo, const Words &b, qsizetype bFrom, qsizetype bTo)
        : aIds(static_cast<size_t>(aTo - aFrom))
        , bIds(static_cast<size_t>(bTo - bFrom))
    {
        WordNumbers numbers;
        for (size_t i = 0; i < aIds.size(); ++i)
            aIds[i] = numbers.number(a.key(aFrom + qsizetype(i)));
        for (size_t j = 0; j < bIds.size(); ++j)
            bIds[j] = numbers.number(b.key(bFrom + qsizetype(j)));
    }

    std::vector<int> aIds;
    std::vector<int> bIds;
};

// Longest-common-subsequence walk over a[aFrom..aTo) and b[bFrom..bTo); a tie removes the old word
// before adding the new one.
void diffRange(const Words &a, qsizetype aFrom, qsizetype aTo, const Words &b, qsizetype bFrom, qsizetype bTo,
               Emitter &out)
{
    // Equal words at the start are taken as they come, whatever follows them.
    while (aFrom < aTo && bFrom < bTo && a.same(b, aFrom, bFrom)) {
        out.push(Kind::Equal, a.texts(), aFrom);
        ++aFrom;
        ++bFrom;
    }
    const qsizetype n = aTo - aFrom;
    const qsizetype m = bTo - bFrom;
    const NumberedWords numbered(a, aFrom, aTo, b, bFrom, bTo);
    const std::vector<int> &aIds = numbered.aIds;
    const std::vector<int> &bIds = numbered.bIds;

    const CommonSubsequenceTable lcs(aIds, bIds);
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < n && j < m) {
        if (aIds[size_t(i)] == bIds[size_t(j)]) {
            out.push(Kind::Equal, a.texts(), aFrom + i);
            ++i;
            ++j;
        } else if (lcs.length(i + 1, j) >= lcs.length(i, j + 1)) {
            out.push(Kind::Delete, a.texts(), aFrom + i);
            ++i;
        } else {
            out.push(Kind::Insert, b.texts(), bFrom + j);
            ++j;
        }
    }
    out.pushAll(Kind::Delete, a.texts(), aFrom + i, aTo);
    out.pushAll(Kind::Insert, b.texts(), bFrom + j, bTo);
}

// The shortest edit script of a[aFrom..aTo) against b[bFrom..bTo) (Myers' greedy method), in time
// proportional to (n + m) × D for D removed and added words. It too keeps a longest common
// subsequence, without a table of every pair: a long script with a few edits far apart compares
// as quickly as a short one. False, with nothing written, when more than maxDifferences words
// changed. Between two kept words the removals are shown before the additions.
bool diffByEdits(const Words &a, qsizetype aFrom, qsizetype aTo, const Words &b, qsizetype bFrom, qsizetype bTo,
                 Emitter &out)
{
    const NumberedWords numbered(a, aFrom, aTo, b, bFrom, bTo);
    const std::vector<int> &aIds = numbered.aIds;
    const std::vector<int> &bIds = numbered.bIds;
    const qsizetype n = aTo - aFrom;
    const qsizetype m = bTo - bFrom;
    const qsizetype limit = std::min<qsizetype>(maxDifferences, n + m);

    // frontier[k + offset]: the furthest old index reached on diagonal k = x − y. Each round's
    // frontier over k = −d…d is kept to walk the path back.
    const qsizetype offset = limit + 1;
    std::vector<qsizetype> frontier(size_t(2 * limit + 3), 0);
    std::vector<qsizetype> rounds;
    std::vector<size_t> roundStart;
    qsizetype found = -1;
    for (qsizetype d = 0; d <= limit && found < 0; ++d) {
        roundStart.push_back(rounds.size());
        for (qsizetype k = -d; k <= d; k += 2) {
            const qsizetype below = frontier[size_t(k - 1 + offset)];
            const qsizetype above = frontier[size_t(k + 1 + offset)];
            qsizetype x = (k == -d || (k != d && below < above)) ? above : below + 1;
            qsizetype y = x - k;
            while (x < n && y < m && aIds[size_t(x)] == bIds[size_t(y)]) {
                ++x;
                ++y;
            }
            frontier[size_t(k + offset)] = x;
            if (x >= n && y >= m)
                found = d;
        }
        for (qsizetype k = -d; k <= d; ++k)
            rounds.push_back(frontier[size_t(k + offset)]);
    }
    if (found < 0)
        return false;

    // Walks back from the end, one edit per round, noting the moves in reverse.
    std::vector<Kind> moves;
    moves.reserve(size_t(n + m));
    qsizetype x = n;
    qsizetype y = m;
    for (qsizetype d = found; d > 0; --d) {
        const size_t before = roundStart[size_t(d - 1)];
        const auto reached = [&](qsizetype k) { return rounds[before + size_t(k + d - 1)]; };
        const qsizetype k = x - y;
        const bool added = k == -d || (k != d && reached(k - 1) < reached(k + 1));
        const qsizetype previousK = added ? k + 1 : k - 1;
        const qsizetype previousX = reached(previousK);
        const qsizetype previousY = previousX - previousK;
        const qsizetype startX = added ? previousX : previousX + 1;
        for (; x > startX; --x, --y)
            moves.push_back(Kind::Equal);
        moves.push_back(added ? Kind::Insert : Kind::Delete);
        x = previousX;
        y = previousY;
    }
    for (; x > 0; --x, --y)
        moves.push_back(Kind::Equal);

    qsizetype i = aFrom;
    qsizetype j = bFrom;
    qsizetype removedFrom = i;
    qsizetype addedFrom = j;
    const auto flushChange = [&] {
        out.pushAll(Kind::Delete, a.texts(), removedFrom, i);
        out.pushAll(Kind::Insert, b.texts(), addedFrom, j);
    };
    for (auto move = moves.rbegin(); move != moves.rend(); ++move) {
        if (*move == Kind::Equal) {
            flushChange();
            out.push(Kind::Equal, a.texts(), i);
            removedFrom = ++i;
            addedFrom = ++j;
        } else if (*move == Kind::Delete) {
            ++i;
        } else {
            ++j;
        }
    }
    flushChange();
    return true;
}

bool fitsTable(qint64 n, qint64 m)
{
    return n == 0 || m <= maxTableCells / n;
}

} // namespace

QList<DiffSegment> diff(const QString &oldText, const QString &newText)
{
    const Words a(oldText);
    const Words b(newText);
    const qsizetype n = a.size();
    const qsizetype m = b.size();

    if (n == 0 && m == 0)
        return {};
    if (n == 0)
        return {DiffSegment{Kind::Insert, joined(b.texts())}};
    if (m == 0)
        return {DiffSegment{Kind::Delete, joined(a.texts())}};

    Emitter out;
    if (fitsTable(n, m)) {
        diffRange(a, 0, n, b, 0, m, out);
        return out.take();
    }

    // Too many pairs for a table. The words both versions share at the start and at the end are
    // unchanged whatever lies between them, so the cap applies only to what is left; what is left
    // beyond it is aligned edit by edit, and shown as removed and written anew only when the
    // changes are too many to align.
    qsizetype prefix = 0;
    while (prefix < n && prefix < m && a.same(b, prefix, prefix))
        ++prefix;
    qsizetype suffix = 0;
    while (suffix < n - prefix && suffix < m - prefix && a.same(b, n - 1 - suffix, m - 1 - suffix))
        ++suffix;

    out.pushAll(Kind::Equal, a.texts(), 0, prefix);
    const qsizetype aEnd = n - suffix;
    const qsizetype bEnd = m - suffix;
    if (fitsTable(aEnd - prefix, bEnd - prefix)) {
        diffRange(a, prefix, aEnd, b, prefix, bEnd, out);
    } else if (!diffByEdits(a, prefix, aEnd, b, prefix, bEnd, out)) {
        out.pushAll(Kind::Delete, a.texts(), prefix, aEnd);
        out.pushAll(Kind::Insert, b.texts(), prefix, bEnd);
    }
    out.pushAll(Kind::Equal, a.texts(), aEnd, n);
    return out.take();
}

} // namespace WordDiff
