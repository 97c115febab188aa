#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <memory>

// Obtains one human-verification token. One verifier serves one solve: callers make a new one for
// each attempt and keep it alive until `solve` has returned.
class HumanVerifier
{
public:
    virtual ~HumanVerifier() = default;
    // The token, or a `TurnstileError` (failed with what the widget reported, or timed out).
    virtual QCoro::Task<QString> solve(double timeoutSeconds) = 0;
};

using HumanVerifierFactory = std::function<std::unique_ptr<HumanVerifier>()>;
