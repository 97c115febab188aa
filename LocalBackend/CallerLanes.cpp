/*
 * Decides for each job whether it runs now, waits or is refused, and picks the next waiting job
 * whenever one ends. Every job admitted with Run or handed out by finished() is already counted as
 * running, so it needs exactly one later finished() with its key, or its slot stays taken. One
 * mutex guards lanes, owners and turns; the private helpers rely on their caller holding it.
 */
#include "LocalBackend/CallerLanes.h"

#include <algorithm>

namespace LocalBackend {

CallerLanes::CallerLanes(int perCaller, std::size_t maxWaiting, int sharedRunning)
    : m_perCaller(std::max(1, perCaller))
    , m_maxWaiting(maxWaiting)
    , m_sharedRunning(std::max(1, sharedRunning))
{ }

bool CallerLanes::mayStart(const Lane &lane, const Owner &owner) const
{
    // This comes before the shared limit, so m_running may exceed m_sharedRunning: with a limit of
    // 8 and 8 running, a new owner's job still starts as the ninth.
    if (owner.running == 0)
        return true;
    const int ownRunning = owner.limit > 0 ? owner.running : lane.running;
    return ownRunning < m_perCaller && m_running < m_sharedRunning;
}

void CallerLanes::count(Lane &lane, Owner &owner, int change)
{
    lane.running += change;
    owner.running += change;
    m_running += change;
}

CallerLanes::Admission CallerLanes::admit(const Key &key, Job &job)
{
    const std::lock_guard lock(m_mutex);
    Lane &lane = m_lanes[key.lane];
    lane.owner = key.owner;
    Owner &owner = m_owners[key.owner];
    if (key.ownerIsOneCaller)
        owner.limit = m_perCaller;
    // Behind its own waiting requests, a request waits too: a caller's requests start in order.
    if (lane.waiting.empty() && mayStart(lane, owner)) {
        count(lane, owner, +1);
        return Admission::Run;
    }
    if (lane.waiting.size() >= m_maxWaiting)
        return Admission::Refused;
    // A lane is listed only when its queue stops being empty, so it stands in lanesWaiting at most
    // once however many jobs it holds; inTurn does the same for owners in m_turns.
    if (lane.waiting.empty())
        owner.lanesWaiting.push_back(key.lane);
    lane.waiting.push_back(std::move(job));
    if (!owner.inTurn) {
        owner.inTurn = true;
        m_turns.push_back(key.owner);
    }
    return Admission::Waiting;
}

CallerLanes::Job CallerLanes::finished(const Key &key)
{
    const std::lock_guard lock(m_mutex);
    const auto lane = m_lanes.find(key.lane);
    if (lane == m_lanes.end())
        return {};
    count(*lane, m_owners[lane->owner], -1);
    forgetIdle(key.lane);
    return nextInTurn();
}

// Relies on every owner in m_turns having a listed lane, and every listed lane a waiting job, so
// the front() calls find something.
CallerLanes::Job CallerLanes::nextInTurn()
{
    // The first owner in turn that may start (one that runs nothing always may); owners passed
    // over keep their place.
    const auto chosen = std::find_if(m_turns.begin(), m_turns.end(), [this](const QByteArray &name) {
        const Owner &owner = m_owners[name];
        return mayStart(m_lanes[owner.lanesWaiting.front()], owner);
    });
    if (chosen == m_turns.end())
        return {};
    // Copied because erasing the entry destroys the name that chosen points at.
    const QByteArray ownerName = *chosen;
    m_turns.erase(chosen);
    Owner &owner = m_owners[ownerName];
    const QByteArray laneName = owner.lanesWaiting.front();
    owner.lanesWaiting.pop_front();
    Lane &lane = m_lanes[laneName];
    Job job = std::move(lane.waiting.front());
    lane.waiting.pop_front();
    count(lane, owner, +1);
    // Going to the back rotates the lanes: with two jobs in A and one in B, the owner's turns run
    // A, B, A.
    if (!lane.waiting.empty())
        owner.lanesWaiting.push_back(laneName);
    if (owner.lanesWaiting.empty()) {
        owner.inTurn = false;
    } else {
        m_turns.push_back(ownerName);
    }
    return job;
}

void CallerLanes::forgetIdle(const QByteArray &laneName)
{
    // A caller with nothing running or waiting leaves no trace behind.
    const auto lane = m_lanes.find(laneName);
    if (lane->running > 0 || !lane->waiting.empty())
        return;
    const QByteArray ownerName = lane->owner;
    m_lanes.erase(lane);
    const auto owner = m_owners.find(ownerName);
    if (owner != m_owners.end() && owner->running <= 0 && owner->lanesWaiting.empty())
        m_owners.erase(owner);
}

} // namespace LocalBackend
