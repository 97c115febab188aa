/*
 * Settles a quit request by racing two coroutines, one saving the pending edits and one waiting
 * out the grace period. Both share a flag, and whichever finishes first sets it and passes its
 * result to answer(). A request with nothing pending starts neither and emits no signal.
 */
#include "OlvarApp/Shell/QuitProtocol.h"

#include "OlvarApp/Script/ScriptEditorController.h"
#include "OlvarApp/Services/PendingSaveRegistry.h"

#include <QCoro/QCoroTimer>
#include <QPointer>

#include <chrono>
#include <memory>

namespace {
struct Once
{
    bool done = false;
};
} // namespace

QuitProtocol::GracePeriod QuitProtocol::threeSeconds()
{
    return []() -> QCoro::Task<void> { co_await QCoro::sleepFor(std::chrono::milliseconds(gracePeriodMs)); };
}

QuitProtocol::QuitProtocol(GracePeriod gracePeriod, AskQuitAnyway askQuitAnyway, QObject *parent)
    : QObject(parent)
    , m_gracePeriod(std::move(gracePeriod))
    , m_askQuitAnyway(std::move(askQuitAnyway))
{ }

QuitProtocol::Answer QuitProtocol::request()
{
    // Typing inside an editor's pause becomes a draft edit now, so the flush below stores it.
    ScriptEditorController::commitAllPending();
    if (PendingSaveRegistry::isEmpty())
        return Answer::TerminateNow;

    // Shared ownership keeps the flag alive for the slower coroutine, which can resume long after
    // request() has returned.
    auto once = std::make_shared<Once>();
    QPointer<QuitProtocol> self(this);
    // The lambdas capture nothing and take their state as parameters, because parameters are
    // copied into the coroutine frame while captures would die with the lambda.
    auto timer = [](QPointer<QuitProtocol> self, std::shared_ptr<Once> once, GracePeriod grace) -> QCoro::Task<void> {
        co_await grace();
        if (once->done || !self)
            co_return;
        once->done = true;
        self->answer(false);
    };
    auto flush = [](QPointer<QuitProtocol> self, std::shared_ptr<Once> once) -> QCoro::Task<void> {
        const bool flushed = co_await PendingSaveRegistry::flushAll();
        // With the 3000 ms period, a flush that ends after 3500 ms finds done already set and
        // stays silent.
        if (once->done || !self)
            co_return;
        once->done = true;
        self->answer(flushed);
    };
    timer(self, once, m_gracePeriod);
    flush(self, once);
    return Answer::Later;
}

void QuitProtocol::answer(bool flushed)
{
    // A successful flush skips the question; without a callback, a failed one answers false.
    emit answered(flushed || (m_askQuitAnyway && m_askQuitAnyway()));
}
