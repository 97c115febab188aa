/*
 * Counts, walks, trims and compares UTF-16 text without cutting a surrogate pair or a grapheme
 * cluster in two. Cluster functions rely on Qt's boundary finder, while trimming and the blank
 * test step through the text with the scalar functions. The indices passed between those are
 * UTF-16 offsets, expected to stand at the start of a scalar.
 */
#include "OlvarCore/Text/UnicodeText.h"

#include <QChar>
#include <QTextBoundaryFinder>

#include <unicode/ustring.h>

namespace UnicodeText {

qsizetype graphemeCount(QStringView text)
{
    if (text.isEmpty())
        return 0;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.data(), text.size());
    qsizetype count = 0;
    // The finder begins at offset 0 and does not report it, so each boundary returned closes one
    // cluster.
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

QString graphemePrefix(const QString &text, qsizetype count)
{
    if (count <= 0)
        return {};
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype taken = 0;
    qsizetype position = 0;
    while (taken < count) {
        const qsizetype next = finder.toNextBoundary();
        if (next == -1)
            return text;
        // An offset in UTF-16 units, not clusters: a flag emoji made of two surrogate pairs moves
        // it to 4 for a count of 1.
        position = next;
        ++taken;
    }
    return text.left(position);
}

qsizetype scalarCount(QStringView text)
{
    qsizetype count = 0;
    for (qsizetype i = 0; i < text.size(); i = nextScalarIndex(text, i))
        ++count;
    return count;
}

char32_t scalarAt(QStringView text, qsizetype index)
{
    const QChar c = text[index];
    // The units D83D DE00 combine to U+1F600; a high surrogate with no low one after it is
    // returned as its own value. The index must lie inside the text.
    if (c.isHighSurrogate() && index + 1 < text.size() && text[index + 1].isLowSurrogate())
        return QChar::surrogateToUcs4(c, text[index + 1]);
    return c.unicode();
}

qsizetype nextScalarIndex(QStringView text, qsizetype index)
{
    if (text[index].isHighSurrogate() && index + 1 < text.size() && text[index + 1].isLowSurrogate())
        return index + 2;
    return index + 1;
}

qsizetype previousScalarIndex(QStringView text, qsizetype index)
{
    // The index must be above 0, as 0 would give -1. Pairs are recognised as in nextScalarIndex,
    // so walking back meets the same scalar starts.
    if (index >= 2 && text[index - 1].isLowSurrogate() && text[index - 2].isHighSurrogate())
        return index - 2;
    return index - 1;
}

bool isSpaceOrTab(char32_t c)
{
    return c == U'\t' || QChar::category(c) == QChar::Separator_Space;
}

bool isWhitespaceOrNewline(char32_t c)
{
    // The controls and the line and paragraph separators are listed because their categories
    // differ from Separator_Space, which alone would miss them.
    switch (c) {
    case U'\t':
    case U'\n':
    case U'\v':
    case U'\f':
    case U'\r':
    case 0x85:
    case 0x2028:
    case 0x2029:
        return true;
    default:
        return QChar::category(c) == QChar::Separator_Space;
    }
}

namespace {
// The text between the first and the last scalar that is not trimmed.
template<typename Predicate>
QStringView trimmedViewBy(QStringView text, Predicate isTrimmed)
{
    qsizetype start = 0;
    while (start < text.size() && isTrimmed(scalarAt(text, start)))
        start = nextScalarIndex(text, start);
    // Past this point a scalar to keep stands at `start`, so the backward walk stops there at the
    // latest.
    if (start == text.size())
        return {};
    qsizetype end = text.size();
    while (end > start) {
        const qsizetype previous = previousScalarIndex(text, end);
        if (!isTrimmed(scalarAt(text, previous)))
            break;
        end = previous;
    }
    return text.sliced(start, end - start);
}

template<typename Predicate>
QString trimmedBy(const QString &text, Predicate isTrimmed)
{
    const QStringView kept = trimmedViewBy(text, isTrimmed);
    // Trimming can only shorten, so equal sizes mean nothing was removed and the QString is
    // returned without building a new one.
    if (kept.size() == text.size())
        return text;
    return kept.toString();
}
} // namespace

QString trimmed(const QString &text)
{
    return trimmedBy(text, isWhitespaceOrNewline);
}

QStringView trimmedView(QStringView text)
{
    return trimmedViewBy(text, isWhitespaceOrNewline);
}

QString trimmedSpacesAndTabs(const QString &text)
{
    return trimmedBy(text, isSpaceOrTab);
}

bool isBlank(QStringView text)
{
    // An empty text never enters the loop and counts as blank.
    for (qsizetype i = 0; i < text.size(); i = nextScalarIndex(text, i)) {
        if (!isWhitespaceOrNewline(scalarAt(text, i)))
            return false;
    }
    return true;
}

QString lowercased(const QString &text)
{
    return text.toLower();
}

bool canonicallyEqual(const QString &a, const QString &b)
{
    if (a == b)
        return true;
    return a.normalized(QString::NormalizationForm_C) == b.normalized(QString::NormalizationForm_C);
}

int compareCodePoints(QStringView a, QStringView b)
{
    // The last argument asks for code-point order. By plain units U+1F600 (D83D first) would sort
    // before U+FFFD; here it sorts after.
    return u_strCompare(reinterpret_cast<const UChar *>(a.utf16()), int32_t(a.size()),
                        reinterpret_cast<const UChar *>(b.utf16()), int32_t(b.size()), true);
}

} // namespace UnicodeText
