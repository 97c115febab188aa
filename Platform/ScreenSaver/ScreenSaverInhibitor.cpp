#include "Platform/ScreenSaver/ScreenSaverInhibitor.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace {

const QString service = QStringLiteral("org.freedesktop.ScreenSaver");
const QString path = QStringLiteral("/org/freedesktop/ScreenSaver");
const QString interface = QStringLiteral("org.freedesktop.ScreenSaver");

} // namespace

ScreenSaverInhibitor::ScreenSaverInhibitor(const QString &applicationName, QObject *parent)
    : ScreenSaverInhibitor(QDBusConnection::sessionBus(), applicationName, parent)
{
}

ScreenSaverInhibitor::ScreenSaverInhibitor(QDBusConnection bus, const QString &applicationName, QObject *parent)
    : QObject(parent)
    , m_bus(std::move(bus))
    , m_application(applicationName)
{
}

ScreenSaverInhibitor::~ScreenSaverInhibitor()
{
    m_wanted = false;
    release();
}

void ScreenSaverInhibitor::setWanted(bool wanted, const QString &reason)
{
    if (!reason.isEmpty())
        m_reason = reason;
    if (wanted == m_wanted)
        return;
    m_wanted = wanted;
    if (wanted)
        requestInhibit();
    else
        release();
}

void ScreenSaverInhibitor::requestInhibit()
{
    if (m_cookie || m_asking || !m_bus.isConnected())
        return;
    m_asking = true;
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("Inhibit"));
    call << m_application << m_reason;
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, callTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, &ScreenSaverInhibitor::onInhibitAnswered);
}

void ScreenSaverInhibitor::onInhibitAnswered(QDBusPendingCallWatcher *watcher)
{
    watcher->deleteLater();
    m_asking = false;
    const QDBusPendingReply<quint32> reply = *watcher;
    if (reply.isError())
        return; // no service: nothing to hold, nothing to release
    m_cookie = reply.value();
    if (!m_wanted) {
        release(); // the wish went while the service was answering
        return;
    }
    emit heldChanged(true);
}

void ScreenSaverInhibitor::release()
{
    if (!m_cookie)
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("UnInhibit"));
    call << *m_cookie;
    m_cookie.reset();
    // Nothing waits for the answer: the service drops a cookie it no longer knows.
    m_bus.asyncCall(call, callTimeoutMs);
    emit heldChanged(false);
}
