#pragma once

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTask>
#include <QObject>

// A running piece of work that several callers wait for: a coroutine can be awaited once, so
// the late callers watch this object instead.
class TaskFlight : public QObject
{
    Q_OBJECT

public:
    bool isFinished() const { return m_finished; }

    void finish()
    {
        m_finished = true;
        emit finished();
    }

    QCoro::Task<void> wait()
    {
        if (!m_finished)
            co_await qCoro(this, &TaskFlight::finished);
    }

signals:
    void finished();

private:
    bool m_finished = false;
};
