#pragma once

#include <QString>
#include <QStringView>

#include <optional>

// Numbers that travel as text: read and written the same way whatever the user's locale.
namespace CLocaleNumber {

// The whole text read as the C library reads a floating-point number in the "C" locale (sign,
// fraction and exponent accepted, no digit grouping). Leading white space, trailing characters
// and an empty text do not read. Out-of-range values read as infinities, as the library gives them.
std::optional<double> parseDouble(QStringView text);

// The shortest text that reads back to the same double, always with a fraction or exponent
// ("1500.0", "1500.5", "1e+16").
QString shortestDecimal(double value);

// The value with exactly `fractionDigits` digits after the point, like printf's "%.Nf".
QString fixed(double value, int fractionDigits);

} // namespace CLocaleNumber
