/*
 * Sends one D-Bus signal without waiting for an answer: true means the message was queued, not
 * that a widgets program heard it.
 */
#include "OlvarApp/Shell/WidgetReloadBroadcast.h"

#include "OlvarCore/AppGroup/WidgetReloadSignal.h"

#include <QDBusMessage>

bool broadcastWidgetReload(QDBusConnection bus)
{
    if (!bus.isConnected())
        return false;
    return bus.send(QDBusMessage::createSignal(QLatin1String(WidgetReloadSignal::path),
                                               QLatin1String(WidgetReloadSignal::interface),
                                               QLatin1String(WidgetReloadSignal::member)));
}
