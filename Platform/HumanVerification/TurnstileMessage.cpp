/*
 * Turns an untyped message from the page into a token or a TurnstileError, or into nothing, which
 * leaves the solve waiting.
 */
#include "Platform/HumanVerification/TurnstileMessage.h"

#include <QVariantMap>

namespace TurnstileMessage {

std::optional<Result> accept(const QVariant &body)
{
    if (body.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariantMap message = body.toMap();
    const QVariant token = message.value(QStringLiteral("token"));
    // A usable token wins over an error in the same message; an empty or overlong one falls
    // through to the error check.
    if (token.typeId() == QMetaType::QString) {
        const QString text = token.toString();
        if (!text.isEmpty() && text.size() <= longestToken)
            return Result(text);
    }
    if (!message.contains(QStringLiteral("error")))
        return std::nullopt;
    const QVariant error = message.value(QStringLiteral("error"));
    // An error of 256 characters passes and one of 257 is dropped whole, not cut.
    if (error.typeId() != QMetaType::QString || error.toString().size() > longestError)
        return std::nullopt;
    return Result(TurnstileError::failed(error.toString()));
}

} // namespace TurnstileMessage
