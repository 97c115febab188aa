#pragma once

#include "Platform/HumanVerification/TurnstileError.h"

#include <QString>
#include <QVariant>

#include <optional>
#include <variant>

// What the verification page may tell the application: {"token": string} or {"error": string}.
// Anything else is ignored, and so are texts longer than any the widget produces, so that a page
// cannot push arbitrary amounts of data through the bridge.
namespace TurnstileMessage {

inline constexpr qsizetype longestToken = 4096;
inline constexpr qsizetype longestError = 256;

using Result = std::variant<QString, TurnstileError>;
std::optional<Result> accept(const QVariant &body);

} // namespace TurnstileMessage
