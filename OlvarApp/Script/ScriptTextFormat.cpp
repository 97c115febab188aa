/*
 * Turns the editor's paragraph styles, inline marks, links and span declarations into Qt formats,
 * and reads them back out of those formats. Each format carries both the look and, in user
 * properties, the facts the look came from; the readers consult only the properties, since bold or
 * underlined text may owe its look to a heading or a link. Span declarations pass through a parsed
 * map, from which the size and colour shown are taken, while the original string is stored beside
 * them.
 */
#include "OlvarApp/Script/ScriptTextFormat.h"

#include "OlvarUI/Theme/Fonts.h"

#include <QFontDatabase>
#include <QLocale>
#include <QTextOption>

#include <algorithm>
#include <cmath>

namespace ScriptText {

namespace {

struct StyleRow
{
    BlockStyle style;
    const char *raw;
    double size;
    QFont::Weight weight;
};

// The rows stand in the order of BlockStyle, because row() uses the enum value as the index. A
// style added or moved there needs the same change here, or styles take each other's names and
// sizes.
constexpr StyleRow rows[] = {
    {BlockStyle::Body, "body", 17, QFont::Normal},     {BlockStyle::H1, "h1", 26, QFont::Bold},
    {BlockStyle::H2, "h2", 21, QFont::Bold},           {BlockStyle::H3, "h3", 18, QFont::DemiBold},
    {BlockStyle::Bullet, "bullet", 17, QFont::Normal}, {BlockStyle::Numbered, "numbered", 17, QFont::Normal},
    {BlockStyle::Todo, "todo", 17, QFont::Normal},     {BlockStyle::Quote, "quote", 17, QFont::Normal},
    {BlockStyle::Code, "code", 15, QFont::Normal},     {BlockStyle::Divider, "divider", 17, QFont::Normal},
    {BlockStyle::Raw, "raw", 17, QFont::Normal},
};

const StyleRow &row(BlockStyle style)
{
    return rows[int(style)];
}

// Spaces and tabs only, as the declarations are written by people.
QString trimmedBlanks(QStringView text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && (text[start] == u' ' || text[start] == u'\t'))
        ++start;
    while (end > start && (text[end - 1] == u' ' || text[end - 1] == u'\t'))
        --end;
    return text.sliced(start, end - start).toString();
}

// Held in a function so that the string is built on first use and shared by the setter and the
// tooltip.
QString &webSiteDomain()
{
    static QString domain;
    return domain;
}

} // namespace

QString toRaw(BlockStyle style)
{
    return QString::fromLatin1(row(style).raw);
}

// The match is exact, case included, so "H1" finds nothing.
std::optional<BlockStyle> blockStyleFromRaw(const QString &raw)
{
    for (const StyleRow &r : rows) {
        if (raw == QLatin1String(r.raw))
            return r.style;
    }
    return std::nullopt;
}

bool isList(BlockStyle style)
{
    return style == BlockStyle::Bullet || style == BlockStyle::Numbered || style == BlockStyle::Todo;
}

// Malformed pieces are dropped one by one and the rest kept. "Color: #f00; bold; font-size:1.5em"
// gives color "#f00" and font-size "1.5em"; when a name is repeated, the last value wins.
QMap<QString, QString> parseSpanStyle(const std::optional<QString> &text)
{
    QMap<QString, QString> properties;
    if (!text || text->isEmpty())
        return properties;
    for (const QStringView piece : QStringView(*text).split(u';', Qt::SkipEmptyParts)) {
        const qsizetype colon = piece.indexOf(u':');
        // Skips a piece with no colon, with nothing before it, or with nothing after it. Only the
        // first colon divides, so a value may contain others.
        if (colon <= 0 || colon == piece.size() - 1)
            continue;
        const QString name = trimmedBlanks(piece.first(colon)).toLower();
        const QString value = trimmedBlanks(piece.sliced(colon + 1));
        if (!name.isEmpty() && !value.isEmpty())
            properties.insert(name, value);
    }
    return properties;
}

// Colour and size come first, the rest in the map's key order, so equal maps always give the same
// string whatever order they were written in. An empty map gives no string at all.
std::optional<QString> spanStyleString(const QMap<QString, QString> &properties)
{
    QStringList pieces;
    const QString color = QStringLiteral("color");
    const QString size = QStringLiteral("font-size");
    if (properties.contains(color))
        pieces.append(color + u':' + properties.value(color));
    if (properties.contains(size))
        pieces.append(size + u':' + properties.value(size));
    for (auto it = properties.cbegin(); it != properties.cend(); ++it) {
        if (it.key() != color && it.key() != size)
            pieces.append(it.key() + u':' + it.value());
    }
    if (pieces.isEmpty())
        return std::nullopt;
    return pieces.join(u';');
}

std::optional<double> spanFontSizeEm(const QMap<QString, QString> &properties)
{
    const QString value = properties.value(QStringLiteral("font-size"));
    if (!value.endsWith(QLatin1String("em")))
        return std::nullopt;
    const QStringView number = QStringView(value).chopped(2);
    // The number reader ignores blanks around a number, so "1.5 em" has to be refused here.
    if (number.isEmpty() || number.front().isSpace() || number.back().isSpace())
        return std::nullopt;
    bool ok = false;
    // The C locale reads "1.5" the same way whatever the user's own decimal sign is.
    const double factor = QLocale::c().toDouble(number, &ok);
    if (!ok || !std::isfinite(factor) || factor <= 0)
        return std::nullopt;
    return std::min(factor, maximumShownEm);
}

std::optional<QColor> scriptColor(const QString &hex)
{
    QString text = trimmedBlanks(hex);
    if (!text.startsWith(u'#'))
        return std::nullopt;
    text.remove(0, 1);
    // Each digit of the short form is doubled: "f80" becomes "ff8800", which is read below as 255,
    // 136, 0.
    if (text.size() == 3)
        text = QString(text[0]) + text[0] + text[1] + text[1] + text[2] + text[2];
    // Checked first: the number reader alone would also take a sign, blanks or a "0x".
    const auto isHexDigit = [](QChar c) {
        return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
    };
    if (text.size() != 6 || !std::all_of(text.cbegin(), text.cend(), isHexDigit))
        return std::nullopt;
    const uint value = text.toUInt(nullptr, 16);
    return QColor::fromRgb((value >> 16) & 255, (value >> 8) & 255, value & 255);
}

double styleSize(BlockStyle style)
{
    return row(style).size;
}

// Every distance grows with the scale, so paragraphs keep their proportions to the text. The
// style's name goes in as a property, from which blockStyle() reads it back.
QTextBlockFormat blockFormat(BlockStyle style, double scale)
{
    QTextBlockFormat format;
    format.setProperty(oBlock, toRaw(style));
    format.setBottomMargin(9 * scale);
    format.setLineHeight(3 * scale, QTextBlockFormat::LineDistanceHeight);
    switch (style) {
    case BlockStyle::Bullet:
    case BlockStyle::Numbered:
    case BlockStyle::Todo:
    case BlockStyle::Quote:
        // Wrapped lines start under the text, the first line at the margin with its prefix.
        format.setLeftMargin(24 * scale);
        // Cancels the left margin for the first line only: 24 - 24 puts it at 0, while the
        // following lines start at 24.
        format.setTextIndent(-24 * scale);
        break;
    case BlockStyle::Code:
        format.setLeftMargin(12 * scale);
        break;
    default:
        break;
    }
    return format;
}

// Builds a run's look in layers: the style's font, then the marks, the span's colour and last the
// link. No mention property is set, so a format made here never reads as a mention.
QTextCharFormat charFormat(BlockStyle style, InlineMarks marks, const std::optional<QString> &link,
                           const std::optional<QString> &spanStyle, double scale)
{
    const QMap<QString, QString> span = parseSpanStyle(spanStyle);
    double size = styleSize(style) * scale;
    // The floor of 8 pixels applies only to a size the span sets: body text at scale 1 with 0.2em
    // would be 3.4 and becomes 8, while 1.5em gives 25.5.
    if (const std::optional<double> em = spanFontSizeEm(span))
        size = std::max(size * *em, 8.0);
    QFont font;
    if (style == BlockStyle::Code) {
        font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        // Pixel sizes are whole and must be above 0, so code at 22.5 becomes 23 and a tiny scale
        // still gives 1.
        font.setPixelSize(std::max(1, int(std::lround(size))));
    } else {
        font = OFont::system(size, row(style).weight);
    }
    if (marks.contains(InlineMarks::bold))
        font.setBold(true);
    // A quote is slanted by its style alone. The italic mark is not added to the stored marks, so
    // it does not come back from marks() as something the user chose.
    if (marks.contains(InlineMarks::italic) || style == BlockStyle::Quote)
        font.setItalic(true);

    QTextCharFormat format;
    // Only what the look sets: the rest comes from the editor's own font, which has the same
    // defaults. Qt copies, compares and resolves every property of a run's format for each run
    // of a long script, and writing every font property made each of those several times dearer.
    format.setFont(font, QTextCharFormat::FontPropertiesSpecifiedOnly);
    // Stores the marks exactly as passed in, as an int, which is the type marks() insists on when
    // reading.
    format.setProperty(oMarks, int(marks.rawValue));
    if (marks.contains(InlineMarks::underline))
        format.setFontUnderline(true);
    if (marks.contains(InlineMarks::strikethrough))
        format.setFontStrikeOut(true);
    // A palette colour written by the user is the one colour stored in the text.
    if (const std::optional<QColor> color = scriptColor(span.value(QStringLiteral("color"))))
        format.setForeground(*color);
    // Kept word for word, so declarations that have no effect on the look, or that could not be
    // parsed, are still there when the run is read back.
    if (spanStyle && !spanStyle->isEmpty())
        format.setProperty(oStyle, *spanStyle);
    return withLink(std::move(format), link);
}

// The format is taken by value, so the caller's copy can serve the next link. The underline is
// look only: the stored marks do not gain it, and an empty link leaves no property behind.
QTextCharFormat withLink(QTextCharFormat format, const std::optional<QString> &link)
{
    if (link && !link->isEmpty()) {
        format.setProperty(oLink, *link);
        format.setFontUnderline(true);
    }
    return format;
}

QTextCharFormat bodyFormat(double scale)
{
    return charFormat(BlockStyle::Body, InlineMarks(), std::nullopt, std::nullopt, scale);
}

// A paragraph without the property, or with a name not in the table, counts as body text.
BlockStyle blockStyle(const QTextBlockFormat &format)
{
    return blockStyleFromRaw(format.stringProperty(oBlock)).value_or(BlockStyle::Body);
}

InlineMarks marks(const QTextCharFormat &format)
{
    const QVariant value = format.property(oMarks);
    // A missing property gives an invalid variant, which reads as no marks.
    return value.typeId() == QMetaType::Int ? InlineMarks(value.toInt()) : InlineMarks();
}

bool isMention(const QTextCharFormat &format)
{
    return format.hasProperty(oMentionValue) || format.hasProperty(oMentionID);
}

std::optional<QString> rawHTML(const QTextCharFormat &format)
{
    // The object type is checked first, so ordinary text is never taken for a placeholder even if
    // its format carries the HTML property.
    if (format.objectType() != placeholderObjectType)
        return std::nullopt;
    const QString html = format.stringProperty(oRaw);
    if (html.isEmpty())
        return std::nullopt;
    return html;
}

QString placeholderToolTip(bool figure)
{
    if (figure)
        return QStringLiteral("This image stays in place when you edit here. Open the web editor to remove it or "
                              "change its caption.");
    // The domain is read each time the text is built, so a tooltip handed out before
    // setWebSiteDomain() keeps its old wording.
    return QStringLiteral("This part of the script can only be changed on ") + webSiteDomain()
        + QStringLiteral(". It stays as it is when you edit here.");
}

void setWebSiteDomain(const QString &domain)
{
    webSiteDomain() = domain;
}

QString placeholderTitle(bool figure)
{
    return figure ? QStringLiteral("Image attachment") : QStringLiteral("Embedded content \u2014 open on the web to edit");
}

double sanitisedScale(double scale)
{
    // Infinity is above 0 and would pass the second test alone, hence the first.
    return std::isfinite(scale) && scale > 0 ? scale : 1.0;
}

} // namespace ScriptText
