#include "OlvarCore/AppGroup/TurnQueue.h"

QCoro::Task<TurnQueue::Turn> TurnQueue::next()
{
    const quint64 mine = m_issued++;
    const Ticket ticket{this, mine};
    co_await ticket;
    co_return Turn(this);
}

QCoro::Task<void> TurnQueue::drained()
{
    const Turn turn = co_await next();
}

void TurnQueue::endTurn()
{
    ++m_serving;
    // The next waiter runs from the event loop, not inside the destructor of the turn that ended.
    if (const std::coroutine_handle<> waiter = m_waiting.take(m_serving))
        QMetaObject::invokeMethod(this, [waiter] { waiter.resume(); }, Qt::QueuedConnection);
}
