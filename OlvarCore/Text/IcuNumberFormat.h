#pragma once

#include <QString>

#include <optional>

// Numbers written the way a named CLDR locale writes them ("en_US", "en_IN", "en_GB"),
// whatever the user's own locale. Each call builds its own ICU formatter, so any thread may call.
namespace IcuNumberFormat {

// The amount in currency style with exactly `fractionDigits` digits after the point, rounded
// half to even ("$1,500.50", "₹1,50,000"); nothing when ICU cannot format it.
std::optional<QString> currency(double amount, const char *locale, const char16_t *isoCode, int fractionDigits);

// The value in decimal style with at most `maxFractionDigits`, rounded half to even, with the
// locale's digit grouping ("1,234,567.8", "12,34,567.8"); nothing when ICU cannot format it.
std::optional<QString> decimal(double value, const char *locale, int maxFractionDigits);

} // namespace IcuNumberFormat
