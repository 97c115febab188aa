/*
 * Hands out random codes and gives back the value behind each one once, keeping a hash for lookup
 * beside a queue ordered by end time.
 */
#include "LocalBackend/OneTimeCodes.h"

#include "LocalBackend/Secrets.h"

namespace LocalBackend {

OneTimeCodes::OneTimeCodes(qint64 lifetimeSeconds, qsizetype capacity)
    : m_lifetime(lifetimeSeconds)
    , m_capacity(capacity)
{ }

QString OneTimeCodes::issue(const QString &value, qint64 now)
{
    endExpired(now);
    // Taken codes still count here until they end, so the queue stays bounded; removing one
    // already gone from the hash does nothing.
    while (qsizetype(m_byAge.size()) >= m_capacity) {
        m_values.remove(m_byAge.front().second);
        m_byAge.pop_front();
    }
    const QString code = randomToken(32);
    m_values.insert(code, Held{value, now + m_lifetime});
    m_byAge.emplace_back(now + m_lifetime, code);
    return code;
}

std::optional<QString> OneTimeCodes::take(const QString &code, qint64 now)
{
    endExpired(now);
    const auto found = m_values.constFind(code);
    if (found == m_values.cend())
        return std::nullopt;
    // A code read at the very second it ends has ended.
    const Held held = found.value();
    // Erased before the time check, so even a late attempt spends the code.
    m_values.erase(found);
    if (held.endsAt <= now)
        return std::nullopt;
    return held.value;
}

void OneTimeCodes::endExpired(qint64 now)
{
    while (!m_byAge.empty() && m_byAge.front().first <= now) {
        m_values.remove(m_byAge.front().second);
        m_byAge.pop_front();
    }
}

} // namespace LocalBackend
