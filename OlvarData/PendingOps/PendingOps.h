#pragma once

#include "OlvarData/PendingOps/PendingOp.h"
#include "OlvarData/PendingOps/RefusedOps.h"
#include "OlvarData/PendingOps/SyncStatus.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

class OlvarSupabase;

// Creates of tasks, ideas and cards made while the backend could not be reached, queued per user
// on disk and replayed in order once the user is signed in with a fresh session.
//
// Main thread only. The stores queue a create after an insert that failed for want of a network
// and merge the queued records into the lists they show; the session binds the queue at sign-in,
// drains it, and resets it at sign-out.
class PendingOps
{
public:
    PendingOps() = default;
    PendingOps(const PendingOps &) = delete;
    PendingOps &operator=(const PendingOps &) = delete;

    static PendingOps &shared();

    // Attaches the queue to the handle and the user. Binding the user it already holds keeps the
    // list in memory; another user's list is read from that user's file. From then on, a request
    // of the handle that finds no backend shows the line offline, whether or not anything waits.
    void bind(std::shared_ptr<OlvarSupabase> supabase, const QString &userID);
    // Forgets the handle, the user and the list in memory; the user's file stays.
    void reset();

    // A create queued twice keeps its latest record and moves to the back.
    void enqueue(const PendingOp &op);
    // Puts the record of an op already queued under the same id in its place, keeping the queue's
    // order; whether one was there. An edit of a row still waiting to be created lands here.
    bool replaceQueued(const PendingOp &op);
    // Brings an edit to the record of a queued create whose row the editing store does not show
    // (another board, another day); whether such a create was queued. It never removes one.
    bool editQueued(const QString &id, const std::function<void(PlannerTodo &)> &edit);
    bool editQueued(const QString &id, const std::function<void(PlannerIdea &)> &edit);
    bool editQueued(const QString &id, const std::function<void(PlannerCard &)> &edit);
    // Removes the ops with this id; whether one was removed. A create already on its way is
    // deleted again as soon as it answers.
    bool remove(const QString &id);
    // The queued op with this id, or none.
    const PendingOp *find(const QString &id) const;
    // Whether the op with this id is being replayed right now.
    bool isReplaying(const QString &id) const { return m_inFlight == id; }

    QList<PlannerTodo> pendingTodos() const;
    QList<PlannerIdea> pendingIdeas() const;
    QList<PlannerCard> pendingCards(const QString &boardID) const;

    // Replays the queue, oldest first, until it is empty, the backend cannot be reached or cannot
    // take a create right now, or the bound user changes. A create the backend refuses for good is
    // set aside among the `refused` ones, with the backend's reason. Each create carries the row id it was queued with, so one whose answer was lost is
    // not made twice. An op changed while its create was on its way brings the change to the
    // stored row; one removed meanwhile deletes it. Every stored row is announced through
    // `OfflineIdentity`. Does nothing without a fresh session or while another drain runs; may be called
    // again at any time later.
    QCoro::Task<> drain();

    const QList<PendingOp> &ops() const { return m_ops; }
    // The creates the backend refused, oldest first, until the user decides: sent again (back at
    // the end of the queue, for the next drain) or let go. Each answers whether it was there.
    const QList<RefusedOp> &refused() const { return m_refused; }
    bool retryRefused(const QString &id);
    bool discardRefused(const QString &id);
    // What the queue is doing, for the sync line.
    SyncStatus *status() { return &m_status; }
    // The backend answered a request: the queue may be sent again.
    void noteBackendAnswered() { m_status.setOffline(false); }
    const std::optional<QString> &userID() const { return m_userID; }
    bool draining() const { return m_draining; }

    static QString makeTempID();
    static bool isTempID(const QString &id);
    static QString cacheKey(const QString &userID);

    // What a failed replay means for the op.
    enum class Failure {
        Offline, // no network: the op waits, and so does the drain
        Passing, // the backend could not take it now (server trouble, expired token, rate limit)
        Refused, // the backend will never take it: the op is set aside for the user
    };
    static Failure classify(std::exception_ptr error);

private:
    static QCoro::Task<> replay(PendingOp op, std::shared_ptr<OlvarSupabase> supabase, QString userID);
    template<typename Row>
    bool editQueuedRecord(const QString &id, const std::function<void(Row &)> &edit);
    static QList<PendingOp> load(const QString &userID);
    // Brings what happened to the op while it was replayed to the stored row, and then takes it
    // out of the queue: a change made while that is written waits in the queue and follows.
    QCoro::Task<> settleReplayed(PendingOp op, std::shared_ptr<OlvarSupabase> supabase, QString userID);
    // Takes the op out of the queue of `userID`: the list in memory while that user is bound,
    // else that user's file.
    void forgetReplayed(const QString &id, const QString &userID);
    // Writes the queue to the user's file and tells the status how many wait.
    void save();
    // Takes the op out of the queue and keeps it among the refused ones of `userID`.
    void setAside(const PendingOp &op, const QString &reason, const QString &userID);
    void saveRefused();

    std::shared_ptr<OlvarSupabase> m_supabase;
    std::optional<QString> m_userID;
    QList<PendingOp> m_ops;
    QList<RefusedOp> m_refused;
    bool m_draining = false;
    std::optional<QString> m_inFlight;
    SyncStatus m_status;
    // Tells the status when a request of the bound handle finds no backend.
    QMetaObject::Connection m_unanswered;
};
