#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>

#include <utility>

// Lets the asynchronous operations on one stored item run one at a time, in the order in which
// they asked: an operation that started earlier always lands before one that started later, even
// when its keychain answers more slowly. Main thread only.
class TurnQueue : public QObject
{
    Q_OBJECT

public:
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

signals:
    void turnEnded();

private:
    void endTurn();

    quint64 m_issued = 0;
    quint64 m_serving = 0;
};
