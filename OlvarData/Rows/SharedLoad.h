#pragma once

#include <QCoro/QCoroTask>
#include <QScopeGuard>

#include <functional>
#include <memory>

// One load of a store's lists at a time. Whoever asks while one is under way waits for that one
// instead of starting another, so that the session, the workspace it turns to and the first
// screens, all asking at sign-in, read each list once.
//
// The load under way is held as a shared task that each waiter keeps its own hold on, so it
// outlives whoever lets go first; never a signal awaited from a coroutine, whose waiter frames end
// at different times.
class SharedLoad
{
public:
    using Load = std::function<QCoro::Task<void>()>;

    bool isUnderWay() const { return m_state->running != nullptr; }

    // Starts `load`, or joins the load under way.
    QCoro::Task<void> join(Load load)
    {
        std::shared_ptr<QCoro::Task<void>> running = m_state->running;
        if (!running) {
            // Held before the load begins, so that anyone its first steps wake joins it too.
            running = std::make_shared<QCoro::Task<void>>();
            m_state->running = running;
            *running = clearedAfter(m_state, std::move(load));
        }
        co_await *running;
    }

    // After a change the list must show it: a load under way may have read before the change, so
    // this waits for that one and then loads again (or joins a load begun since).
    QCoro::Task<void> joinAfterChange(Load load)
    {
        const std::weak_ptr<State> alive = m_state;
        if (const std::shared_ptr<QCoro::Task<void>> running = m_state->running) {
            co_await *running;
            // The store, and this with it, may have gone meanwhile.
            if (alive.expired())
                co_return;
        }
        co_await join(std::move(load));
    }

private:
    struct State
    {
        std::shared_ptr<QCoro::Task<void>> running;
    };

    static QCoro::Task<void> clearedAfter(std::weak_ptr<State> state, Load load)
    {
        // Whichever way the load ends, the next one is a new one; cleared before the waiters wake.
        const auto ended = qScopeGuard([state] {
            if (const std::shared_ptr<State> held = state.lock())
                held->running.reset();
        });
        co_await load();
    }

    std::shared_ptr<State> m_state = std::make_shared<State>();
};
