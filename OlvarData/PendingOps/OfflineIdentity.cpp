#include "OlvarData/PendingOps/OfflineIdentity.h"
#include "OlvarData/PendingOps/OfflineErrors.h"

#include "OlvarCore/AppGroup/TurnQueue.h"

#include "OlvarData/Backend/OlvarSupabase.h"
#include "OlvarData/Logging.h"
#include "OlvarData/PendingOps/PendingOps.h"
#include "OlvarData/PendingOps/RefusedEdits.h"

#include "Platform/BackendClient/BackendClient.h"

#include <QUuid>

#include <algorithm>

namespace {

void removeOne(QMultiHash<QString, RowWrite> &writes, const QString &realID, const RowWrite &write)
{
    for (auto it = writes.find(realID); it != writes.end() && it.key() == realID; ++it) {
        if (it.value() == write) {
            writes.erase(it);
            return;
        }
    }
}

} // namespace

OfflineIdentity &OfflineIdentity::shared()
{
    static OfflineIdentity identity;
    return identity;
}

void OfflineIdentity::bind(std::shared_ptr<OlvarSupabase> supabase, const QString &userID)
{
    m_supabase = std::move(supabase);
    if (userID == m_userID)
        return;
    // Another user's changes wait in their own file for their next sign-in.
    m_stranded.removeIf([&userID](const Stranded &each) { return each.followUp.owner != userID; });
    m_userID = userID;
    m_kept = KeptFollowUps::load(userID);
    RefusedEdits::bind(userID);
    for (const KeptFollowUp &kept : std::as_const(m_kept))
        m_stranded.append(Stranded{kept.tempID, kept.realID, FollowUp{writeFromDisk(kept.write), kept.write, userID, kept.key}});
    if (!m_kept.isEmpty())
        qCInfo(lcPendingOps).noquote() << QStringLiteral("%1 kept change(s) wait for the next drain").arg(m_kept.size());
    countWaiting();
}

OfflineIdentity::Write OfflineIdentity::writeFromDisk(RowWrite write)
{
    const QPointer<OfflineIdentity> self(this);
    return [self, write](QString realID) -> QCoro::Task<void> {
        QPointer<BackendClient> client;
        if (self && self->m_supabase)
            client = self->m_supabase->client();
        co_await RowWrite::send(write, client, realID);
    };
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
    const QList<FollowUp> followUps = m_creating.take(tempID);
    m_realIDs.insert(tempID, realID);
    emit created(tempID, realID);
    // Each follow-up takes its turn of the real row now, in the order it was recorded: a write of
    // the row sent from here on waits behind them, so no earlier change overtakes a later one.
    for (const FollowUp &followUp : followUps)
        sendFollowUp(Stranded{tempID, realID, followUp});
}

// A follow-up runs after the screen that asked for it has its answer: one that found no network
// waits for the next drain of the offline queue, or for the next write of its row, whichever comes
// first; one the backend refused waits for the user among the refused changes when it is told as
// data (`RefusedEdits`), and can only be logged otherwise.
QCoro::Task<void> OfflineIdentity::sendFollowUp(Stranded followUp, bool resent)
{
    const QPointer<OfflineIdentity> self(this);
    const QString realID = followUp.realID;
    const std::optional<RowWrite> lasting = followUp.followUp.lasting;
    if (resent)
        ++m_resending[realID];
    if (resent && lasting)
        m_resendingWrites.insert(realID, *lasting);
    std::exception_ptr failure;
    try {
        co_await sendInTurn(followUp.realID, followUp.followUp.write);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (resent && --m_resending[realID] <= 0)
        m_resending.remove(realID);
    if (resent && lasting)
        removeOne(m_resendingWrites, realID, *lasting);
    const PendingOps::Failure kind = failure ? PendingOps::classify(failure) : PendingOps::Failure::Refused;
    if (failure && kind != PendingOps::Failure::Refused) {
        qCInfo(lcPendingOps).noquote() << QStringLiteral("a change of %1 waits for the network").arg(followUp.realID);
        if (kind == PendingOps::Failure::Offline)
            PendingOps::shared().status()->setOffline(true);
        addStranded(std::move(followUp));
        co_return;
    }
    settle(followUp.followUp);
    countWaiting();
    // A refusal is an answer too: the backend can be reached again.
    if (resent)
        PendingOps::shared().noteBackendAnswered();
    if (!failure) {
        emit waitEnded(realID, true);
        co_return;
    }
    emit waitEnded(realID, false);
    qCWarning(lcPendingOps).noquote() << QStringLiteral("could not bring a change of %1 to %2: %3")
                                             .arg(followUp.tempID, followUp.realID, OfflineErrors::describe(failure));
    const FollowUp &refused = followUp.followUp;
    if (!refused.lasting || refused.owner.isEmpty())
        co_return;
    const QString key = refused.key.isEmpty() ? QUuid::createUuid().toString(QUuid::WithoutBraces) : refused.key;
    RefusedEdits::setAside(RefusedEdit{KeptFollowUp{key, followUp.tempID, followUp.realID, *refused.lasting},
                                       OfflineErrors::reason(failure, refused.lasting->table())},
                           refused.owner);
}

void OfflineIdentity::strand(const QString &tempID, const QString &realID, RowWrite write)
{
    qCInfo(lcPendingOps).noquote() << QStringLiteral("a change of %1 waits for the network").arg(realID);
    addStranded(Stranded{tempID, realID, FollowUp{writeFromDisk(write), write, m_userID, QString()}});
}

void OfflineIdentity::addStranded(Stranded stranded)
{
    const std::optional<RowWrite> &later = stranded.followUp.lasting;
    // Only the row's last waiting change can take this one in: a change between them keeps its place.
    for (qsizetype i = m_stranded.size() - 1; i >= 0; --i) {
        Stranded &earlier = m_stranded[i];
        if (earlier.realID != stranded.realID)
            continue;
        const std::optional<RowWrite> &before = earlier.followUp.lasting;
        const std::optional<RowWrite> merged
            = later && before && earlier.followUp.owner == stranded.followUp.owner ? before->followedBy(*later) : std::nullopt;
        if (!merged)
            break;
        earlier.followUp.lasting = merged;
        earlier.followUp.write = writeFromDisk(*merged);
        bool rewritten = false;
        for (KeptFollowUp &kept : m_kept) {
            if (!earlier.followUp.key.isEmpty() && kept.key == earlier.followUp.key) {
                kept.write = *merged;
                rewritten = true;
            }
        }
        if (rewritten)
            saveKept();
        settle(stranded.followUp);
        countWaiting();
        return;
    }
    // A change made for a user who has signed out since waits in that user's file alone.
    if (keep(stranded) || stranded.followUp.owner == m_userID)
        m_stranded.append(std::move(stranded));
    countWaiting();
}

void OfflineIdentity::countWaiting()
{
    qsizetype waiting = m_stranded.size();
    for (const int resending : std::as_const(m_resending))
        waiting += resending;
    PendingOps::shared().status()->setWaitingEdits(int(waiting));
}

QList<RowWrite> OfflineIdentity::waitingWrites(const QString &realID) const
{
    QList<RowWrite> writes;
    // Those being sent again left the stranded list first: they are the older ones.
    for (auto it = m_resendingWrites.constFind(realID); it != m_resendingWrites.cend() && it.key() == realID; ++it)
        writes.append(it.value());
    for (const Stranded &each : m_stranded) {
        if (each.realID == realID && each.followUp.lasting)
            writes.append(*each.followUp.lasting);
    }
    return writes;
}

bool OfflineIdentity::isWaiting(const QString &realID) const
{
    return m_resending.contains(realID)
        || std::any_of(m_stranded.cbegin(), m_stranded.cend(), [&realID](const Stranded &each) { return each.realID == realID; });
}

bool OfflineIdentity::keep(Stranded &stranded)
{
    FollowUp &followUp = stranded.followUp;
    if (!followUp.key.isEmpty())
        return followUp.owner == m_userID;
    if (!followUp.lasting || followUp.owner.isEmpty())
        return false;
    followUp.key = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const KeptFollowUp kept{followUp.key, stranded.tempID, stranded.realID, *followUp.lasting};
    if (followUp.owner == m_userID) {
        m_kept.append(kept);
        saveKept();
        return true;
    }
    QList<KeptFollowUp> theirs = KeptFollowUps::load(followUp.owner);
    theirs.append(kept);
    KeptFollowUps::save(theirs, followUp.owner);
    return false;
}

void OfflineIdentity::settle(const FollowUp &followUp)
{
    if (followUp.key.isEmpty())
        return;
    const auto same = [&followUp](const KeptFollowUp &kept) { return kept.key == followUp.key; };
    if (followUp.owner == m_userID) {
        if (m_kept.removeIf(same) > 0)
            saveKept();
        return;
    }
    QList<KeptFollowUp> theirs = KeptFollowUps::load(followUp.owner);
    if (theirs.removeIf(same) > 0)
        KeptFollowUps::save(theirs, followUp.owner);
}

void OfflineIdentity::saveKept()
{
    if (!m_userID.isEmpty())
        KeptFollowUps::save(m_kept, m_userID);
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
        sending.push_back(sendFollowUp(each, true));
    countWaiting();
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

QCoro::Task<void> OfflineIdentity::send(QString id, std::function<bool()> requeue, Write write,
                                        std::optional<RowWrite> lasting)
{
    // A change of the row that found no network earlier goes first, so this one lands after it.
    std::vector<QCoro::Task<void>> earlier;
    resendStranded(resolve(id), earlier);
    if (const QString real = resolve(id); real != id) {
        co_await sendStored(id, real, std::move(write), std::move(lasting));
        co_return;
    }
    if (const auto creating = m_creating.find(id); creating != m_creating.end()) {
        creating->append(FollowUp{std::move(write), std::move(lasting), m_userID, QString()});
        co_return;
    }
    if (!PendingOps::isTempID(id)) {
        co_await sendStored(id, id, std::move(write), std::move(lasting));
        co_return;
    }
    // Still queued: the queue takes the change. Otherwise the row never left this device.
    requeue();
}

QCoro::Task<void> OfflineIdentity::sendStored(QString shownID, QString realID, Write write,
                                              std::optional<RowWrite> lasting)
{
    const QPointer<OfflineIdentity> self(this);
    std::exception_ptr failure;
    try {
        co_await sendInTurn(realID, std::move(write));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure)
        co_return;
    // Edited while the backend cannot be reached: the change stays on screen and waits, on disk,
    // for the next drain. Only the backend's refusal is the screen's to hear about.
    const PendingOps::Failure kind = PendingOps::classify(failure);
    if (!self || !lasting || m_userID.isEmpty() || kind == PendingOps::Failure::Refused)
        std::rethrow_exception(failure);
    if (kind == PendingOps::Failure::Offline)
        PendingOps::shared().status()->setOffline(true);
    strand(shownID, realID, *lasting);
}

QCoro::Task<void> OfflineIdentity::sendTogether(QList<QString> ids, WriteOfRows write)
{
    co_await sendTogether(std::move(ids), std::move(write), QList<RowWrite>());
}

QCoro::Task<bool> OfflineIdentity::sendTogether(QList<QString> ids, WriteOfRows write, QList<RowWrite> lasting)
{
    QList<QString> real;
    for (const QString &id : std::as_const(ids)) {
        if (const QString each = resolve(id); !real.contains(each))
            real.append(each);
    }
    std::vector<QCoro::Task<void>> earlier;
    for (const QString &id : std::as_const(real))
        resendStranded(id, earlier);
    // Every row's turn is asked for at once, before anything waits: a later write of any of the
    // rows queues behind this one, and two writes of overlapping rows cannot each hold a turn the
    // other waits for.
    QList<QPointer<TurnQueue>> queues;
    std::vector<QCoro::Task<TurnQueue::Turn>> asked;
    for (const QString &id : std::as_const(real)) {
        queues.append(turnsOf(id));
        asked.push_back(queues.last()->next());
    }
    std::vector<std::optional<TurnQueue::Turn>> turns(asked.size());
    for (std::size_t i = 0; i < asked.size(); ++i) {
        TurnQueue::Turn turn = co_await std::move(asked[i]);
        turns[i].emplace(std::move(turn));
    }
    std::exception_ptr failure;
    try {
        co_await write(real);
    } catch (...) {
        failure = std::current_exception();
    }
    turns.clear();
    for (qsizetype i = 0; i < real.size(); ++i)
        releaseTurns(real.at(i), queues.at(i));
    if (!failure)
        co_return false;
    // As for one row (`sendStored`): only the backend's refusal is the screen's to hear about.
    const PendingOps::Failure kind = PendingOps::classify(failure);
    if (lasting.isEmpty() || lasting.size() != ids.size() || m_userID.isEmpty() || kind == PendingOps::Failure::Refused)
        std::rethrow_exception(failure);
    if (kind == PendingOps::Failure::Offline)
        PendingOps::shared().status()->setOffline(true);
    for (qsizetype i = 0; i < ids.size(); ++i)
        strand(ids.at(i), resolve(ids.at(i)), lasting.at(i));
    co_return true;
}

TurnQueue *OfflineIdentity::turnsOf(const QString &id)
{
    TurnQueue *&queue = m_turns[id];
    if (!queue)
        queue = new TurnQueue(this);
    return queue;
}

void OfflineIdentity::releaseTurns(const QString &id, TurnQueue *turns)
{
    if (turns && turns->idle() && m_turns.value(id) == turns) {
        m_turns.remove(id);
        turns->deleteLater();
    }
}

// Each write of a row waits for the answer to the one sent before it: two on their way at once
// may land in either order, and the older value would stay stored.
QCoro::Task<void> OfflineIdentity::sendInTurn(QString id, Write write)
{
    const QPointer<TurnQueue> turns(turnsOf(id));
    std::exception_ptr failure;
    {
        const TurnQueue::Turn turn = co_await turns->next();
        try {
            co_await write(id);
        } catch (...) {
            failure = std::current_exception();
        }
    }
    releaseTurns(id, turns);
    if (failure)
        std::rethrow_exception(failure);
}

void OfflineIdentity::reset()
{
    m_creating.clear();
    m_realIDs.clear();
    m_stranded.clear();
    m_resending.clear();
    m_resendingWrites.clear();
    m_kept.clear();
    m_userID.clear();
    RefusedEdits::bind(QString());
    m_supabase.reset();
    countWaiting();
}
