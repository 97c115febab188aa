#pragma once

#include <QHash>
#include <QObject>
#include <QString>

// What the offline queue is doing, for the sync line of the sidebar: how many creates and edits wait,
// whether they are being sent, whether the backend could not be reached the last time it was
// tried, and how many it refused and wait for the user. Main thread only.
class SyncStatus : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int waiting READ waiting NOTIFY changed)
    Q_PROPERTY(bool syncing READ syncing NOTIFY changed)
    Q_PROPERTY(bool offline READ offline NOTIFY changed)
    Q_PROPERTY(int refused READ refused NOTIFY changed)
    Q_PROPERTY(QString sentence READ sentence NOTIFY changed)

public:
    using QObject::QObject;

    int waiting() const;
    bool syncing() const { return m_syncing; }
    bool offline() const { return m_offline; }
    int refused() const { return m_refused; }
    void setWaiting(int waiting);
    // Edits of stored rows that wait for the network.
    void setWaitingEdits(int waiting);
    // What waits in a store that keeps its own changes (the notes' text not saved): counted on the
    // line beside the queue's, under the store's name.
    void setWaitingIn(const QString &store, int waiting);
    void setSyncing(bool syncing);
    void setOffline(bool offline);
    void setRefused(int refused);

    // The line itself: never "synced" while something waits or was refused.
    QString sentence() const;

signals:
    void changed();

private:
    int m_waiting = 0;
    int m_waitingEdits = 0;
    QHash<QString, int> m_waitingIn;
    bool m_syncing = false;
    bool m_offline = false;
    int m_refused = 0;
};
