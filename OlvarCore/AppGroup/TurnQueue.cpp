#include "OlvarCore/AppGroup/TurnQueue.h"

#include <QCoro/QCoroSignal>

QCoro::Task<TurnQueue::Turn> TurnQueue::next()
{
    QPointer<TurnQueue> self(this);
    const quint64 mine = m_issued++;
    // Waking is by signal, so a waiter rechecks: an earlier end may wake it before its turn.
    while (self && self->m_serving != mine)
        co_await qCoro(self.data(), &TurnQueue::turnEnded);
    co_return Turn(self.data());
}

QCoro::Task<void> TurnQueue::drained()
{
    const Turn turn = co_await next();
}

void TurnQueue::endTurn()
{
    ++m_serving;
    emit turnEnded();
}
