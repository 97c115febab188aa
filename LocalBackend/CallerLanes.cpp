#include "LocalBackend/CallerLanes.h"

#include <algorithm>

namespace LocalBackend {

CallerLanes::CallerLanes(int perCaller, std::size_t maxWaiting, int sharedRunning)
    : m_perCaller(std::max(1, perCaller))
    , m_maxWaiting(maxWaiting)
    , m_sharedRunning(std::max(1, sharedRunning))
{ }

bool CallerLanes::mayStart(const Lane &lane) const
{
    return m_ownerRunning.value(lane.owner) == 0 || (lane.running < m_perCaller && m_running < m_sharedRunning);
}

CallerLanes::Job CallerLanes::start(Lane &lane)
{
    Job job = std::move(lane.waiting.front());
    lane.waiting.pop_front();
    ++lane.running;
    ++m_running;
    ++m_ownerRunning[lane.owner];
    return job;
}

void CallerLanes::release(Lane &lane)
{
    --lane.running;
    --m_running;
    const auto owner = m_ownerRunning.find(lane.owner);
    if (owner != m_ownerRunning.end() && --*owner <= 0)
        m_ownerRunning.erase(owner);
}

CallerLanes::Admission CallerLanes::admit(const Key &key, Job &job)
{
    const QByteArray &caller = key.lane;
    const std::lock_guard lock(m_mutex);
    Lane &lane = m_lanes[caller];
    lane.owner = key.owner;
    // Behind its own waiting requests, a request waits too: a caller's requests start in order.
    if (lane.waiting.empty() && mayStart(lane)) {
        ++lane.running;
        ++m_running;
        ++m_ownerRunning[lane.owner];
        return Admission::Run;
    }
    if (lane.waiting.size() >= m_maxWaiting)
        return Admission::Refused;
    lane.waiting.push_back(std::move(job));
    if (lane.running < m_perCaller && !lane.heldBack) {
        lane.heldBack = true;
        m_heldBack.push_back(caller);
    }
    return Admission::Waiting;
}

CallerLanes::Job CallerLanes::finished(const Key &key)
{
    const QByteArray &caller = key.lane;
    const std::lock_guard lock(m_mutex);
    const auto lane = m_lanes.find(caller);
    if (lane == m_lanes.end())
        return {};
    release(*lane);
    if (lane->waiting.empty()) {
        // A caller with nothing running or waiting leaves no trace behind.
        if (lane->running == 0 && !lane->heldBack)
            m_lanes.erase(lane);
        return nextHeldBack();
    }
    // An owner keeps its first request running; beyond that it takes its turn with the others.
    if (m_ownerRunning.value(lane->owner) == 0)
        return start(*lane);
    if (!lane->heldBack) {
        lane->heldBack = true;
        m_heldBack.push_back(caller);
    }
    return nextHeldBack();
}

CallerLanes::Job CallerLanes::nextHeldBack()
{
    for (std::size_t turns = m_heldBack.size(); turns > 0; --turns) {
        const QByteArray caller = std::move(m_heldBack.front());
        m_heldBack.pop_front();
        const auto lane = m_lanes.find(caller);
        if (lane == m_lanes.end())
            continue;
        if (lane->waiting.empty() || lane->running >= m_perCaller) {
            // Nothing to start, or its own next finish starts it.
            lane->heldBack = false;
            if (lane->running == 0 && lane->waiting.empty())
                m_lanes.erase(lane);
            continue;
        }
        if (!mayStart(*lane)) {
            // Everyone is held by the shared limit: this caller keeps its turn.
            m_heldBack.push_front(caller);
            return {};
        }
        Job job = start(*lane);
        if (lane->waiting.empty())
            lane->heldBack = false;
        else
            m_heldBack.push_back(caller);
        return job;
    }
    return {};
}

} // namespace LocalBackend
