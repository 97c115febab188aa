/*
 * Protects caller text at two levels: quoting keeps a value whole within the query grammar, and
 * percent-encoding keeps it whole within the URL. Quoting has to come first, because it looks for
 * raw characters that encoding may replace.
 */
#include "Platform/BackendClient/QueryEncoding.h"

namespace QueryEncoding {

QByteArray percentEncode(const QString &text)
{
    // Non-ASCII text is escaped byte by byte from its UTF-8 form, so é becomes %C3%A9.
    return text.toUtf8().toPercentEncoding(QByteArrayLiteral(",()*:"));
}

bool needsQuoting(const QString &value)
{
    // Without quotes an empty item would leave nothing between two commas.
    if (value.isEmpty())
        return true;
    for (const QChar c : value) {
        switch (c.unicode()) {
        case ',':
        case '.':
        case ':':
        case '(':
        case ')':
        case '"':
        case '\\':
            return true;
        default:
            if (c.isSpace())
                return true;
        }
    }
    return false;
}

QString listItem(const QString &value)
{
    if (!needsQuoting(value))
        return value;
    QString quoted;
    quoted.reserve(value.size() + 2);
    quoted += QLatin1Char('"');
    for (const QChar c : value) {
        // The text a"b becomes "a\"b". The backslash is escaped too, or one at the end of a value
        // would swallow the closing quote.
        if (c == QLatin1Char('"') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        quoted += c;
    }
    quoted += QLatin1Char('"');
    return quoted;
}

} // namespace QueryEncoding
