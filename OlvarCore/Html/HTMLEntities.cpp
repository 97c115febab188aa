/*
 * Replaces character references in text with the characters they stand for. decode finds
 * candidates with one regular expression, hands the body of each match to resolve and puts the
 * answer into a copy of the input. resolve sends bodies that start with "#" to resolveNumber and
 * looks the others up in a table. Pattern and table are built on first use and then only read.
 */
#include "OlvarCore/Html/HTMLEntities.h"

#include "OlvarCore/Text/IcuRegex.h"

#include <QHash>

#include <optional>

namespace HTMLEntities {
namespace {

const IcuRegex &referencePattern()
{
    // Group 1 is the body that decode passes to resolve. The semicolon is required, so a bare "&"
    // stays as text.
    static const IcuRegex pattern(QStringLiteral("&(#[0-9]+|#[xX][0-9a-fA-F]+|[a-zA-Z][a-zA-Z0-9]+);"));
    return pattern;
}

const QHash<QString, char32_t> &namedReferences()
{
    // "nbsp" gives an ordinary space, while the numeric "&#160;" still gives U+00A0.
    static const QHash<QString, char32_t> table{
        {QStringLiteral("amp"), 0x26},     {QStringLiteral("lt"), 0x3C},      {QStringLiteral("gt"), 0x3E},
        {QStringLiteral("quot"), 0x22},    {QStringLiteral("apos"), 0x27},    {QStringLiteral("nbsp"), 0x20},
        {QStringLiteral("ndash"), 0x2013}, {QStringLiteral("mdash"), 0x2014}, {QStringLiteral("hellip"), 0x2026},
        {QStringLiteral("lsquo"), 0x2018}, {QStringLiteral("rsquo"), 0x2019}, {QStringLiteral("sbquo"), 0x201A},
        {QStringLiteral("ldquo"), 0x201C}, {QStringLiteral("rdquo"), 0x201D}, {QStringLiteral("bdquo"), 0x201E},
        {QStringLiteral("laquo"), 0xAB},   {QStringLiteral("raquo"), 0xBB},   {QStringLiteral("copy"), 0xA9},
        {QStringLiteral("reg"), 0xAE},     {QStringLiteral("trade"), 0x2122}, {QStringLiteral("deg"), 0xB0},
        {QStringLiteral("middot"), 0xB7},  {QStringLiteral("bull"), 0x2022},  {QStringLiteral("euro"), 0x20AC},
        {QStringLiteral("pound"), 0xA3},   {QStringLiteral("cent"), 0xA2},    {QStringLiteral("yen"), 0xA5},
    };
    return table;
}

std::optional<char32_t> resolveNumber(QStringView digits, int base)
{
    if (digits.isEmpty())
        return std::nullopt;
    bool ok = false;
    const qint64 number = digits.toLongLong(&ok, base);
    // Overflowing digits, values past the last code point and surrogates give nothing: "D800" in
    // base 16 is refused, "41" gives "A".
    if (!ok || number < 0 || number > 0x10FFFF || (number >= 0xD800 && number <= 0xDFFF))
        return std::nullopt;
    return char32_t(number);
}

} // namespace

std::optional<char32_t> resolve(QStringView body)
{
    if (body.startsWith(u'#')) {
        const QStringView rest = body.mid(1);
        if (rest.startsWith(u'x') || rest.startsWith(u'X'))
            return resolveNumber(rest.mid(1), 16);
        return resolveNumber(rest, 10);
    }
    const auto &table = namedReferences();
    const QString name = body.toString();
    auto it = table.constFind(name);
    // The exact spelling is tried first, then lower case, so "AMP" resolves like "amp".
    if (it == table.constEnd())
        it = table.constFind(name.toLower());
    if (it == table.constEnd())
        return std::nullopt;
    return *it;
}

QString decode(const QString &text)
{
    if (text.size() < 2 || !text.contains(u'&'))
        return text;
    const IcuRegex &pattern = referencePattern();
    if (!pattern.isValid())
        return text;
    const QList<IcuRegex::Match> matches = pattern.allMatches(text);
    if (matches.isEmpty())
        return text;
    QString result = text;
    // Runs from the last match to the first, because a replacement changes the length and would
    // shift the offsets of the matches after it. Bodies are read from the unchanged text, not from
    // result.
    for (auto it = matches.crbegin(); it != matches.crend(); ++it) {
        const auto [bodyStart, bodyEnd] = it->groups.value(1);
        if (const std::optional<char32_t> c = resolve(QStringView(text).mid(bodyStart, bodyEnd - bodyStart))) {
            const char32_t scalar = *c;
            result.replace(it->start, it->length(), QString::fromUcs4(&scalar, 1));
        }
    }
    return result;
}

} // namespace HTMLEntities
