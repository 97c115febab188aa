#pragma once

#include "Platform/BackendClient/BackendSession.h"

#include <QObject>

#include <exception>
#include <optional>

// The outcome of one token refresh that several callers wait for: a coroutine can be awaited
// once, so the waiters watch this object instead.
class RefreshFlight : public QObject
{
    Q_OBJECT

public:
    bool isFinished() const { return m_finished; }
    void succeed(const BackendSession &session)
    {
        m_session = session;
        finish();
    }
    void fail(std::exception_ptr error)
    {
        m_error = std::move(error);
        finish();
    }
    // The session, or the refresh's error rethrown.
    BackendSession result() const
    {
        if (m_error)
            std::rethrow_exception(m_error);
        return *m_session;
    }

signals:
    void finished();

private:
    void finish()
    {
        m_finished = true;
        emit finished();
    }

    bool m_finished = false;
    std::optional<BackendSession> m_session;
    std::exception_ptr m_error;
};
