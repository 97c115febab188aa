/*
 * Writes numbers in a locale's style by building an ICU formatter from a chain of settings on each
 * call and running it through one common helper. The helper turns an ICU error or an empty text
 * into no value.
 */
#include "OlvarCore/Text/IcuNumberFormat.h"

#include <unicode/numberformatter.h>

namespace IcuNumberFormat {

namespace {

QString toQString(const icu::UnicodeString &text)
{
    return QString(reinterpret_cast<const QChar *>(text.getBuffer()), text.length());
}

std::optional<QString> formatted(const icu::number::LocalizedNumberFormatter &formatter, double value)
{
    UErrorCode status = U_ZERO_ERROR;
    // Both calls share one status: once formatDouble fails, toString keeps the error, so a single
    // check afterwards covers the two.
    const icu::UnicodeString text = formatter.formatDouble(value, status).toString(status);
    if (U_FAILURE(status) || text.isEmpty())
        return std::nullopt;
    return toQString(text);
}

} // namespace

std::optional<QString> currency(double amount, const char *locale, const char16_t *isoCode, int fractionDigits)
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::CurrencyUnit unit(isoCode, status);
    if (U_FAILURE(status))
        return std::nullopt;
    // Ties go to the even digit: with two digits, 0.125 becomes 0.12 and 0.375 becomes 0.38.
    const auto formatter = icu::number::NumberFormatter::withLocale(icu::Locale(locale))
                               .unit(unit)
                               .precision(icu::number::Precision::fixedFraction(fractionDigits))
                               .roundingMode(UNUM_ROUND_HALFEVEN);
    return formatted(formatter, amount);
}

std::optional<QString> decimal(double value, const char *locale, int maxFractionDigits)
{
    // maxFraction does not pad: with a limit of 2, 1.5 stays "1.5".
    const auto formatter = icu::number::NumberFormatter::withLocale(icu::Locale(locale))
                               .precision(icu::number::Precision::maxFraction(maxFractionDigits))
                               .roundingMode(UNUM_ROUND_HALFEVEN);
    return formatted(formatter, value);
}

} // namespace IcuNumberFormat
