#pragma once

#include <QByteArray>
#include <QString>

// The web engine of the human check writes its own diagnostics (the browser's error log, its
// graphics set-up, the page's console) to the terminal at every sign-in. They mean nothing to a
// user; a developer turns them back on with a --log-level of their own in
// QTWEBENGINE_CHROMIUM_FLAGS, or with QT_LOGGING_RULES. Its notices that there is no graphics card
// to render with (it renders the hidden page in software all the same) come as plain warnings
// beside everyone else's: those lines alone are held back.
namespace EngineLogging {

// The engine's flags with its log kept to fatal errors, unless they already choose a level.
QByteArray quietFlags(const QByteArray &chromiumFlags);

// The logging rules that keep the engine's graphics report and the page's console quiet, one a line,
// for a caller that sets rules of its own beside them.
QString filterRules();

// Applies all of it to this process; call before the application object exists. A later call puts
// the holding back of the graphics notices on top of a log handler installed since.
void quiet();

} // namespace EngineLogging
