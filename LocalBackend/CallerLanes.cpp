#include "LocalBackend/CallerLanes.h"

#include <algorithm>

namespace LocalBackend {

CallerLanes::CallerLanes(int perCaller, std::size_t maxWaiting)
    : m_perCaller(std::max(1, perCaller))
    , m_maxWaiting(maxWaiting)
{ }

CallerLanes::Admission CallerLanes::admit(const QByteArray &caller, Job &job)
{
    const std::lock_guard lock(m_mutex);
    Lane &lane = m_lanes[caller];
    if (lane.running < m_perCaller) {
        ++lane.running;
        return Admission::Run;
    }
    if (lane.waiting.size() >= m_maxWaiting)
        return Admission::Refused;
    lane.waiting.push_back(std::move(job));
    return Admission::Waiting;
}

CallerLanes::Job CallerLanes::finished(const QByteArray &caller)
{
    const std::lock_guard lock(m_mutex);
    const auto lane = m_lanes.find(caller);
    if (lane == m_lanes.end())
        return {};
    if (!lane->waiting.empty()) {
        Job next = std::move(lane->waiting.front());
        lane->waiting.pop_front();
        return next;
    }
    // A caller with nothing running leaves no trace behind.
    if (--lane->running == 0)
        m_lanes.erase(lane);
    return {};
}

} // namespace LocalBackend
