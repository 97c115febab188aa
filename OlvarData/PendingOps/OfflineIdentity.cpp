#include "OlvarData/PendingOps/OfflineIdentity.h"

#include "OlvarCore/AppGroup/TurnQueue.h"

#include "OlvarData/Logging.h"
#include "OlvarData/PendingOps/PendingOps.h"

OfflineIdentity &OfflineIdentity::shared()
{
    static OfflineIdentity identity;
    return identity;
}

void OfflineIdentity::beginCreate(const QString &tempID)
{
    m_creating.insert(tempID, {});
}

bool OfflineIdentity::isCreating(const QString &tempID) const
{
    return m_creating.contains(tempID);
}

void OfflineIdentity::finishCreate(const QString &tempID, const QString &realID)
{
    const QList<Write> followUps = m_creating.take(tempID);
    m_realIDs.insert(tempID, realID);
    emit created(tempID, realID);
    // Each follow-up takes its turn of the real row now, in the order it was recorded: a write of
    // the row sent from here on waits behind them, so no earlier change overtakes a later one.
    for (const Write &write : followUps)
        sendFollowUp(tempID, realID, write);
}

// A follow-up runs after the screen that asked for it has its answer: one that found no network
// waits for the next drain of the offline queue, or for the next write of its row, whichever comes
// first; one the backend refused can only be logged.
QCoro::Task<void> OfflineIdentity::sendFollowUp(QString tempID, QString realID, Write write)
{
    std::exception_ptr failure;
    try {
        co_await sendInTurn(realID, write);
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    if (PendingOps::classify(failure) != PendingOps::Failure::Refused) {
        qCInfo(lcPendingOps).noquote() << QStringLiteral("a change of %1 waits for the network").arg(realID);
        m_stranded.append(Stranded{tempID, realID, std::move(write)});
        co_return;
    }
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception &error) {
        qCWarning(lcPendingOps).noquote() << QStringLiteral("could not bring a change of %1 to %2: %3")
                                                 .arg(tempID, realID, QString::fromUtf8(error.what()));
    } catch (...) { }
}

void OfflineIdentity::resendStranded(const QString &realID, std::vector<QCoro::Task<void>> &sending)
{
    QList<Stranded> stranded;
    m_stranded.removeIf([&](const Stranded &each) {
        if (!realID.isEmpty() && each.realID != realID)
            return false;
        stranded.append(each);
        return true;
    });
    for (const Stranded &each : std::as_const(stranded))
        sending.push_back(sendFollowUp(each.tempID, each.realID, each.write));
}

QCoro::Task<void> OfflineIdentity::sendStranded()
{
    std::vector<QCoro::Task<void>> sending;
    resendStranded(QString(), sending);
    for (QCoro::Task<void> &each : sending)
        co_await std::move(each);
}

void OfflineIdentity::abandonCreate(const QString &tempID)
{
    m_creating.remove(tempID);
}

QString OfflineIdentity::resolve(const QString &id) const
{
    return m_realIDs.value(id, id);
}

QCoro::Task<void> OfflineIdentity::send(QString id, std::function<bool()> requeue, Write write)
{
    // A change of the row that found no network earlier goes first, so this one lands after it.
    std::vector<QCoro::Task<void>> earlier;
    resendStranded(resolve(id), earlier);
    if (const QString real = resolve(id); real != id) {
        co_await sendInTurn(real, std::move(write));
        co_return;
    }
    if (const auto creating = m_creating.find(id); creating != m_creating.end()) {
        creating->append(std::move(write));
        co_return;
    }
    if (!PendingOps::isTempID(id)) {
        co_await sendInTurn(id, std::move(write));
        co_return;
    }
    // Still queued: the queue takes the change. Otherwise the row never left this device.
    requeue();
}

// Each write of a row waits for the answer to the one sent before it: two on their way at once
// may land in either order, and the older value would stay stored.
QCoro::Task<void> OfflineIdentity::sendInTurn(QString id, Write write)
{
    TurnQueue *&queue = m_turns[id];
    if (!queue)
        queue = new TurnQueue(this);
    const QPointer<TurnQueue> turns(queue);
    std::exception_ptr failure;
    {
        const TurnQueue::Turn turn = co_await turns->next();
        try {
            co_await write(id);
        } catch (...) {
            failure = std::current_exception();
        }
    }
    if (turns && turns->idle() && m_turns.value(id) == turns) {
        m_turns.remove(id);
        turns->deleteLater();
    }
    if (failure)
        std::rethrow_exception(failure);
}

void OfflineIdentity::reset()
{
    m_creating.clear();
    m_realIDs.clear();
    m_stranded.clear();
}
