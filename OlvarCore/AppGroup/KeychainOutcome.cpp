#include "OlvarCore/AppGroup/KeychainOutcome.h"

#include <QCoro/QCoroSignal>
#include <QTimer>

void KeychainOutcome::finish(SecretBackend::ReadResult result)
{
    if (m_settled)
        return;
    m_result = std::move(result);
    settle();
}

void KeychainOutcome::settle()
{
    if (m_settled)
        return;
    m_settled = true;
    emit settled();
}

QCoro::Task<SecretBackend::ReadResult> KeychainOutcome::awaitReport(std::shared_ptr<KeychainOutcome> outcome,
                                                                    std::chrono::milliseconds timeout)
{
    if (!outcome->m_settled) {
        // The report or the timeout ends the wait, whichever comes first, with one signal. A wait
        // with its own timeout would leave a report that came in the same turn queued for a wait
        // already gone.
        QTimer::singleShot(timeout, outcome.get(), [raw = outcome.get()] { raw->settle(); });
        co_await qCoro(outcome.get(), &KeychainOutcome::settled);
    }
    co_return outcome->m_result.value_or(SecretBackend::ReadResult{});
}
