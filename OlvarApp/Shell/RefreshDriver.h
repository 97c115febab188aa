#pragma once

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QTimer>

#include <functional>
#include <optional>

// The main window's periodic work while it is shown: a full refresh when it appears, then every
// 300 seconds when the lists are stale, on activation and on a workspace change; after each refresh
// that really happened, the follow-up (widget snapshot, reminders). It stops for good when stopped
// or destroyed, so no refresh runs for a window that is gone or a user who signed out.
class RefreshDriver : public QObject
{
    Q_OBJECT

public:
    struct Hooks
    {
        std::function<void()> startRealtime;
        std::function<QCoro::Task<void>()> refreshAll;
        std::function<QCoro::Task<void>(double)> refreshAllIfStale;
        std::function<QDateTime()> lastRefreshAllAt;
        std::function<QCoro::Task<void>()> afterRefresh;
        std::function<QCoro::Task<void>()> checkLiveness;
        std::function<QDateTime()> now;
    };

    static constexpr int periodMs = 300 * 1000;
    static constexpr double periodicMinInterval = 240;
    static constexpr double activationMinInterval = 60;
    static constexpr qint64 livenessIntervalSeconds = 600;

    explicit RefreshDriver(Hooks hooks, QObject *parent = nullptr);

    void start();
    void stop();
    bool isRunning() const { return m_running; }
    void setPeriod(int ms) { m_timer.setInterval(ms); }

    void activated();
    void workspaceChanged();
    QCoro::Task<void> refresh(double minInterval, bool force);

private:
    Hooks m_hooks;
    QTimer m_timer;
    bool m_running = false;
    std::optional<QDateTime> m_lastLivenessCheck;
};
