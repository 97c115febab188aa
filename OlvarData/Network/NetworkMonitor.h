#pragma once

#include <QCoroTask>
#include <QObject>

#include <functional>

// The device's connectivity as the platform reports it. Nothing in the application starts it, so
// isOnline stays true and "offline" is decided by the failed request's error alone; the monitor is
// kept for the places that ask it as a second opinion.
class NetworkMonitor : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isOnline READ isOnline WRITE setOnline NOTIFY isOnlineChanged)
    Q_PROPERTY(bool started READ started NOTIFY startedChanged)

public:
    using ReconnectHandler = std::function<QCoro::Task<>()>;

    static NetworkMonitor &shared();

    bool isOnline() const { return m_isOnline; }
    void setOnline(bool online);
    bool started() const { return m_started; }

    const ReconnectHandler &onReconnect() const { return m_onReconnect; }
    void setOnReconnect(ReconnectHandler handler) { m_onReconnect = std::move(handler); }

    // Starts following the platform's reachability reports; a second call does nothing.
    void start();

    // One report of the platform: online when the path is usable. Applied on the main thread;
    // coming back online runs onReconnect once, in a task of its own.
    void applyPathStatus(bool online);

signals:
    void isOnlineChanged(bool isOnline);
    void startedChanged(bool started);

private:
    explicit NetworkMonitor(QObject *parent = nullptr);

    bool m_isOnline = true;
    bool m_started = false;
    ReconnectHandler m_onReconnect;
};
