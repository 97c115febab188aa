/*
 * Asks the desktop's settings portal over the session bus for its colour scheme and reports what
 * it hears as an optional Appearance. start() subscribes to later changes before it sends the
 * first read, so a change made while the answer is on its way is not missed. The reply and the
 * change signal both end in appearanceFromValue(), which strips the D-Bus wrapping and maps the
 * number, and then in preferenceChanged().
 */
#include "OlvarUI/Theme/AppearancePortal.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

namespace {
const QString service = QStringLiteral("org.freedesktop.portal.Desktop");
const QString path = QStringLiteral("/org/freedesktop/portal/desktop");
const QString settingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString appearanceNamespace = QStringLiteral("org.freedesktop.appearance");
const QString colorSchemeKey = QStringLiteral("color-scheme");

// Peels up to four layers of wrapping and gives what is inside; a value that has none comes back
// unchanged, as does a D-Bus argument holding something other than a variant.
QVariant unwrap(QVariant value)
{
    // Read answers a variant inside a variant; a D-Bus argument may still hold one more.
    for (int depth = 0; depth < 4; ++depth) {
        if (value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>()) {
            value = value.value<QDBusVariant>().variant();
        } else if (value.userType() == qMetaTypeId<QDBusArgument>()) {
            const auto argument = value.value<QDBusArgument>();
            if (argument.currentType() != QDBusArgument::VariantType)
                break;
            value = qdbus_cast<QDBusVariant>(argument).variant();
        } else {
            break;
        }
    }
    return value;
}
} // namespace

AppearancePortal::AppearancePortal(QObject *parent)
    : QObject(parent)
{ }

std::optional<Appearance> AppearancePortal::appearanceFromValue(const QVariant &value)
{
    const QVariant plain = unwrap(value);
    bool ok = false;
    // An invalid variant or text that is no number fails here. Of the numbers, only 1 and 2 name
    // an appearance; 0 and the rest give nothing.
    const uint scheme = plain.toUInt(&ok);
    if (!ok)
        return std::nullopt;
    switch (scheme) {
    case 1:
        return Appearance::Dark;
    case 2:
        return Appearance::Light;
    default:
        return std::nullopt;
    }
}

void AppearancePortal::start()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    // The bus matches a slot's arguments by their registered types: without this, connecting
    // fails quietly and the desktop's later changes never arrive.
    qRegisterMetaType<QDBusVariant>();
    if (!bus.connect(service, path, settingsInterface, QStringLiteral("SettingChanged"), this,
                     SLOT(onSettingChanged(QString, QString, QDBusVariant))))
        qWarning("The desktop's appearance changes cannot be followed: %s",
                 qPrintable(bus.lastError().message()));
    QDBusMessage read = QDBusMessage::createMethodCall(service, path, settingsInterface, QStringLiteral("Read"));
    read << appearanceNamespace << colorSchemeKey;
    // As a child of this object the watcher dies with it, so no reply reaches a destroyed portal.
    // A time-out arrives as an error reply.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(read, readTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, &AppearancePortal::onReadFinished);
}

void AppearancePortal::onReadFinished(QDBusPendingCallWatcher *watcher)
{
    // The watcher is the sender of the signal being handled, so it may only be deleted once
    // control is back in the event loop.
    watcher->deleteLater();
    const QDBusPendingReply<QVariant> reply = *watcher;
    // A failed read emits nothing at all, which listeners can tell from an emitted empty value,
    // meaning no preference.
    if (reply.isError())
        return;
    emit preferenceChanged(appearanceFromValue(reply.value()));
}

void AppearancePortal::onSettingChanged(const QString &ns, const QString &key, const QDBusVariant &value)
{
    // The portal sends this signal for its other settings too.
    if (ns != appearanceNamespace || key != colorSchemeKey)
        return;
    emit preferenceChanged(appearanceFromValue(value.variant()));
}
