/*
 * Predicts whether starting the web engine would end the process, with the decision kept apart
 * from the reading of the process state.
 */
#include "Platform/HumanVerificationEngine/EngineSandbox.h"

#include <QCoreApplication>

#include <unistd.h>

namespace EngineSandbox {

namespace {
const QLatin1String noSandbox("--no-sandbox");
}

bool wouldEndProcess(bool runsAsRoot, bool disableSandboxSet, const QByteArray &chromiumFlags,
                     const QStringList &arguments)
{
    if (!runsAsRoot || disableSandboxSet)
        return false;
    // Compares whole entries, so a longer flag that merely begins with the same text does not
    // count.
    if (QString::fromLocal8Bit(chromiumFlags).split(u' ', Qt::SkipEmptyParts).contains(noSandbox))
        return false;
    return !arguments.contains(noSandbox);
}

bool wouldEndThisProcess()
{
    // Without an application object there are no arguments to read, so only the environment
    // decides.
    return wouldEndProcess(geteuid() == 0, qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"),
                           qgetenv("QTWEBENGINE_CHROMIUM_FLAGS"),
                           QCoreApplication::instance() ? QCoreApplication::arguments() : QStringList());
}

} // namespace EngineSandbox
