#include "OlvarData/Network/NetworkMonitor.h"

#include "OlvarData/ObservableField.h"

#include "OlvarData/Logging.h"

#include <QCoreApplication>
#include <QNetworkInformation>
#include <QPointer>
#include <QTimer>

NetworkMonitor::NetworkMonitor(QObject *parent)
    : QObject(parent)
{ }

NetworkMonitor &NetworkMonitor::shared()
{
    static NetworkMonitor *monitor = new NetworkMonitor(QCoreApplication::instance());
    return *monitor;
}

void NetworkMonitor::setOnline(bool online)
{
    if (assignIfChanged(m_isOnline, online))
        emit isOnlineChanged(online);
}

void NetworkMonitor::start()
{
    if (m_started)
        return;
    m_started = true;
    emit startedChanged(true);
    if (!QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability))
        return;
    QNetworkInformation *information = QNetworkInformation::instance();
    const auto report = [this](QNetworkInformation::Reachability reachability) {
        // Unknown is Qt's "not determined yet", not a report of the path: taking it for offline
        // would mark a working device offline until the first real report.
        if (reachability == QNetworkInformation::Reachability::Unknown)
            return;
        applyPathStatus(reachability == QNetworkInformation::Reachability::Online);
    };
    connect(information, &QNetworkInformation::reachabilityChanged, this, report);
    report(information->reachability());
}

void NetworkMonitor::applyPathStatus(bool online)
{
    if (online == m_isOnline)
        return;
    const bool wasOnline = m_isOnline;
    setOnline(online);
    qCInfo(lcNetwork).noquote() << "connectivity" << (wasOnline ? "online" : "offline") << "->"
                                << (online ? "online" : "offline");
    if (!online)
        return;
    // The callback runs after the change is applied and is not waited for.
    QTimer::singleShot(0, this, [this] {
        if (!m_onReconnect)
            return;
        [](ReconnectHandler handler) -> QCoro::Task<> { co_await handler(); }(m_onReconnect);
    });
}
