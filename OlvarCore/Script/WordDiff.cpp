#include "OlvarCore/Script/WordDiff.h"

#include "OlvarCore/Script/CommonSubsequenceTable.h"
#include "OlvarCore/Script/ShortestEditScript.h"
#include "OlvarCore/Text/UnicodeText.h"

#include <QHashFunctions>
#include <QTextBoundaryFinder>

#include <unicode/uchar.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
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
        return a.size() == b.size() && std::memcmp(a.utf16(), b.utf16(), size_t(a.size()) * sizeof(char16_t)) == 0;
    }

    // Four UTF-16 units at a time, each step a multiply and a rotation, the last four read where
    // they end: a word costs a step or two, where a hash of one unit at a time was most of the time
    // of numbering a long script.
    static std::uint32_t hashOf(QStringView key)
    {
        constexpr std::uint64_t multiplier = 0x9E3779B97F4A7C15ull;
        constexpr size_t chunkUnits = sizeof(std::uint64_t) / sizeof(char16_t);
        const char16_t *const units = key.utf16();
        const size_t size = size_t(key.size());
        std::uint64_t hash = size * multiplier;
        const auto mix = [&](std::uint64_t chunk) { hash = std::rotl((hash ^ chunk) * multiplier, 29); };
        if (size < chunkUnits) {
            std::uint64_t chunk = 0;
            for (size_t i = 0; i < size; ++i)
                chunk |= std::uint64_t(units[i]) << (16 * i);
            mix(chunk);
        } else {
            std::uint64_t chunk;
            for (size_t at = 0; at + chunkUnits <= size; at += chunkUnits) {
                std::memcpy(&chunk, units + at, sizeof chunk);
                mix(chunk);
            }
            if (size % chunkUnits != 0) {
                std::memcpy(&chunk, units + size - chunkUnits, sizeof chunk);
                mix(chunk);
            }
        }
        return std::uint32_t((hash * multiplier) >> 32);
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

// A shortest edit script of a[aFrom..aTo) against b[bFrom..bTo): it too keeps a longest common
// subsequence, without a table of every pair, in time that grows with the words times the
// differences and memory that grows with the words alone, so a long script compares exactly
// however much of it changed. Between two kept words the removals are shown before the additions.
void diffByEdits(const Words &a, qsizetype aFrom, qsizetype aTo, const Words &b, qsizetype bFrom, qsizetype bTo,
                 Emitter &out)
{
    const NumberedWords numbered(a, aFrom, aTo, b, bFrom, bTo);
    qsizetype i = aFrom;
    qsizetype j = bFrom;
    for (const ShortestEditScript::KeptRun &run : ShortestEditScript::keptRuns(numbered.aIds, numbered.bIds)) {
        out.pushAll(Kind::Delete, a.texts(), i, aFrom + run.oldAt);
        out.pushAll(Kind::Insert, b.texts(), j, bFrom + run.newAt);
        i = aFrom + run.oldAt + run.length;
        j = bFrom + run.newAt + run.length;
        out.pushAll(Kind::Equal, a.texts(), aFrom + run.oldAt, i);
    }
    out.pushAll(Kind::Delete, a.texts(), i, aTo);
    out.pushAll(Kind::Insert, b.texts(), j, bTo);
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
    // unchanged whatever lies between them, so the table's cap applies only to what is left; what is
    // left beyond it is aligned edit by edit.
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
    } else {
        diffByEdits(a, prefix, aEnd, b, prefix, bEnd, out);
    }
    out.pushAll(Kind::Equal, a.texts(), aEnd, n);
    return out.take();
}

} // namespace WordDiff
