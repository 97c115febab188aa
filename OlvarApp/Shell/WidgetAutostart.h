#pragma once

#include <QString>

// Whether the desktop widgets program starts with the user's session: an entry of the user's own
// in the XDG autostart folder. Off until the user switches it on in Settings.
namespace WidgetAutostart {

// "$XDG_CONFIG_HOME/autostart/olvar-planner-widgets.desktop".
QString entryPath();
bool isEnabled();
// Writes or removes the entry; false when that failed (the state is then as it was).
bool setEnabled(bool enabled);
// The widgets program beside this one (installed, or in the build tree), else its name on PATH.
QString program();
// The entry's text for a program path, quoted as the desktop entry format asks.
QByteArray entryText(const QString &program);

} // namespace WidgetAutostart
