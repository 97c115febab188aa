#pragma once

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QUrl>

#include <functional>
#include <memory>

// What the branded entry's probe answered, per probe URL, for the rest of the run. Callers
// that ask while the probe is out join it: at most one probe per URL at a time and, once known,
// none. Main thread only.
class ReachabilityCache : public QObject
{
    Q_OBJECT

public:
    using Probe = std::function<QCoro::Task<bool>(QUrl)>;

    static ReachabilityCache &shared();

    QCoro::Task<bool> isReachable(QUrl url, Probe probe);

private:
    class Flight;

    QHash<QUrl, bool> m_cached;
    QHash<QUrl, std::shared_ptr<Flight>> m_inFlight;
};
