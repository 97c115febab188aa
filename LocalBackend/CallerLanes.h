#pragma once

#include <QByteArray>
#include <QHash>

#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

namespace LocalBackend {

// Requests in flight per caller. A caller runs at most `perCaller` requests at once; the rest wait
// in its own queue, in order, and start as its earlier ones finish. So one caller's flood holds a
// few workers and database connections, and everyone else's requests find the others free.
class CallerLanes
{
public:
    using Job = std::function<void()>;

    CallerLanes(int perCaller, std::size_t maxWaiting);

    enum class Admission { Run, Waiting, Refused };
    // Run: the caller has room and runs `job` now (it is left untouched). Waiting: the job is kept
    // and handed out by finished(). Refused: the caller already has `maxWaiting` jobs waiting.
    Admission admit(const QByteArray &caller, Job &job);
    // One of the caller's running jobs is done: the next of its waiting jobs to run, if any.
    Job finished(const QByteArray &caller);

private:
    struct Lane
    {
        int running = 0;
        std::deque<Job> waiting;
    };

    const int m_perCaller;
    const std::size_t m_maxWaiting;
    std::mutex m_mutex;
    QHash<QByteArray, Lane> m_lanes;
};

} // namespace LocalBackend
