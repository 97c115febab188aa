#pragma once

#include <QHash>
#include <QString>

#include <deque>
#include <optional>
#include <utility>

namespace LocalBackend {

// Random codes that each hold a value, are taken at most once and end after a fixed lifetime. A
// code is found by its key; since every code lives equally long, the oldest always ends first, so
// ending them looks only at the front of the queue, never through all of them. At most `capacity`
// codes are held: past that the oldest goes early. Not locked: its owner keeps it behind a lock.
class OneTimeCodes
{
public:
    OneTimeCodes(qint64 lifetimeSeconds, qsizetype capacity);

    QString issue(const QString &value, qint64 now);
    // The code's value, once: the code is spent whatever the caller makes of it.
    std::optional<QString> take(const QString &code, qint64 now);
    qsizetype size() const { return m_values.size(); }

private:
    void endExpired(qint64 now);

    struct Held
    {
        QString value;
        qint64 endsAt = 0;
    };
    const qint64 m_lifetime;
    const qsizetype m_capacity;
    QHash<QString, Held> m_values;
    std::deque<std::pair<qint64, QString>> m_byAge; // (ends at, code), oldest first; taken codes stay until they end
};

} // namespace LocalBackend
