#pragma once

#include "tests/ShellBackend/VirtualDisplay.h"

#include <QProcess>
#include <QSize>
#include <QStandardPaths>
#include <QStringList>

#include <csignal>
#include <memory>
#include <optional>
#include <unistd.h>

// A python script of this folder that drives the real program through the accessibility bus, as a
// screen reader would, on a virtual display and a session bus of its own. The run is a process
// group of its own: when it is ended early, the buses and the program go, then the display.
class ScriptOnScreen
{
public:
    ScriptOnScreen() = default;
    ScriptOnScreen(const ScriptOnScreen &) = delete;
    ScriptOnScreen &operator=(const ScriptOnScreen &) = delete;
    ~ScriptOnScreen() { finish(); }

    // Why no script can run here (a tool or pyatspi missing); nothing when one can.
    static std::optional<QString> missing(const QStringList &tools = {})
    {
        for (const QString &tool : QStringList{QStringLiteral("Xvfb"), QStringLiteral("dbus-run-session")} + tools)
            if (QStandardPaths::findExecutable(tool).isEmpty())
                return QStringLiteral("%1 is not installed").arg(tool);
        QProcess probe;
        probe.start(python(), {QStringLiteral("-c"), QStringLiteral("import pyatspi")});
        if (!probe.waitForFinished(30000) || probe.exitCode() != 0)
            return QStringLiteral("python3-pyatspi is not installed");
        return std::nullopt;
    }

    // Starts the script, named by its file name, on a display of `screen`'s size.
    bool start(const QProcessEnvironment &env, QSize screen, const QString &script)
    {
        m_display = std::make_unique<VirtualDisplay>(screen);
        if (!m_display->start())
            return false;
        m_run.setProcessEnvironment(m_display->environment(env));
        m_run.setProcessChannelMode(QProcess::MergedChannels);
        m_run.setChildProcessModifier([] { ::setsid(); });
        m_run.start(QStringLiteral("dbus-run-session"),
                    {QStringLiteral("--"), python(),
                     qEnvironmentVariable("OLVAR_SOURCE_DIR") + QStringLiteral("/tests/ShellBackend/") + script});
        m_started = m_run.waitForStarted(10000);
        return m_started;
    }

    bool isRunning() const { return m_run.state() != QProcess::NotRunning; }
    void waitForFinished(int ms) { m_run.waitForFinished(ms); }

    // Ends what is left of the run; everything the script, the program and the display printed,
    // whole.
    QByteArray finish()
    {
        m_output += m_run.readAll();
        if (isRunning()) {
            ::kill(-pid_t(m_run.processId()), SIGKILL);
            m_run.waitForFinished();
        }
        if (m_display)
            m_output += m_display->account();
        return m_output;
    }

    // The script ran to its end and said so.
    bool succeeded() const
    {
        return m_started && !isRunning() && m_run.exitStatus() == QProcess::NormalExit && m_run.exitCode() == 0;
    }

private:
    static QString python() { return QStringLiteral("/usr/bin/python3"); }

    // Declared first so that it stops last, after the run.
    std::unique_ptr<VirtualDisplay> m_display;
    QProcess m_run;
    bool m_started = false;
    QByteArray m_output;
};
