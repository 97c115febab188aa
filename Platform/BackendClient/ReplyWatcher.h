#pragma once

#include <QNetworkReply>
#include <QObject>

// Signals once when a reply finishes or is destroyed unfinished (its manager went away), so that
// a coroutine waiting for the reply always resumes.
class ReplyWatcher : public QObject
{
    Q_OBJECT

public:
    explicit ReplyWatcher(QNetworkReply *reply)
    {
        connect(reply, &QNetworkReply::finished, this, &ReplyWatcher::settle);
        // The manager is being torn down: resume from the event loop, not from inside its
        // destructor.
        connect(reply, &QObject::destroyed, this, &ReplyWatcher::settle, Qt::QueuedConnection);
    }

    bool isSettled() const { return m_settled; }

signals:
    void settled();

private:
    void settle()
    {
        if (m_settled)
            return;
        m_settled = true;
        emit settled();
    }

    bool m_settled = false;
};
