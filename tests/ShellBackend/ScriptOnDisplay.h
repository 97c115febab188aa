#pragma once

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSize>
#include <QString>

#include <csignal>
#include <unistd.h>

// A Python script of this folder that drives the real program through the accessibility bus, run
// on a virtual display and a session bus of its own (xvfb-run, dbus-run-session).
namespace ScriptOnDisplay {

inline const QString python = QStringLiteral("/usr/bin/python3");

struct Run
{
    bool succeeded = false; // it ended in time, by itself, with status 0
    QByteArray output;      // what it and the program printed, together
};

inline Run run(const QProcessEnvironment &env, const QString &script, int timeoutMs, QSize screen = QSize(1400, 900))
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::MergedChannels);
    // A group of its own: when time runs out, the display, the bus and the program all go.
    process.setChildProcessModifier([] { ::setsid(); });
    process.start(QStringLiteral("xvfb-run"),
                  {QStringLiteral("-a"),
                   QStringLiteral("--server-args=-screen 0 %1x%2x24").arg(screen.width()).arg(screen.height()),
                   QStringLiteral("dbus-run-session"), QStringLiteral("--"), python,
                   qEnvironmentVariable("OLVAR_SOURCE_DIR") + QStringLiteral("/tests/ShellBackend/") + script});
    Run result;
    if (!process.waitForStarted(10000))
        return result;
    const bool finished = process.waitForFinished(timeoutMs);
    result.output = process.readAll();
    if (!finished) {
        ::kill(-pid_t(process.processId()), SIGKILL);
        process.waitForFinished();
    }
    result.succeeded = finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    return result;
}

} // namespace ScriptOnDisplay
