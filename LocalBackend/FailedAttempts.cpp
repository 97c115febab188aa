#include "LocalBackend/FailedAttempts.h"

namespace LocalBackend {

namespace {
constexpr qsizetype sweepAt = 10000;
} // namespace

FailedAttempts::FailedAttempts(int allowed, qint64 windowSeconds)
    : m_allowed(allowed)
    , m_window(windowSeconds)
{ }

void FailedAttempts::dropOld(QList<qint64> &times, qint64 now) const
{
    while (!times.isEmpty() && times.first() <= now - m_window)
        times.removeFirst();
}

std::optional<qint64> FailedAttempts::waitFor(const QString &key, qint64 now)
{
    const std::lock_guard lock(m_mutex);
    const auto found = m_failures.find(key);
    if (found == m_failures.end())
        return std::nullopt;
    dropOld(*found, now);
    if (found->isEmpty()) {
        m_failures.erase(found);
        return std::nullopt;
    }
    if (found->size() < m_allowed)
        return std::nullopt;
    return found->first() + m_window - now;
}

void FailedAttempts::record(const QString &key, qint64 now)
{
    const std::lock_guard lock(m_mutex);
    // Keys whose failures have all aged out go, so that many one-off keys cannot pile up.
    if (m_failures.size() >= sweepAt) {
        for (auto it = m_failures.begin(); it != m_failures.end();) {
            dropOld(*it, now);
            it = it->isEmpty() ? m_failures.erase(it) : std::next(it);
        }
    }
    QList<qint64> &times = m_failures[key];
    dropOld(times, now);
    times.append(now);
    // Only the newest `allowed` failures can decide a wait.
    while (times.size() > m_allowed)
        times.removeFirst();
}

void FailedAttempts::forget(const QString &key)
{
    const std::lock_guard lock(m_mutex);
    m_failures.remove(key);
}

} // namespace LocalBackend
