#pragma once

#include <QList>
#include <QMap>
#include <QString>

#include <limits>
#include <optional>

// Raw HTML blocks stand in the editor's text as one placeholder character that carries the
// block's markup in a text attribute. These rules keep each placeholder whole and alone on its
// line while the user edits around it. The markup is only ever carried as a string here: the
// editor shows a placeholder, never the markup rendered as live HTML.
//
// The rules work on a plain model of the editor's text (the characters plus the "oRaw" values
// by position), so they are the same with or without a text widget.
namespace ScriptRawBlockEditing {

inline constexpr const char *rawHTMLAttributeName = "oRaw";
inline constexpr QChar placeholderCharacter{0xFFFC};
// A missing location, as text views report one.
inline constexpr qsizetype notFound = std::numeric_limits<qsizetype>::max();

// Positions and lengths count UTF-16 units.
struct Range
{
    qsizetype location = 0;
    qsizetype length = 0;

    friend bool operator==(const Range &, const Range &) = default;
};

struct AttributedText
{
    QString string;
    // The "oRaw" attribute values by position; a position without one has no attribute.
    QMap<qsizetype, QString> rawAttributes;

    qsizetype length() const { return string.size(); }
};

struct Piece
{
    enum class Kind { Text, Raw };
    Kind kind = Kind::Text;
    Range range; // for text
    QString html; // for raw

    static Piece text(Range range) { return {Kind::Text, range, {}}; }
    static Piece raw(QString html) { return {Kind::Raw, {}, std::move(html)}; }

    friend bool operator==(const Piece &, const Piece &) = default;
};

struct Decision
{
    enum class Kind { Insert, Allow, Refuse };
    Kind kind = Kind::Allow;
    QString text; // for insert
    qsizetype at = 0;
    qsizetype caret = 0;

    static Decision allow() { return {Kind::Allow, {}, 0, 0}; }
    static Decision refuse() { return {Kind::Refuse, {}, 0, 0}; }
    static Decision insert(QString text, qsizetype at, qsizetype caret)
    {
        return {Kind::Insert, std::move(text), at, caret};
    }

    friend bool operator==(const Decision &, const Decision &) = default;
};

std::optional<QString> rawHTML(const AttributedText &text, qsizetype position);
bool isPlaceholder(const AttributedText &text, qsizetype position);
bool containsPlaceholder(const AttributedText &text, Range range);
// The range cut into plain stretches and placeholders, in text order. The range must lie within
// the text.
QList<Piece> pieces(Range range, const AttributedText &text);
QString removingPlaceholders(const QString &string);
// How the editor should treat replacing `range` by `replacement`.
Decision decide(const AttributedText &text, Range range, const QString &replacement, bool composing);

} // namespace ScriptRawBlockEditing
