/*
 * Collects the counts and flags of the sync line and words them as one sentence. Each setter
 * returns early when its value is the same, so changed is emitted only when there is something new
 * to show.
 */
#include "OlvarData/PendingOps/SyncStatus.h"

void SyncStatus::setWaiting(int waiting)
{
    if (waiting == m_waiting)
        return;
    m_waiting = waiting;
    emit changed();
}

void SyncStatus::setSyncing(bool syncing)
{
    if (syncing == m_syncing)
        return;
    m_syncing = syncing;
    emit changed();
}

void SyncStatus::setOffline(bool offline)
{
    if (offline == m_offline)
        return;
    m_offline = offline;
    emit changed();
}

void SyncStatus::setWaitingEdits(int waiting)
{
    if (waiting == m_waitingEdits)
        return;
    m_waitingEdits = waiting;
    emit changed();
}

void SyncStatus::setWaitingIn(const QString &store, int waiting)
{
    // A store that is not listed reads as 0, so reporting 0 for it again changes nothing.
    if (m_waitingIn.value(store) == waiting)
        return;
    if (waiting == 0)
        m_waitingIn.remove(store);
    else
        m_waitingIn.insert(store, waiting);
    emit changed();
}

int SyncStatus::waiting() const
{
    // With 2 creates, 1 edit and 3 changes in a store the total is 6.
    int waiting = m_waiting + m_waitingEdits;
    for (const int each : m_waitingIn)
        waiting += each;
    return waiting;
}

void SyncStatus::setRefused(int refused)
{
    if (refused == m_refused)
        return;
    m_refused = refused;
    emit changed();
}

QString SyncStatus::sentence() const
{
    const int waiting = this->waiting();
    const QString changes = waiting == 1 ? QStringLiteral("1 change") : QStringLiteral("%1 changes").arg(waiting);
    // The order of these checks is the priority: with 2 waiting and 1 refused, it reads "Offline —
    // 2 changes waiting" without a connection and "1 change couldn't sync" with one.
    if (m_syncing && waiting > 0)
        return QStringLiteral(u"Syncing %1…").arg(changes);
    if (m_offline)
        return waiting > 0 ? QStringLiteral(u"Offline — %1 waiting").arg(changes) : QStringLiteral("Offline");
    if (m_refused > 0)
        return m_refused == 1 ? QStringLiteral("1 change couldn't sync")
                              : QStringLiteral("%1 changes couldn't sync").arg(m_refused);
    if (waiting > 0)
        return QStringLiteral("%1 waiting to sync").arg(changes);
    return QStringLiteral("Synced with Olvar");
}
