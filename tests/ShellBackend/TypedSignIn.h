#pragma once

#include "tests/LocalBackend/BackendFixture.h"
#include "tests/ShellBackend/VirtualDisplay.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>

#include <csignal>
#include <functional>
#include <unistd.h>

// The real program under Xvfb, signed out: its window is found, the e-mail address and password are
// typed into it as a user would, and once the sign-in went through (the test sees a new session
// and writes the GO file) the main window is photographed and the program quits with Ctrl+Q. The
// environment names PROGRAM, EMAIL, PASSWORD, GO, APP_LOG, SIGNIN_PNG, MAIN_PNG and FAILED_PNG;
// BEFORE_TYPING, when set, is run once the window is there; AFTER_SIGNIN, when set, is run in the
// display before the main window's picture (keys to press).
namespace TypedSignIn {

inline const QString script = QStringLiteral(R"SH(
"$PROGRAM" >"$APP_LOG" 2>&1 &
app=$!
window=""
for i in $(seq 1 240); do
  window=$(xdotool search --onlyvisible --name "^Olvar Planner$" 2>/dev/null | head -n 1)
  [ -n "$window" ] && break
  sleep 0.25
done
[ -n "$window" ] || { echo "no window"; cat "$APP_LOG"; kill $app; exit 3; }
if [ -n "${BEFORE_TYPING:-}" ]; then eval "$BEFORE_TYPING"; fi
sleep 4
# A loaded machine can map the window late: focus is retried until the server takes it.
for i in $(seq 1 40); do
  xdotool windowfocus --sync "$window" 2>/dev/null && break
  sleep 0.25
done
sleep 0.5
xdotool type --delay 15 "$EMAIL"
xdotool key Tab
xdotool type --delay 15 "$PASSWORD"
sleep 0.5
xwd -root | xwdtopnm 2>/dev/null | pnmtopng >"$SIGNIN_PNG"
xdotool key Return
echo "typed and sent"
# The sign-in solves the human check in a web engine first: slow when many suites run at once,
# and its first start can outlast the check's own time limit. The failure leaves the keyboard in
# the password field, so a user tries again with Return; so does this, once a minute.
for i in $(seq 1 1440); do
  [ -f "$GO" ] && break
  kill -0 $app 2>/dev/null || { echo "the program ended"; cat "$APP_LOG"; exit 4; }
  if [ $((i % 240)) -eq 0 ]; then xdotool key Return; echo "tried again"; fi
  sleep 0.25
done
[ -f "$GO" ] || {
  echo "no sign-in"; xwd -root | xwdtopnm 2>/dev/null | pnmtopng >"$FAILED_PNG"; cat "$APP_LOG"; kill $app; exit 5;
}
# The sign-in screen goes away right after the sign-in: a fault in its teardown shows here.
sleep 4
kill -0 $app 2>/dev/null || { echo "the program ended after the sign-in"; cat "$APP_LOG"; exit 6; }
if [ -n "${AFTER_SIGNIN:-}" ]; then
  eval "$AFTER_SIGNIN"
  kill -0 $app 2>/dev/null || { echo "the program ended after the sign-in"; cat "$APP_LOG"; exit 6; }
fi
xwd -root | xwdtopnm 2>/dev/null | pnmtopng >"$MAIN_PNG"
# Quit as a user does; a program that does not answer is stopped, but must not have crashed.
xdotool key ctrl+q
for i in $(seq 1 80); do
  kill -0 $app 2>/dev/null || break
  sleep 0.25
done
kill -0 $app 2>/dev/null && { echo "no quit on Ctrl+Q"; kill $app; }
wait $app
status=$?
if [ $status -ne 0 ] && [ $status -ne 143 ]; then echo "the program ended with $status"; cat "$APP_LOG"; exit 7; fi
if grep -q "shared QObject was deleted directly" "$APP_LOG"; then echo "a QObject was deleted twice"; cat "$APP_LOG"; exit 8; fi
# The human check's web engine keeps quiet but for what is fatal: no log lines of its own below
# that, no graphics report and no page console in the user's terminal.
if grep -Eq '^\[[0-9]+:[0-9]+:[0-9/.]+:(VERBOSE[0-9]*|INFO|WARNING|ERROR):|^qt\.webenginecontext|^js:' "$APP_LOG"; then
  echo "the web engine talked"; cat "$APP_LOG"; exit 9
fi
exit 0
)SH");

// The first tool the script needs that is not installed; empty when all are.
inline QString missingTool()
{
    for (const char *tool : {"Xvfb", "xdotool", "xwd", "xwdtopnm", "pnmtopng"}) {
        if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
            return QLatin1String(tool);
    }
    return {};
}

struct Pictures
{
    QString signIn;
    QString mainWindow;
};

// Where the script writes its pictures (`<folder>/<name>-screen.png`, `-main-window.png`, and
// `-failed.png` when no sign-in came) and its marks, in the script's environment.
inline Pictures prepare(QProcessEnvironment &env, const QString &home, const QString &folder, const QString &name)
{
    const Pictures pictures{folder + u'/' + name + QStringLiteral("-screen.png"),
                            folder + u'/' + name + QStringLiteral("-main-window.png")};
    QFile::remove(pictures.signIn);
    QFile::remove(pictures.mainWindow);
    env.insert(QStringLiteral("SIGNIN_PNG"), pictures.signIn);
    env.insert(QStringLiteral("MAIN_PNG"), pictures.mainWindow);
    env.insert(QStringLiteral("FAILED_PNG"), folder + u'/' + name + QStringLiteral("-failed.png"));
    env.insert(QStringLiteral("GO"), home + QStringLiteral("/signed-in"));
    env.insert(QStringLiteral("APP_LOG"), home + QStringLiteral("/app.log"));
    return pictures;
}

inline int sessionsOf(const QString &userId)
{
    return BackendFixture::sql("SELECT count(*) FROM auth.sessions WHERE user_id = $1::uuid", {userId.toUtf8()})
        .first()
        .first()
        .toInt();
}

struct Outcome
{
    bool started = false;
    bool signedIn = false;
    bool cleanExit = false;
    QByteArray output;
};

// Runs the script in a display of its own until it ends (or seven minutes pass); the sign-in counts
// once `sessions` answers more than `sessionsBefore`. `tick`, when given, runs every half second
// meanwhile.
inline Outcome run(const QProcessEnvironment &env, int sessionsBefore, const std::function<int()> &sessions,
                   const std::function<void()> &tick = {})
{
    Outcome outcome;
    VirtualDisplay display(QSize(1400, 1000));
    if (!display.start())
        return outcome;
    QProcess run;
    run.setProcessEnvironment(display.environment(env));
    run.setProcessChannelMode(QProcess::MergedChannels);
    // A group of its own: when time runs out, the program and its web engine go, then the display.
    run.setChildProcessModifier([] { ::setsid(); });
    run.start(QStringLiteral("sh"), {QStringLiteral("-c"), script});
    outcome.started = run.waitForStarted(10000);
    if (!outcome.started)
        return outcome;
    QDeadlineTimer deadline(420000);
    while (run.state() != QProcess::NotRunning && !deadline.hasExpired()) {
        run.waitForFinished(500);
        if (tick)
            tick();
        if (!outcome.signedIn && sessions() > sessionsBefore) {
            outcome.signedIn = true;
            QFile flag(env.value(QStringLiteral("GO")));
            flag.open(QIODevice::WriteOnly);
        }
    }
    outcome.output = run.readAll();
    if (run.state() != QProcess::NotRunning) {
        ::kill(-pid_t(run.processId()), SIGKILL);
        run.waitForFinished();
    }
    outcome.cleanExit = run.exitStatus() == QProcess::NormalExit && run.exitCode() == 0;
    return outcome;
}

// The same against the fixture's backend, for a user of its database.
inline Outcome run(const QProcessEnvironment &env, const QString &userId)
{
    return run(env, sessionsOf(userId), [&userId] { return sessionsOf(userId); });
}

} // namespace TypedSignIn
