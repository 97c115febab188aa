/*
 * Keeps recent failure counts in a fixed table split into sets of slots. A key's salted hash gives
 * a tag, the tag picks one set, and only that set is searched or overwritten. The public methods
 * hash before taking the mutex, then hold it for the whole lookup and change. Times come from the
 * caller, in seconds.
 */
#include "LocalBackend/FailedAttempts.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QtEndian>

#include <algorithm>

namespace LocalBackend {

namespace {

QByteArray freshSalt()
{
    QByteArray salt(32, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(salt.data()), salt.size() / 4);
    return salt;
}

} // namespace

// The slot count is rounded down to whole sets, with one set as the least: 20 gives 16 and 5 gives
// 8. The modulo in find() therefore never divides by zero.
FailedAttempts::FailedAttempts(int allowed, int slotCount)
    : m_allowed(allowed)
    // A salt of this process's own, so that nobody can choose keys that crowd one set of slots.
    , m_salt(freshSalt())
    , m_slots(static_cast<std::size_t>(std::max<int>(slotsPerSet, slotCount / slotsPerSet * slotsPerSet)))
{ }

quint64 FailedAttempts::tagOf(const QString &key) const
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(m_salt);
    hash.addData(key.toUtf8());
    const quint64 tag = qFromLittleEndian<quint64>(hash.result().constData());
    // Tag 0 marks a free slot, so a hash of 0 is moved to 1.
    return tag == 0 ? 1 : tag;
}

// Call with m_mutex held, and use the pointer only while it stays held.
FailedAttempts::Slot *FailedAttempts::find(quint64 tag)
{
    const std::size_t sets = m_slots.size() / slotsPerSet;
    Slot *const first = m_slots.data() + (tag % sets) * slotsPerSet;
    Slot *const end = first + slotsPerSet;
    const auto found = std::find_if(first, end, [tag](const Slot &slot) { return slot.tag == tag; });
    return found == end ? nullptr : found;
}

int FailedAttempts::count(const QString &key, qint64 now)
{
    const quint64 tag = tagOf(key);
    const std::lock_guard lock(m_mutex);
    const Slot *slot = find(tag);
    return slot && now - slot->last < quietSeconds ? slot->count : 0;
}

std::optional<qint64> FailedAttempts::lastAt(const QString &key, qint64 now)
{
    const quint64 tag = tagOf(key);
    const std::lock_guard lock(m_mutex);
    const Slot *slot = find(tag);
    if (!slot || now - slot->last >= quietSeconds)
        return std::nullopt;
    return slot->last;
}

bool FailedAttempts::asksForHumanCheck(const QString &key, qint64 now)
{
    // With 5 allowed, the fifth recorded failure makes the next sign-in ask.
    return m_allowed > 0 && count(key, now) >= m_allowed;
}

void FailedAttempts::record(const QString &key, qint64 now)
{
    if (m_allowed <= 0)
        return;
    const quint64 tag = tagOf(key);
    const std::lock_guard lock(m_mutex);
    Slot *slot = find(tag);
    if (!slot) {
        const std::size_t sets = m_slots.size() / slotsPerSet;
        Slot *const first = m_slots.data() + (tag % sets) * slotsPerSet;
        // A free slot has `last` 0, so it goes before any in use.
        slot = std::min_element(first, first + slotsPerSet,
                                [](const Slot &a, const Slot &b) { return a.last < b.last; });
        *slot = Slot{tag, now, 0};
    }
    // A slot found again after the quiet period still holds its old count, so it restarts here and
    // this failure counts as 1.
    if (now - slot->last >= quietSeconds)
        slot->count = 0;
    ++slot->count;
    slot->last = now;
}

void FailedAttempts::forget(const QString &key)
{
    const quint64 tag = tagOf(key);
    const std::lock_guard lock(m_mutex);
    // Clearing `last` as well makes this slot the first choice for the next new key in its set.
    if (Slot *slot = find(tag))
        *slot = Slot();
}

} // namespace LocalBackend
