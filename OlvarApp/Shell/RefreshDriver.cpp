/*
 * Runs the refresh cycle through caller-supplied hooks: timer ticks, activation, start and
 * workspace changes all go through refresh(), which does nothing unless the driver is running.
 * Start and workspace changes force a full load, while ticks and activation pass a minimum
 * interval instead.
 */
#include "OlvarApp/Shell/RefreshDriver.h"

#include <QPointer>

RefreshDriver::RefreshDriver(Hooks hooks, QObject *parent)
    : QObject(parent)
    , m_hooks(std::move(hooks))
{
    m_timer.setInterval(periodMs);
    m_timer.setTimerType(Qt::VeryCoarseTimer);
    connect(&m_timer, &QTimer::timeout, this, [this] { refresh(periodicMinInterval, false); });
}

void RefreshDriver::start()
{
    if (m_running)
        return;
    // Set before refresh() is called, since refresh() returns at once while this is false.
    m_running = true;
    if (m_hooks.startRealtime)
        m_hooks.startRealtime();
    refresh(0, true);
    m_timer.start();
}

void RefreshDriver::stop()
{
    m_running = false;
    m_timer.stop();
}

void RefreshDriver::activated()
{
    if (!m_running)
        return;
    if (m_hooks.startRealtime)
        m_hooks.startRealtime();
    refresh(activationMinInterval, false);
    const QDateTime now = m_hooks.now ? m_hooks.now() : QDateTime::currentDateTimeUtc();
    // The first activation always checks. After that more than 600 whole seconds must have passed:
    // at 600 nothing happens, at 601 the check runs.
    if (!m_lastLivenessCheck || m_lastLivenessCheck->secsTo(now) > livenessIntervalSeconds) {
        m_lastLivenessCheck = now;
        if (m_hooks.checkLiveness)
            m_hooks.checkLiveness();
    }
}

void RefreshDriver::workspaceChanged()
{
    if (m_running)
        refresh(0, true);
}

QCoro::Task<void> RefreshDriver::refresh(double minInterval, bool force)
{
    if (!m_running)
        co_return;
    // The driver can be destroyed during the awaits below, so members are reached through this
    // guard afterwards.
    QPointer<RefreshDriver> self(this);
    const QDateTime before = m_hooks.lastRefreshAllAt();
    if (force)
        co_await m_hooks.refreshAll();
    else
        co_await m_hooks.refreshAllIfStale(minInterval);
    // The window may have closed, or the user signed out, while the lists loaded.
    if (!self || !self->m_running)
        co_return;
    const QDateTime after = self->m_hooks.lastRefreshAllAt();
    // An unchanged timestamp means no refresh completed, for example because the lists were still
    // fresh, so the follow-up is skipped.
    if (before == after)
        co_return;
    co_await self->m_hooks.afterRefresh();
}
