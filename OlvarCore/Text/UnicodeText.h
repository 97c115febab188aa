#pragma once

#include <QString>
#include <QStringView>

// Text handling shared by the records and rules. "Characters" are grapheme clusters as users see
// them; "scalars" are Unicode code points; a UTF-16 count is neither.
namespace UnicodeText {

qsizetype graphemeCount(QStringView text);
// The first `count` grapheme clusters of the text (all of it when it has fewer).
QString graphemePrefix(const QString &text, qsizetype count);
qsizetype scalarCount(QStringView text);

// Walking a text scalar by scalar; an unpaired surrogate counts as one scalar.
char32_t scalarAt(QStringView text, qsizetype index);
qsizetype nextScalarIndex(QStringView text, qsizetype index);
qsizetype previousScalarIndex(QStringView text, qsizetype index);

// Unicode space separators, tab, line feed, vertical tab, form feed, carriage return, next line
// (U+0085) and the line and paragraph separators.
bool isWhitespaceOrNewline(char32_t c);
// Unicode space separators and tab; line breaks are not included.
bool isSpaceOrTab(char32_t c);

// Removes isWhitespaceOrNewline characters from both ends only.
QString trimmed(const QString &text);
QStringView trimmedView(QStringView text);
// Removes isSpaceOrTab characters from both ends only.
QString trimmedSpacesAndTabs(const QString &text);
// True when nothing but isWhitespaceOrNewline characters remain.
bool isBlank(QStringView text);

// The Unicode default lower-case mapping, whatever the process locale.
QString lowercased(const QString &text);

// Equal under canonical equivalence ("é" precomposed equals "e" plus combining acute).
bool canonicallyEqual(const QString &a, const QString &b);

// Orders by Unicode code points (not UTF-16 units): negative, zero or positive.
int compareCodePoints(QStringView a, QStringView b);

} // namespace UnicodeText
