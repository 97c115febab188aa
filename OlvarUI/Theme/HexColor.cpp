/*
 * Converts between colour notation and QColor. fromHexString() trims the text, drops one leading
 * #, brings three characters up to six, reads them as a base-16 number and passes that to
 * fromHex(), which splits it into channels.
 */
#include "OlvarUI/Theme/HexColor.h"

#include "OlvarCore/Text/UnicodeText.h"

#include <QStringList>
#include <QTextBoundaryFinder>

namespace {

// Splits the text into user-perceived characters, so a letter with a combining mark counts as one.
// Empty text gives an empty list.
QStringList graphemes(const QString &text)
{
    QStringList out;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    while (finder.toNextBoundary() != -1) {
        const qsizetype end = finder.position();
        out.append(text.mid(start, end - start));
        start = end;
    }
    return out;
}

bool isHexDigit(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// Base-16 reading as the standard integer parser does it: one optional sign, then digits only.
// A minus sign is accepted only for zero, since the value is unsigned.
std::optional<quint64> parseUnsignedHex(const QString &text)
{
    QStringView digits(text);
    bool negative = false;
    if (digits.startsWith(u'+')) {
        digits = digits.mid(1);
    } else if (digits.startsWith(u'-')) {
        negative = true;
        digits = digits.mid(1);
    }
    if (digits.isEmpty())
        return std::nullopt;
    quint64 value = 0;
    for (QChar c : digits) {
        if (!isHexDigit(c))
            return std::nullopt;
        // Nothing here checks for overflow; the one caller passes six characters, so the value
        // stays within 24 bits.
        value = value * 16 + quint64(QString(c).toUInt(nullptr, 16));
    }
    if (negative && value != 0)
        return std::nullopt;
    return value;
}

} // namespace

namespace HexColor {

QColor fromHex(quint64 rgb)
{
    // For 0x1E88E5 the shifts and masks give red 30, green 136 and blue 229.
    return QColor(int((rgb >> 16) & 0xFF), int((rgb >> 8) & 0xFF), int(rgb & 0xFF));
}

std::optional<QColor> fromHexString(const QString &text)
{
    QString hex = UnicodeText::trimmed(text);
    if (hex.startsWith(u'#'))
        hex.remove(0, 1);
    QStringList characters = graphemes(hex);
    if (characters.size() == 3) {
        QString doubled;
        // "f0a" becomes "ff00aa". Characters that are not digits are doubled too and are turned
        // down by the parser.
        for (const QString &c : std::as_const(characters))
            doubled += c + c;
        hex = doubled;
        // Counted afresh, since the length check below has to hold for the doubled text.
        characters = graphemes(hex);
    }
    if (characters.size() != 6)
        return std::nullopt;
    const auto value = parseUnsignedHex(hex);
    if (!value)
        return std::nullopt;
    return fromHex(*value);
}

} // namespace HexColor
