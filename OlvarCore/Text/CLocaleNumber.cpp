/*
 * Converts between doubles and text without consulting the process locale: reading goes through
 * strtod_l with a "C" locale object, writing through std::to_chars, which ignores locales.
 */
#include "OlvarCore/Text/CLocaleNumber.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <locale.h>

namespace CLocaleNumber {

namespace {

locale_t cLocale()
{
    // Created on first use and kept until the process ends; initialisation of a local static
    // happens once even when threads meet here.
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    return locale;
}

bool isCSpace(char16_t c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\v' || c == u'\f' || c == u'\r';
}

} // namespace

std::optional<double> parseDouble(QStringView text)
{
    // strtod would skip leading white space; this reader does not.
    if (text.isEmpty() || isCSpace(text.front().unicode()))
        return std::nullopt;
    const QByteArray bytes = text.toUtf8();
    if (bytes.contains('\0'))
        return std::nullopt;
    char *end = nullptr;
    const double value = strtod_l(bytes.constData(), &end, cLocale());
    // "12px" stops at 2 of 4 bytes and is refused. An empty text would pass this test, as start
    // and end coincide, so it is refused earlier.
    if (end != bytes.constData() + bytes.size())
        return std::nullopt;
    return value;
}

QString shortestDecimal(double value)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    QString text = QString::fromLatin1(buffer, result.ptr - buffer);
    const bool finite = std::isfinite(value);
    if (finite && !text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')))
        text += QLatin1StringView(".0");
    return text;
}

QString fixed(double value, int fractionDigits)
{
    char buffer[512];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, fractionDigits);
    // The buffer can be too small: 1e300 with 250 digits needs 301 + 1 + 250 = 552 characters, and
    // the shortest form is returned instead.
    if (result.ec != std::errc())
        return shortestDecimal(value);
    return QString::fromLatin1(buffer, result.ptr - buffer);
}

} // namespace CLocaleNumber
