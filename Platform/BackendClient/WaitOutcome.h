#pragma once

#include <QObject>
#include <QString>

// What one waiting coroutine is told, once. Each waiter owns its own object and drops it right
// after its wait: the coroutine library delivers signals through queued calls, so an object
// that fired twice, or fired after a time-out, would resume a wait that has already ended.
class WaitOutcome : public QObject
{
    Q_OBJECT

public:
    void settle(bool ok, const QString &reason = {})
    {
        if (m_settled)
            return;
        m_settled = true;
        m_ok = ok;
        m_reason = reason;
        emit settled();
    }

    bool isSettled() const { return m_settled; }
    bool ok() const { return m_ok; }
    const QString &reason() const { return m_reason; }

signals:
    void settled();

private:
    bool m_settled = false;
    bool m_ok = false;
    QString m_reason;
};
