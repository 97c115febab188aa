#pragma once

#include <QByteArray>
#include <QHash>

#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <utility>

namespace LocalBackend {

// Requests in flight per caller. A caller runs at most `perCaller` requests at once; the rest wait
// in its own queue, in order, and start as its earlier ones finish. So one caller's flood holds a
// few workers and database connections, and everyone else's requests find the others free.
//
// A caller's first request always starts, unless its owner (the user behind a session) already
// runs a request through another lane. Further ones start only while fewer than `sharedRunning`
// requests run in all, so that a few callers at their limit (or one user signed in several times)
// still leave workers for callers who arrive later. Requests held back take turns by owner as
// requests finish, and within an owner by lane: a user with four sessions gets the turns of one.
class CallerLanes
{
public:
    using Job = std::function<void()>;

    // A lane and whose it is. A lane given alone is its own owner.
    struct Key
    {
        Key() = default;
        Key(QByteArray lane) // NOLINT(google-explicit-constructor): most callers are their own owner
            : lane(lane)
            , owner(std::move(lane))
        { }
        Key(QByteArray lane, QByteArray owner, bool ownerIsOneCaller = false)
            : lane(std::move(lane))
            , owner(std::move(owner))
            , ownerIsOneCaller(ownerIsOneCaller)
        { }
        bool isEmpty() const { return lane.isEmpty(); }

        QByteArray lane;
        QByteArray owner;
        // The owner's lanes together run at most `perCaller` requests (a user's sessions), rather
        // than each lane that many (the accounts named by sign-ins from one address).
        bool ownerIsOneCaller = false;
    };

    CallerLanes(int perCaller, std::size_t maxWaiting, int sharedRunning);

    enum class Admission { Run, Waiting, Refused };
    // Run: the caller has room and runs `job` now (it is left untouched). Waiting: the job is kept
    // and handed out by finished(). Refused: the caller already has `maxWaiting` jobs waiting.
    Admission admit(const Key &caller, Job &job);
    // One of the caller's running jobs is done: the waiting job to run in its place, if any (the
    // caller's own, or another caller's that was held back).
    Job finished(const Key &caller);

private:
    struct Lane
    {
        QByteArray owner;
        int running = 0;
        std::deque<Job> waiting;
    };
    struct Owner
    {
        int running = 0;
        int limit = 0; // 0: each lane has its own
        std::deque<QByteArray> lanesWaiting; // lanes with jobs waiting, next first
        bool inTurn = false; // in m_turns
    };

    bool mayStart(const Lane &lane, const Owner &owner) const;
    void count(Lane &lane, Owner &owner, int change);
    Job nextInTurn();
    void forgetIdle(const QByteArray &lane);

    const int m_perCaller;
    const std::size_t m_maxWaiting;
    const int m_sharedRunning;
    std::mutex m_mutex;
    QHash<QByteArray, Lane> m_lanes;
    QHash<QByteArray, Owner> m_owners;
    int m_running = 0;
    // Owners with jobs waiting, in turn order.
    std::deque<QByteArray> m_turns;
};

} // namespace LocalBackend
