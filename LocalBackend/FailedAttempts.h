#pragma once

#include <QHash>
#include <QList>
#include <QString>

#include <mutex>
#include <optional>

namespace LocalBackend {

// Failed sign-in attempts per key (an address, a client) within a sliding window. Past `allowed`
// failures the key waits until the oldest of them leaves the window. Safe from several threads.
class FailedAttempts
{
public:
    FailedAttempts(int allowed, qint64 windowSeconds);

    // Seconds still to wait before `key` may try again, or none.
    std::optional<qint64> waitFor(const QString &key, qint64 now);
    void record(const QString &key, qint64 now);
    void forget(const QString &key);

private:
    void dropOld(QList<qint64> &times, qint64 now) const;

    const int m_allowed;
    const qint64 m_window;
    std::mutex m_mutex;
    QHash<QString, QList<qint64>> m_failures; // key → times of failure, oldest first
};

} // namespace LocalBackend
