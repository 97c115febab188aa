#include "OlvarCore/Script/WordDiff.h"

#include "OlvarCore/Text/UnicodeText.h"

#include <QHash>
#include <QTextBoundaryFinder>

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

// The words of a text, and for each word a number shared by every canonically equal word of both
// texts, so that the comparison itself works on integers.
struct Words
{
    QList<QStringView> text;
    std::vector<int> ids;
};

class WordTable
{
public:
    Words split(const QString &text)
    {
        Words words;
        QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
        qsizetype wordStart = -1;
        qsizetype at = 0;
        while (at < text.size()) {
            const qsizetype next = graphemes.toNextBoundary();
            // A cluster is a separator when its first scalar is white space (CR LF is one cluster).
            const bool separator = UnicodeText::isWhitespaceOrNewline(UnicodeText::scalarAt(text, at));
            if (separator && wordStart >= 0) {
                add(words, QStringView(text).sliced(wordStart, at - wordStart));
                wordStart = -1;
            } else if (!separator && wordStart < 0) {
                wordStart = at;
            }
            at = next;
        }
        if (wordStart >= 0)
            add(words, QStringView(text).sliced(wordStart));
        return words;
    }

private:
    void add(Words &words, QStringView word)
    {
        words.text.append(word);
        const QString key = word.toString().normalized(QString::NormalizationForm_C);
        const auto found = m_ids.constFind(key);
        if (found != m_ids.cend()) {
            words.ids.push_back(*found);
        } else {
            words.ids.push_back(int(m_ids.size()));
            m_ids.insert(key, int(m_ids.size()));
        }
    }

    QHash<QString, int> m_ids;
};

class Emitter
{
public:
    void push(Kind kind, QStringView word)
    {
        if (!m_result.isEmpty() && m_result.last().kind == kind) {
            QString &text = m_result.last().text;
            text += u' ';
            text += word;
        } else {
            m_result.append(DiffSegment { kind, word.toString() });
        }
    }
    void pushAll(Kind kind, const QList<QStringView> &words, qsizetype from, qsizetype to)
    {
        for (qsizetype i = from; i < to; ++i)
            push(kind, words[i]);
    }
    QList<DiffSegment> take() { return std::move(m_result); }

private:
    QList<DiffSegment> m_result;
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
// before adding the new one.
void diffRange(const Words &a, qsizetype aFrom, qsizetype aTo, const Words &b, qsizetype bFrom, qsizetype bTo,
               Emitter &out)
{
    const qsizetype n = aTo - aFrom;
    const qsizetype m = bTo - bFrom;
    const qsizetype width = m + 1;
    std::vector<int> lcs(size_t((n + 1) * width), 0);
    const auto at = [&](qsizetype i, qsizetype j) -> int & { return lcs[size_t(i * width + j)]; };
    for (qsizetype i = n - 1; i >= 0; --i) {
        for (qsizetype j = m - 1; j >= 0; --j) {
            if (a.ids[size_t(aFrom + i)] == b.ids[size_t(bFrom + j)])
                at(i, j) = at(i + 1, j + 1) + 1;
            else
                at(i, j) = std::max(at(i + 1, j), at(i, j + 1));
        }
    }
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < n && j < m) {
        if (a.ids[size_t(aFrom + i)] == b.ids[size_t(bFrom + j)]) {
            out.push(Kind::Equal, a.text[aFrom + i]);
            ++i;
            ++j;
        } else if (at(i + 1, j) >= at(i, j + 1)) {
            out.push(Kind::Delete, a.text[aFrom + i]);
            ++i;
        } else {
            out.push(Kind::Insert, b.text[bFrom + j]);
            ++j;
        }
    }
    out.pushAll(Kind::Delete, a.text, aFrom + i, aTo);
    out.pushAll(Kind::Insert, b.text, bFrom + j, bTo);
}

bool fitsTable(qint64 n, qint64 m)
{
    return n == 0 || m <= maxTableCells / n;
}

} // namespace

QList<DiffSegment> diff(const QString &oldText, const QString &newText)
{
    WordTable table;
    const Words a = table.split(oldText);
    const Words b = table.split(newText);
    const qsizetype n = a.text.size();
    const qsizetype m = b.text.size();

    if (n == 0 && m == 0)
        return {};
    if (n == 0)
        return { DiffSegment { Kind::Insert, joined(b.text) } };
    if (m == 0)
        return { DiffSegment { Kind::Delete, joined(a.text) } };

    Emitter out;
    if (fitsTable(n, m)) {
        diffRange(a, 0, n, b, 0, m, out);
        return out.take();
    }

    // Too many pairs for a table. The words both versions share at the start and at the end are
    // unchanged whatever lies between them, so the cap applies only to what is left; otherwise a
    // long script edited in one place would show as wholly removed and written anew.
    qsizetype prefix = 0;
    while (prefix < n && prefix < m && a.ids[size_t(prefix)] == b.ids[size_t(prefix)])
        ++prefix;
    qsizetype suffix = 0;
    while (suffix < n - prefix && suffix < m - prefix && a.ids[size_t(n - 1 - suffix)] == b.ids[size_t(m - 1 - suffix)])
        ++suffix;

    out.pushAll(Kind::Equal, a.text, 0, prefix);
    const qsizetype aEnd = n - suffix;
    const qsizetype bEnd = m - suffix;
    if (fitsTable(aEnd - prefix, bEnd - prefix)) {
        diffRange(a, prefix, aEnd, b, prefix, bEnd, out);
    } else {
        out.pushAll(Kind::Delete, a.text, prefix, aEnd);
        out.pushAll(Kind::Insert, b.text, prefix, bEnd);
    }
    out.pushAll(Kind::Equal, a.text, aEnd, n);
    return out.take();
}

} // namespace WordDiff
