#pragma once

#include <QDBusConnection>

// Tells the desktop widgets program, over the user's session bus, to read the group folder
// again. False when the bus could not take the signal (no session bus: nobody to tell).
bool broadcastWidgetReload(QDBusConnection bus = QDBusConnection::sessionBus());
