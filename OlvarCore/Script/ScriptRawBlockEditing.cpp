/*
 * Protects placeholder characters in edited text, where each stands for raw HTML kept as an
 * attribute at its position. rawHTML settles what counts as a placeholder and the other lookups
 * build on it. pieces cuts a range into text and raw parts, while decide judges an edit before it
 * is made and allows it, refuses it or replaces it with an insertion that has line breaks added.
 * No state is kept between calls.
 */
#include "OlvarCore/Script/ScriptRawBlockEditing.h"

namespace ScriptRawBlockEditing {

namespace {
constexpr QChar lineBreak = QLatin1Char('\n');

bool isValidRange(const AttributedText &text, Range range)
{
    // The length is compared with what remains, since adding it to the location could overflow. In
    // a text of 10, location 8 allows a length of up to 2, and location 10 only 0.
    return range.location != notFound && range.location >= 0 && range.length >= 0
        && range.length <= text.length() - range.location;
}
} // namespace

std::optional<QString> rawHTML(const AttributedText &text, qsizetype position)
{
    // The character alone is not enough: without a non-empty attribute at the same position it
    // counts as ordinary text.
    if (position < 0 || position >= text.length() || text.string.at(position) != placeholderCharacter)
        return std::nullopt;
    const auto it = text.rawAttributes.constFind(position);
    if (it == text.rawAttributes.cend() || it->isEmpty())
        return std::nullopt;
    return *it;
}

bool isPlaceholder(const AttributedText &text, qsizetype position)
{
    return rawHTML(text, position).has_value();
}

bool containsPlaceholder(const AttributedText &text, Range range)
{
    if (range.length < 1 || !isValidRange(text, range))
        return false;
    const qsizetype end = range.location + range.length;
    for (qsizetype hit = text.string.indexOf(placeholderCharacter, range.location); hit >= 0 && hit < end;
         hit = text.string.indexOf(placeholderCharacter, hit + 1)) {
        if (isPlaceholder(text, hit))
            return true;
    }
    return false;
}

// The range must lie within the text; it is not checked here. Range 0 to 5 with a placeholder at 2
// gives text 0 to 2, the raw HTML, then text 3 to 5.
QList<Piece> pieces(Range range, const AttributedText &text)
{
    QList<Piece> result;
    const qsizetype end = range.location + range.length;
    qsizetype cursor = range.location;
    for (qsizetype hit = text.string.indexOf(placeholderCharacter, range.location); hit >= 0 && hit < end;
         hit = text.string.indexOf(placeholderCharacter, hit + 1)) {
        const std::optional<QString> html = rawHTML(text, hit);
        // The cursor stays put, so a bare character remains in the surrounding text piece.
        if (!html)
            continue;
        if (cursor < hit)
            result.append(Piece::text({cursor, hit - cursor}));
        result.append(Piece::raw(*html));
        cursor = hit + 1;
    }
    if (cursor < end)
        result.append(Piece::text({cursor, end - cursor}));
    // Reached only for an empty range, so callers get at least one piece.
    if (result.isEmpty())
        result.append(Piece::text(range));
    return result;
}

QString removingPlaceholders(const QString &string)
{
    if (!string.contains(placeholderCharacter))
        return string;
    QString result = string;
    result.remove(placeholderCharacter);
    return result;
}

Decision decide(const AttributedText &text, Range range, const QString &replacement, bool composing)
{
    if (!isValidRange(text, range) || !text.string.contains(placeholderCharacter))
        return Decision::allow();
    // An edit that covers a placeholder is refused whatever the replacement is.
    if (containsPlaceholder(text, range))
        return Decision::refuse();

    const qsizetype n = text.length();
    const qsizetype end = range.location + range.length;
    const bool placeholderBefore = range.location > 0 && isPlaceholder(text, range.location - 1);
    const bool placeholderAfter = end < n && isPlaceholder(text, end);
    if (!placeholderBefore && !placeholderAfter)
        return Decision::allow();

    if (range.length == 0) {
        if (replacement.isEmpty() || composing)
            return Decision::allow();
        // Typing next to a placeholder opens a line of its own for the new text.
        const bool leading = placeholderBefore && !replacement.startsWith(lineBreak);
        const bool trailing = placeholderAfter && !replacement.endsWith(lineBreak);
        QString inserted = replacement;
        if (leading)
            inserted.prepend(lineBreak);
        if (trailing)
            inserted.append(lineBreak);
        // The last value is the position just after the typed text, past a leading break but
        // before a trailing one. With a placeholder at 0, "ab" typed at 1 gets a leading break and
        // gives 4.
        return Decision::insert(inserted, range.location, range.location + (leading ? 1 : 0) + replacement.size());
    }

    // A selection change must leave a line break between the placeholder and whatever follows
    // or precedes it.
    const bool deletion = replacement.isEmpty();
    if (placeholderBefore) {
        const bool reachesEnd = deletion && end == n;
        // After a deletion the character at `end` moves up against the placeholder; otherwise the
        // replacement's first character does. Deleting just the break between a placeholder and
        // "a" is therefore refused, while deleting through to the end of the text is allowed.
        const bool firstIsBreak
            = deletion ? (end < n && text.string.at(end) == lineBreak) : replacement.front() == lineBreak;
        if (!firstIsBreak && !reachesEnd)
            return Decision::refuse();
    }
    if (placeholderAfter) {
        // The mirror case: what counts is the character left just before the placeholder, and a
        // deletion from the start of the text leaves none.
        const bool startsAtStart = deletion && range.location == 0;
        const bool lastIsBreak = deletion ? (range.location > 0 && text.string.at(range.location - 1) == lineBreak)
                                          : replacement.back() == lineBreak;
        if (!lastIsBreak && !startsAtStart)
            return Decision::refuse();
    }
    return Decision::allow();
}

} // namespace ScriptRawBlockEditing
