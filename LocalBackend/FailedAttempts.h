#pragma once

#include <QHash>
#include <QString>

#include <mutex>
#include <optional>

namespace LocalBackend {

// Failed sign-ins per account (its lower-cased address). The first `allowed` cost nothing; after
// that each failure makes the account wait, twice as long as the one before, up to the longest
// delay. A success, or quiet for an hour, starts the count afresh. `allowed` 0 turns waits off.
// Safe from several threads.
class FailedAttempts
{
public:
    FailedAttempts(int allowed, qint64 firstDelaySeconds, qint64 longestDelaySeconds);

    // Seconds still to wait before `key` may try again, or none.
    std::optional<qint64> waitFor(const QString &key, qint64 now);
    void record(const QString &key, qint64 now);
    void forget(const QString &key);

    static constexpr qint64 quietSeconds = 3600;

private:
    struct Failures
    {
        int count = 0;
        qint64 last = 0;
    };
    qint64 delayAfter(int count) const;

    const int m_allowed;
    const qint64 m_firstDelay;
    const qint64 m_longestDelay;
    std::mutex m_mutex;
    QHash<QString, Failures> m_failures;
};

} // namespace LocalBackend
