#pragma once

#include <QString>

#include <exception>
#include <optional>

// The rules every form that sets a new password shares: the hint under its two fields, and the
// sentence for a failed update. Pure: no state, no settings, no I/O.
namespace PasswordRules {

inline constexpr int minimumLength = 8;

// Characters as the user sees them (grapheme clusters); nothing is trimmed.
int characterCount(const QString &text);
// Equal as Unicode text: canonically equivalent forms match.
bool matches(const QString &password, const QString &confirm);
// Long enough and confirmed: what enables the forms' update buttons.
bool isReady(const QString &password, const QString &confirm);

std::optional<QString> validationMessage(const QString &password, const QString &confirm);
QString friendlyMessage(const QString &errorDescription);
QString friendlyMessage(const std::exception &error);

} // namespace PasswordRules
