#pragma once

#include <QByteArray>

// The web engine of the human check writes its own diagnostics (the browser's error log, its
// graphics set-up, the page's console) to the terminal at every sign-in. They mean nothing to a
// user; a developer turns them back on with a --log-level of their own in
// QTWEBENGINE_CHROMIUM_FLAGS, or with QT_LOGGING_RULES.
namespace EngineLogging {

// The engine's flags with its log kept to fatal errors, unless they already choose a level.
QByteArray quietFlags(const QByteArray &chromiumFlags);

// Applies both to this process; call before the application object exists.
void quiet();

} // namespace EngineLogging
