#include "OlvarCore/Script/WordDiff.h"

#include "OlvarCore/Script/CommonSubsequenceTable.h"
#include "OlvarCore/Text/UnicodeText.h"

#include <QHash>
#include <QTextBoundaryFinder>

#include <unicode/uchar.h>

#include <algorithm>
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
        // About one word in six characters in running text; a guess too low only costs a copy.
        m_text.reserve(text.size() / 6 + 1);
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

// Gathers the words of each run and writes a run's text once it ends.
class Emitter
{
public:
    void push(Kind kind, QStringView word)
    {
        if (kind != m_kind || m_words.isEmpty())
            flush();
        m_kind = kind;
        m_words.append(word);
    }
    void pushAll(Kind kind, const QList<QStringView> &words, qsizetype from, qsizetype to)
    {
        for (qsizetype i = from; i < to; ++i)
            push(kind, words[i]);
    }
    QList<DiffSegment> take()
    {
        flush();
        return std::move(m_result);
    }

private:
    void flush()
    {
        if (m_words.isEmpty())
            return;
        qsizetype length = m_words.size() - 1;
        for (const QStringView word : std::as_const(m_words))
            length += word.size();
        QString text(length, Qt::Uninitialized);
        QChar *cursor = text.data();
        for (const QStringView word : std::as_const(m_words)) {
            if (cursor != text.constData())
                *cursor++ = u' ';
            std::copy(word.begin(), word.end(), cursor);
            cursor += word.size();
        }
        m_result.append(DiffSegment{m_kind, std::move(text)});
        m_words.clear();
    }

    QList<DiffSegment> m_result;
    Kind m_kind = Kind::Equal;
    QList<QStringView> m_words;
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

// Longest-common-subsequence walk over a[aFrom..aTo) and b[bFrom..bTo); a tie removes the old word
// before adding the new one. Words are numbered first so that the table compares integers.
void diffRange(const Words &a, qsizetype aFrom, qsizetype aTo, const Words &b, qsizetype bFrom, qsizetype bTo,
               Emitter &out)
{
    // Equal words at the start are taken as they come, whatever follows them.
    while (aFrom < aTo && bFrom < bTo && a.same(b, aFrom, bFrom)) {
        out.push(Kind::Equal, a.text(aFrom));
        ++aFrom;
        ++bFrom;
    }
    const qsizetype n = aTo - aFrom;
    const qsizetype m = bTo - bFrom;
    QHash<QStringView, int> numbers;
    const auto number = [&](QStringView key) {
        const auto found = numbers.constFind(key);
        return found != numbers.cend() ? *found : *numbers.insert(key, int(numbers.size()));
    };
    std::vector<int> aIds(static_cast<size_t>(n));
    std::vector<int> bIds(static_cast<size_t>(m));
    for (qsizetype i = 0; i < n; ++i)
        aIds[size_t(i)] = number(a.key(aFrom + i));
    for (qsizetype j = 0; j < m; ++j)
        bIds[size_t(j)] = number(b.key(bFrom + j));

    const CommonSubsequenceTable lcs(aIds, bIds);
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < n && j < m) {
        if (aIds[size_t(i)] == bIds[size_t(j)]) {
            out.push(Kind::Equal, a.text(aFrom + i));
            ++i;
            ++j;
        } else if (lcs.length(i + 1, j) >= lcs.length(i, j + 1)) {
            out.push(Kind::Delete, a.text(aFrom + i));
            ++i;
        } else {
            out.push(Kind::Insert, b.text(bFrom + j));
            ++j;
        }
    }
    out.pushAll(Kind::Delete, a.texts(), aFrom + i, aTo);
    out.pushAll(Kind::Insert, b.texts(), bFrom + j, bTo);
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
    // unchanged whatever lies between them, so the cap applies only to what is left; otherwise a
    // long script edited in one place would show as wholly removed and written anew.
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
        out.pushAll(Kind::Delete, a.texts(), prefix, aEnd);
        out.pushAll(Kind::Insert, b.texts(), prefix, bEnd);
    }
    out.pushAll(Kind::Equal, a.texts(), aEnd, n);
    return out.take();
}

} // namespace WordDiff
