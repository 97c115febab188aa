#include "LocalBackend/FailedAttempts.h"

#include <algorithm>

namespace LocalBackend {

namespace {
constexpr qsizetype failedAttemptsSweepAt = 10000;
} // namespace

FailedAttempts::FailedAttempts(int allowed, qint64 firstDelaySeconds, qint64 longestDelaySeconds)
    : m_allowed(allowed)
    , m_firstDelay(firstDelaySeconds)
    , m_longestDelay(longestDelaySeconds)
{ }

qint64 FailedAttempts::delayAfter(int count) const
{
    if (m_allowed <= 0 || count < m_allowed)
        return 0;
    qint64 delay = m_firstDelay;
    for (int extra = m_allowed; extra < count && delay < m_longestDelay; ++extra)
        delay *= 2;
    return std::min(delay, m_longestDelay);
}

std::optional<qint64> FailedAttempts::waitFor(const QString &key, qint64 now)
{
    const std::lock_guard lock(m_mutex);
    const auto found = m_failures.find(key);
    if (found == m_failures.end())
        return std::nullopt;
    const qint64 until = found->last + delayAfter(found->count);
    if (until <= now)
        return std::nullopt;
    return until - now;
}

void FailedAttempts::record(const QString &key, qint64 now)
{
    if (m_allowed <= 0)
        return;
    const std::lock_guard lock(m_mutex);
    // Accounts quiet for long go, so that many one-off addresses cannot pile up.
    if (m_failures.size() >= failedAttemptsSweepAt) {
        for (auto it = m_failures.begin(); it != m_failures.end();)
            it = now - it->last >= quietSeconds ? m_failures.erase(it) : std::next(it);
    }
    Failures &failures = m_failures[key];
    if (now - failures.last >= quietSeconds)
        failures.count = 0;
    ++failures.count;
    failures.last = now;
}

void FailedAttempts::forget(const QString &key)
{
    const std::lock_guard lock(m_mutex);
    m_failures.remove(key);
}

} // namespace LocalBackend
