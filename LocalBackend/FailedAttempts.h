#pragma once

#include <QByteArray>
#include <QString>

#include <mutex>
#include <optional>
#include <vector>

namespace LocalBackend {

// Failed sign-ins, counted for each key (an account's normalised address). Past `allowed`
// failures the sign-in asks for the human check; a success, or quiet for an hour, starts the count
// afresh. `allowed` 0 never asks.
//
// The counts live in a table of a fixed number of slots, found by a salted hash of the key, so
// that neither the keys' length nor their number can grow what the server holds, and a failure
// costs the same however many there were. A key whose slots are taken replaces the one failed
// longest ago. Safe from several threads.
class FailedAttempts
{
public:
    static constexpr int defaultSlots = 1 << 16;
    static constexpr qint64 quietSeconds = 3600;

    explicit FailedAttempts(int allowed, int slotCount = defaultSlots);

    // Failures of `key` counted so far (within the quiet period).
    int count(const QString &key, qint64 now);
    // Whether the next sign-in of `key` must pass the human check.
    bool asksForHumanCheck(const QString &key, qint64 now);
    // When `key` last failed, within the quiet period.
    std::optional<qint64> lastAt(const QString &key, qint64 now);
    void record(const QString &key, qint64 now);
    void forget(const QString &key);

private:
    struct Slot
    {
        quint64 tag = 0; // 0: free
        qint64 last = 0;
        int count = 0;
    };
    static constexpr int slotsPerSet = 8;

    quint64 tagOf(const QString &key) const;
    Slot *find(quint64 tag);

    const int m_allowed;
    const QByteArray m_salt;
    std::mutex m_mutex;
    std::vector<Slot> m_slots;
};

} // namespace LocalBackend
