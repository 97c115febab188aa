#pragma once

#include <QCoro/QCoroTask>
#include <QMap>
#include <QObject>
#include <QPointer>

#include <coroutine>
#include <utility>

// Lets the asynchronous operations on one stored item run one at a time, in the order in which
// they asked: an operation that started earlier always lands before one that started later, even
// when its answer comes more slowly. Main thread only.
class TurnQueue : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // Held for as long as the operation runs; the next one starts when it is gone.
    class Turn
    {
    public:
        explicit Turn(TurnQueue *queue)
            : m_queue(queue)
        { }
        Turn(Turn &&other) noexcept
            : m_queue(std::exchange(other.m_queue, nullptr))
        { }
        Turn &operator=(Turn &&) = delete;
        ~Turn()
        {
            if (m_queue)
                m_queue->endTurn();
        }

    private:
        QPointer<TurnQueue> m_queue;
    };

    QCoro::Task<Turn> next();
    // Resolves once every operation that asked before this call has finished.
    QCoro::Task<void> drained();
    // No operation holds a turn or waits for one.
    bool idle() const { return m_serving == m_issued; }

private:
    // Waits for one ticket. Each waiter is woken by its own handle, once: waking every waiter
    // through one signal let two quick ends deliver a wake-up to a waiter that had already gone.
    struct Ticket
    {
        TurnQueue *queue;
        quint64 number;
        bool await_ready() const noexcept { return queue->m_serving == number; }
        void await_suspend(std::coroutine_handle<> waiter) const { queue->m_waiting.insert(number, waiter); }
        void await_resume() const noexcept { }
    };

    void endTurn();

    quint64 m_issued = 0;
    quint64 m_serving = 0;
    QMap<quint64, std::coroutine_handle<>> m_waiting;
};
