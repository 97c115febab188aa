/*
 * Answers from m_cached, else joins the Flight in m_inFlight, else runs the probe and files its
 * answer. No wait lies between the lookups and the insert, so two callers can't both start a
 * probe.
 */
#include "OlvarData/BrandedWebAuth/ReachabilityCache.h"

#include <QCoro/QCoroSignal>

class ReachabilityCache::Flight : public QObject
{
    Q_OBJECT

public:
    bool finished = false;
    bool outcome = false;

    void finish(bool reachable)
    {
        // Both fields are set before done() is emitted, since a resumed caller reads outcome.
        outcome = reachable;
        finished = true;
        emit done();
    }

signals:
    void done();
};

ReachabilityCache &ReachabilityCache::shared()
{
    static ReachabilityCache *cache = new ReachabilityCache; // kept until the process ends
    return *cache;
}

QCoro::Task<bool> ReachabilityCache::isReachable(QUrl url, Probe probe)
{
    if (const auto it = m_cached.constFind(url); it != m_cached.cend())
        co_return *it;
    // The shared pointer keeps the flight alive after its removal from the map.
    if (const std::shared_ptr<Flight> flight = m_inFlight.value(url)) {
        if (!flight->finished)
            co_await qCoro(flight.get(), &Flight::done);
        co_return flight->outcome;
    }
    const auto flight = std::make_shared<Flight>();
    m_inFlight.insert(url, flight);
    const bool reachable = co_await probe(url);
    m_inFlight.remove(url);
    m_cached.insert(url, reachable);
    flight->finish(reachable);
    co_return reachable;
}

#include "ReachabilityCache.moc"
