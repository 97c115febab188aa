#pragma once

#include "OlvarCore/Script/InlineMarks.h"

#include <QColor>
#include <QMap>
#include <QString>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextFormat>

#include <optional>

// The structure of the script editor's text. The document keeps it in user properties of the
// block and character formats, so that what the user edits can be turned back into script blocks
// exactly. Appearance colours never live in these formats: the ink comes from the palette and the
// other colours from ScriptHighlighter, so a change of appearance needs no rebuild and stays out
// of the undo history.
namespace ScriptText {

enum Key : int {
    oBlock = QTextFormat::UserProperty + 1, // on the block format: the paragraph's ScriptBlockStyle
    oMarks, // int, the run's InlineMarks
    oChecked, // bool, a to-do item's tick
    oLink, // QString, never empty
    oMentionID, // QString
    oMentionValue, // QString; its presence makes the run a mention
    oStyle, // QString, the span's declarations as stored
    oRaw, // QString, the HTML a placeholder stands for
};

// The object type of a placeholder character.
inline constexpr int placeholderObjectType = QTextFormat::UserObject + 1;

enum class BlockStyle { Body, H1, H2, H3, Bullet, Numbered, Todo, Quote, Code, Divider, Raw };

QString toRaw(BlockStyle style);
std::optional<BlockStyle> blockStyleFromRaw(const QString &raw);
bool isList(BlockStyle style);


QMap<QString, QString> parseSpanStyle(const std::optional<QString> &text);
std::optional<QString> spanStyleString(const QMap<QString, QString> &properties);
// The "font-size" factor in em; an absurd stored size shows at most four times the style's size.
std::optional<double> spanFontSizeEm(const QMap<QString, QString> &properties);
std::optional<QColor> scriptColor(const QString &hex);

inline constexpr double maximumShownEm = 4.0;

// The base size of a style in pixels at scale 1.
double styleSize(BlockStyle style);

QTextBlockFormat blockFormat(BlockStyle style, double scale);
QTextCharFormat charFormat(BlockStyle style, InlineMarks marks, const std::optional<QString> &link,
                           const std::optional<QString> &spanStyle, double scale);
// The format with a link added; unchanged without one. Adding the link last lets a run's look be
// built once for many links.
QTextCharFormat withLink(QTextCharFormat format, const std::optional<QString> &link);
// The body attributes the editor types with by default.
QTextCharFormat bodyFormat(double scale);

BlockStyle blockStyle(const QTextBlockFormat &format);
InlineMarks marks(const QTextCharFormat &format);
bool isMention(const QTextCharFormat &format);
std::optional<QString> rawHTML(const QTextCharFormat &format);

// The fixed texts of the editor.
inline const QString bulletPrefix = QStringLiteral("\u2022\t");
inline const QString uncheckedPrefix = QStringLiteral("\u2610\t");
inline const QString checkedPrefix = QStringLiteral("\u2611\t");
inline const QString dividerText = QStringLiteral("\u2014\u2014\u2014");

// The tooltips of placeholders, as plain text.
QString placeholderToolTip(bool figure);
// The product web site's domain that the tooltip of an embed names.
void setWebSiteDomain(const QString &domain);
QString placeholderTitle(bool figure);

// A reading scale that cannot draw text (not a finite number above 0) reads as 1; any other is
// used as it is, a step or not.
double sanitisedScale(double scale);

} // namespace ScriptText
