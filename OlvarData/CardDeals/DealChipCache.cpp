/*
 * Collects card ids asked for by the boards, fetches their chips in batches and keeps each answer
 * with its time. A request queues ids and schedules one flush, which runs after the event loop has
 * turned and moves the ids from queued through in flight to recorded entries. Both sets exist to
 * keep an id from being fetched twice at once. A backend without the deal tables switches fetching
 * off until the user changes.
 */
#include "OlvarData/CardDeals/DealChipCache.h"

#include "OlvarData/Backend/OlvarSupabase.h"
#include "OlvarData/CardDeals/CardDealsRepository.h"

#include "OlvarCore/Rules/DealRules.h"
#include "Platform/BackendClient/BackendClient.h"
#include "Platform/BackendClient/BackendError.h"

#include <QCoro/QCoroTimer>
#include <QPointer>

#include <chrono>

Q_LOGGING_CATEGORY(lcDeals, "com.olvar.planner.deals")

DealChipCache &DealChipCache::shared()
{
    // Created on first use and never deleted, so coroutines and connections can rely on it until
    // the process ends.
    static DealChipCache *cache = new DealChipCache;
    return *cache;
}

QDateTime DealChipCache::now() const
{
    return m_clock ? m_clock() : QDateTime::currentDateTimeUtc();
}

// An empty function brings the system clock back.
void DealChipCache::setClock(std::function<QDateTime()> clock)
{
    m_clock = std::move(clock);
}

std::optional<DealChipInfo> DealChipCache::chip(const QString &cardID) const
{
    const auto it = m_entries.constFind(cardID);
    if (it == m_entries.cend())
        return std::nullopt;
    return it->chip;
}

void DealChipCache::setUnavailable(bool unavailable)
{
    if (m_isUnavailable == unavailable)
        return;
    m_isUnavailable = unavailable;
    emit isUnavailableChanged();
}

void DealChipCache::request(const QList<QString> &cardIDs, std::shared_ptr<OlvarSupabase> supabase,
                            const std::optional<QString> &userID)
{
    // Entries belong to one user. The unavailable flag is lifted as well, so the tables are tried
    // again for the new user, and this has to come before the flag is tested below.
    if (userID != m_userID) {
        m_entries.clear();
        emit entriesChanged();
        m_userID = userID;
        setUnavailable(false);
    }
    if (m_isUnavailable)
        return;
    const QDateTime current = now();
    for (const QString &id : cardIDs) {
        if (m_inFlight.contains(id))
            continue;
        const auto it = m_entries.constFind(id);
        // An answer 179 seconds old is still used; at 180 the id is queued again.
        if (it != m_entries.cend() && it->at.secsTo(current) < freshSeconds)
            continue;
        m_queued.insert(id);
    }
    qCDebug(lcDeals, "chips request %ld queued=%ld", long(cardIDs.size()), long(m_queued.size()));
    // The flag keeps it to one scheduled flush; later requests only add to the queue until that
    // flush has taken the ids.
    if (!m_queued.isEmpty() && !m_flushScheduled) {
        m_flushScheduled = true;
        flushSoon(std::move(supabase));
    }
}

// Static, and reaches the cache through shared(), so no object pointer is held across the wait.
QCoro::Task<void> DealChipCache::flushSoon(std::shared_ptr<OlvarSupabase> supabase)
{
    // One turn of the event loop, so every request made on the main thread meanwhile joins this
    // flush instead of starting its own.
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    co_await shared().flush(std::move(supabase));
}

QCoro::Task<void> DealChipCache::flush(std::shared_ptr<OlvarSupabase> supabase)
{
    // The queue is emptied and the flag cleared before the first wait, so ids requested during the
    // fetch schedule a flush of their own.
    const QList<QString> ids(m_queued.cbegin(), m_queued.cend());
    m_queued.clear();
    m_flushScheduled = false;
    if (ids.isEmpty())
        co_return;
    const CardDealsRepository repository(supabase->client());
    // Batches run one after another: 320 ids go out as 150, 150 and 20.
    for (qsizetype start = 0; start < ids.size(); start += batchSize) {
        const QList<QString> batch = ids.mid(start, batchSize);
        for (const QString &id : batch)
            m_inFlight.insert(id);
        try {
            const QList<DealChipInfo> chips = co_await repository.fetchChips(batch);
            QHash<QString, DealChipInfo> byCard;
            for (const DealChipInfo &chip : chips) {
                // If the answer holds two rows for a card, the first one counts.
                if (!byCard.contains(chip.cardId))
                    byCard.insert(chip.cardId, chip);
            }
            const QDateTime at = now();
            // Most cards have no deal: a batch that only confirms what the tiles show asks for no
            // repaint of every tile on the board.
            bool changed = false;
            for (const QString &id : batch) {
                // A card missing from the answer has no deal, and that is recorded too.
                const auto found = byCard.constFind(id);
                const std::optional<DealChipInfo> fetched =
                    found == byCard.cend() ? std::nullopt : std::optional(*found);
                // Must run before the insert below, as chip() reads the old entry. It gives
                // nothing for an unknown card, so a first "no deal" answer counts as no change.
                changed = changed || fetched != chip(id);
                m_entries.insert(id, Entry{fetched, at});
            }
            if (changed)
                emit entriesChanged();
            qCDebug(lcDeals, "chips loaded %ld of %ld", long(chips.size()), long(batch.size()));
        } catch (const std::exception &error) {
            qCCritical(lcDeals, "chips failed: %s", error.what());
            // Missing tables will not appear by asking again, so fetching stops. After another
            // failure the recorded entries stay as they were.
            const auto *backend = dynamic_cast<const BackendError *>(&error);
            if (backend && DealRules::isMissingSchema(backend->code()))
                markUnavailable();
        }
        // Runs after success and failure alike; an id left in the set would never be queued again.
        for (const QString &id : batch)
            m_inFlight.remove(id);
    }
}

// Restarts the 180 seconds for this card, so a request soon after does not fetch what was just
// written.
void DealChipCache::set(const std::optional<DealChipInfo> &chip, const QString &cardID)
{
    m_entries.insert(cardID, Entry{chip, now()});
    emit entriesChanged();
}

// The flag goes first, so whoever reacts to the emptied entries by asking again is turned away.
void DealChipCache::markUnavailable()
{
    setUnavailable(true);
    m_entries.clear();
    emit entriesChanged();
}
