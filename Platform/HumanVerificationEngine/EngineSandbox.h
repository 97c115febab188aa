#pragma once

#include <QByteArray>
#include <QStringList>

// The web engine ends the whole process when it starts as root with its sandbox on. Before a
// verification starts its engine, this says whether that would happen, so that the sign-in fails
// with a reason instead of the program vanishing.
namespace EngineSandbox {

// The sandbox is off when QTWEBENGINE_DISABLE_SANDBOX is set, or when "--no-sandbox" is among the
// engine's flags or the program's arguments.
bool wouldEndProcess(bool runsAsRoot, bool disableSandboxSet, const QByteArray &chromiumFlags,
                     const QStringList &arguments);

// The same for this process.
bool wouldEndThisProcess();

} // namespace EngineSandbox
