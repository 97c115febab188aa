/*
 * Runs ICU regular expressions over QStrings. The constructor compiles the pattern; each search
 * then wraps its text in an ICU alias, makes a matcher on it and copies the offsets out into Match
 * values, which hold no pointer into the text. A pattern that does not compile leaves an invalid
 * object: its searches find nothing and its replacements return the text unchanged.
 */
#include "OlvarCore/Text/IcuRegex.h"

#include <unicode/regex.h>
#include <unicode/unistr.h>

struct IcuRegex::Private
{
    std::unique_ptr<icu::RegexPattern> pattern;
};

namespace {

// Read-only alias of the QString's UTF-16 storage: no copy. The QString must outlive the alias.
icu::UnicodeString alias(const QString &text)
{
    return icu::UnicodeString(false, reinterpret_cast<const char16_t *>(text.utf16()), int32_t(text.size()));
}

QString toQString(const icu::UnicodeString &text)
{
    // This QString constructor copies the characters, so the result may outlive the ICU string.
    return QString(reinterpret_cast<const QChar *>(text.getBuffer()), text.length());
}

// Call it only after a successful find; without a current match ICU has no offsets to give.
IcuRegex::Match matchOf(icu::RegexMatcher &matcher)
{
    UErrorCode status = U_ZERO_ERROR;
    IcuRegex::Match match;
    match.start = matcher.start(status);
    match.end = matcher.end(status);
    // groupCount leaves out the whole match, so the loop runs one further: "(a)(b)" counts 2
    // groups and fills three entries.
    const int32_t groups = matcher.groupCount();
    match.groups.reserve(groups + 1);
    for (int32_t g = 0; g <= groups; ++g)
        match.groups.append({matcher.start(g, status), matcher.end(g, status)});
    return match;
}

} // namespace

QString IcuRegex::Match::captured(const QString &text, int group) const
{
    // `text` must be the one that was searched, since only offsets are stored. A group that took
    // no part starts at -1 and gives an empty result.
    if (group < 0 || group >= groups.size() || groups[group].first < 0)
        return {};
    return text.mid(groups[group].first, groups[group].second - groups[group].first);
}

IcuRegex::IcuRegex(const QString &pattern, Options options)
    : d(std::make_unique<Private>())
{
    uint32_t flags = 0;
    if (options & CaseInsensitive)
        flags |= UREGEX_CASE_INSENSITIVE;
    if (options & MultiLine)
        flags |= UREGEX_MULTILINE;
    if (options & DotMatchesLineBreaks)
        flags |= UREGEX_DOTALL;
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError{};
    const icu::UnicodeString source = alias(pattern);
    d->pattern.reset(icu::RegexPattern::compile(source, flags, parseError, status));
    if (U_FAILURE(status))
        d->pattern.reset();
}

IcuRegex::~IcuRegex() = default;
IcuRegex::IcuRegex(IcuRegex &&) noexcept = default;
IcuRegex &IcuRegex::operator=(IcuRegex &&) noexcept = default;

bool IcuRegex::isValid() const
{
    // A moved-from object has a null `d` and counts as invalid, so this check has to come before
    // any use of the pattern.
    return d && d->pattern;
}

bool IcuRegex::search(const QString &text) const
{
    return firstMatch(text).has_value();
}

bool IcuRegex::matchesWhole(const QString &text) const
{
    if (!isValid())
        return false;
    UErrorCode status = U_ZERO_ERROR;
    // The matcher refers to its input instead of copying it, so the alias must be a named local
    // declared before the matcher; a temporary would leave it dangling.
    const icu::UnicodeString input = alias(text);
    std::unique_ptr<icu::RegexMatcher> matcher(d->pattern->matcher(input, status));
    if (U_FAILURE(status))
        return false;
    const bool result = matcher->matches(status);
    return U_SUCCESS(status) && result;
}

std::optional<IcuRegex::Match> IcuRegex::firstMatch(const QString &text, qsizetype from) const
{
    // `from` may equal the size, because an empty match can lie at the very end.
    if (!isValid() || from < 0 || from > text.size())
        return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString input = alias(text);
    std::unique_ptr<icu::RegexMatcher> matcher(d->pattern->matcher(input, status));
    if (U_FAILURE(status) || !matcher->find(int64_t(from), status) || U_FAILURE(status))
        return std::nullopt;
    return matchOf(*matcher);
}

QList<IcuRegex::Match> IcuRegex::allMatches(const QString &text) const
{
    QList<Match> matches;
    if (!isValid())
        return matches;
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString input = alias(text);
    std::unique_ptr<icu::RegexMatcher> matcher(d->pattern->matcher(input, status));
    if (U_FAILURE(status))
        return matches;
    // ICU steps forward by itself after an empty match, so a pattern such as "x*" still ends the
    // loop.
    while (matcher->find())
        matches.append(matchOf(*matcher));
    return matches;
}

QString IcuRegex::replaceAll(const QString &text, const QString &replacement) const
{
    if (!isValid())
        return text;
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString input = alias(text);
    std::unique_ptr<icu::RegexMatcher> matcher(d->pattern->matcher(input, status));
    if (U_FAILURE(status))
        return text;
    // A replacement that names a group the pattern lacks sets an error, and the text comes back
    // unchanged.
    const icu::UnicodeString result = matcher->replaceAll(alias(replacement), status);
    return U_SUCCESS(status) ? toQString(result) : text;
}

QString IcuRegex::replaceAllLiteral(const QString &text, const QString &replacement) const
{
    const QList<Match> matches = allMatches(text);
    if (matches.isEmpty())
        return text;
    QString result;
    result.reserve(text.size());
    qsizetype last = 0;
    // Offsets refer to the original text, so inserted replacements are not searched again.
    // Replacing "\d" by "#" in "a1b2" appends "a", "#", "b", "#" and an empty tail.
    for (const Match &m : matches) {
        result += QStringView(text).mid(last, m.start - last);
        result += replacement;
        last = m.end;
    }
    result += QStringView(text).mid(last);
    return result;
}
