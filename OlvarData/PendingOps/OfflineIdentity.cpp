#include "OlvarData/PendingOps/OfflineIdentity.h"

#include "OlvarData/Logging.h"
#include "OlvarData/PendingOps/PendingOps.h"

namespace {

// A follow-up runs after the screen that asked for it has its answer; a failure can only be logged.
QCoro::Task<void> followUp(OfflineIdentity::Write write, QString tempID, QString realID)
{
    try {
        co_await write(realID);
    } catch (const std::exception &error) {
        qCWarning(lcPendingOps).noquote() << QStringLiteral("could not bring a change of %1 to %2: %3")
                                                 .arg(tempID, realID, QString::fromUtf8(error.what()));
    }
}

} // namespace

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

bool OfflineIdentity::whenCreated(const QString &tempID, FollowUp followUp)
{
    if (const auto real = m_realIDs.constFind(tempID); real != m_realIDs.cend()) {
        followUp(*real);
        return true;
    }
    const auto creating = m_creating.find(tempID);
    if (creating == m_creating.end())
        return false;
    creating->append(std::move(followUp));
    return true;
}

void OfflineIdentity::finishCreate(const QString &tempID, const QString &realID)
{
    const QList<FollowUp> followUps = m_creating.take(tempID);
    m_realIDs.insert(tempID, realID);
    emit created(tempID, realID);
    for (const FollowUp &followUp : followUps)
        followUp(realID);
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
    if (const QString real = resolve(id); real != id) {
        co_await write(real);
        co_return;
    }
    if (isCreating(id)) {
        whenCreated(id, [write, id](const QString &realID) { followUp(write, id, realID); });
        co_return;
    }
    if (!PendingOps::isTempID(id)) {
        co_await write(id);
        co_return;
    }
    // Still queued: the queue takes the change. Otherwise the row never left this device.
    requeue();
}

void OfflineIdentity::reset()
{
    m_creating.clear();
    m_realIDs.clear();
}
