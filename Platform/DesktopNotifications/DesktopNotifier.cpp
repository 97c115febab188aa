/*
 * Sends notifications over D-Bus and turns to the fallback callback when the service is absent or
 * answers with an error. The id the server returns keys the caller's userInfo in m_shown, so that
 * a later ActionInvoked can be reported as activated with that data, and NotificationClosed drops
 * the entry. Fallback messages have no id, so just the last one's data is kept.
 */
#include "Platform/DesktopNotifications/DesktopNotifier.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusReply>

namespace {
const QString path = QStringLiteral("/org/freedesktop/Notifications");
const QString interface = QStringLiteral("org.freedesktop.Notifications");
} // namespace

DesktopNotifier::DesktopNotifier(QDBusConnection bus, QObject *parent)
    : QObject(parent)
    , m_bus(std::move(bus))
{
    // The slots are found by signature: uint and QString mirror the signal's arguments, and a
    // parameter type that no longer fits would leave the signal unconnected.
    m_bus.connect(serviceName(), path, interface, QStringLiteral("ActionInvoked"), this,
                  SLOT(onActionInvoked(uint, QString)));
    m_bus.connect(serviceName(), path, interface, QStringLiteral("NotificationClosed"), this,
                  SLOT(onClosed(uint, uint)));
}

bool DesktopNotifier::hasService() const
{
    // A service the bus could start on demand but has not started counts as absent, so show() then
    // takes the fallback.
    return m_bus.isConnected() && m_bus.interface() && m_bus.interface()->isServiceRegistered(serviceName());
}

bool DesktopNotifier::show(const QString &title, const QString &body, const QVariantMap &userInfo)
{
    if (hasService()) {
        QDBusMessage call = QDBusMessage::createMethodCall(serviceName(), path, interface, QStringLiteral("Notify"));
        // Actions come as pairs of key and label; "default" is the key for a click on the
        // notification itself.
        const QStringList actions = {QStringLiteral("default"), QStringLiteral("Open")};
        // The server checks argument types, hence uint(0) and int(-1): 0 replaces no earlier
        // notification, -1 leaves the expiry to the server.
        call << QStringLiteral("Olvar Planner") << uint(0) << QStringLiteral("olvar-planner") << title << body
             << actions << QVariantMap{{QStringLiteral("desktop-entry"), QStringLiteral("olvar-planner")}} << int(-1);
        // Asked without waiting: a busy notification server must never hold up the application.
        auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, title, body, userInfo](auto *w) {
            const QDBusPendingReply<uint> reply = *w;
            w->deleteLater();
            if (reply.isValid())
                m_shown.insert(reply.value(), userInfo);
            else
                showFallback(title, body, userInfo);
        });
        return true;
    }
    return showFallback(title, body, userInfo);
}

bool DesktopNotifier::showFallback(const QString &title, const QString &body, const QVariantMap &userInfo)
{
    if (m_fallback && m_fallback(title, body)) {
        m_lastFallback = userInfo;
        return true;
    }
    return false;
}

void DesktopNotifier::closeAll()
{
    const QList<uint> ids = m_shown.keys();
    for (uint id : ids) {
        QDBusMessage call
            = QDBusMessage::createMethodCall(serviceName(), path, interface, QStringLiteral("CloseNotification"));
        call << id;
        m_bus.asyncCall(call);
    }
    m_shown.clear();
    // Forgetting the data makes a later click on a fallback message do nothing.
    m_lastFallback.clear();
}

void DesktopNotifier::fallbackClicked()
{
    if (!m_lastFallback.isEmpty())
        emit activated(m_lastFallback);
}

void DesktopNotifier::onActionInvoked(uint id, const QString &action)
{
    Q_UNUSED(action)
    const auto it = m_shown.constFind(id);
    if (it == m_shown.cend())
        return; // Another program's notification, or one this run did not show.
    emit activated(it.value());
}

void DesktopNotifier::onClosed(uint id, uint reason)
{
    Q_UNUSED(reason)
    // The click's ActionInvoked comes before NotificationClosed, so forgetting here loses nothing.
    m_shown.remove(id);
}
