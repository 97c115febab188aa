#include "tests/LocalBackend/BackendFixture.h"
#include "tests/ShellBackend/ProgramEnvironment.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <csignal>
#include <unistd.h>

// The real program under Xvfb, signed out, against the local backend: a sign-in is typed into its
// window as a user would, the human verification runs in the real web engine, the main window
// follows, and the program quits cleanly. It is done several times in a row (ten in the optimised
// build), each time from a fresh start, because a sign-in that corrupts the heap does not crash
// every time. Pictures of both screens of the first run go into the build folder.
class TestRealBinarySignIn : public QObject
{
    Q_OBJECT

    static int sessionsOf(const QString &userId)
    {
        return BackendFixture::sql("SELECT count(*) FROM auth.sessions WHERE user_id = $1::uuid", {userId.toUtf8()})
            .first()
            .first()
            .toInt();
    }

private slots:
    void initTestCase()
    {
        for (const char *tool : {"xvfb-run", "xdotool", "xwd", "xwdtopnm", "pnmtopng"}) {
            if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
                QSKIP(qPrintable(QStringLiteral("%1 is not installed").arg(QLatin1String(tool))));
        }
    }

    void signInTypedIntoTheWindow_data()
    {
        QTest::addColumn<bool>("pictures");
        const int runs = qEnvironmentVariableIntValue("OLVAR_SIGNIN_RUNS");
        for (int run = 1; run <= std::max(runs, 1); ++run)
            QTest::addRow("run %d", run) << (run == 1);
    }
    void signInTypedIntoTheWindow()
    {
        QFETCH(bool, pictures);
        QTemporaryDir home;
        const BackendFixture::Info backend = BackendFixture::info();
        const QString password = QStringLiteral("typed at the keyboard");
        const BackendFixture::User user = BackendFixture::signedInUser(QStringLiteral("typed"), password);
        const int sessionsBefore = sessionsOf(user.id);

        const QString folder = pictures ? qEnvironmentVariable("OLVAR_PICTURES_DIR", QDir::tempPath()) : home.path();
        QDir().mkpath(folder);
        const QString signInPicture = folder + QStringLiteral("/real-signin-screen.png");
        const QString mainPicture = folder + QStringLiteral("/real-signin-main-window.png");
        QFile::remove(signInPicture);
        QFile::remove(mainPicture);
        const QString go = home.filePath(QStringLiteral("signed-in"));

        QProcessEnvironment env = signInEnvironment(home.path(), backend, user.email, password);
        env.insert(QStringLiteral("SIGNIN_PNG"), signInPicture);
        env.insert(QStringLiteral("MAIN_PNG"), mainPicture);
        env.insert(QStringLiteral("FAILED_PNG"), folder + QStringLiteral("/real-signin-failed.png"));
        env.insert(QStringLiteral("GO"), go);
        env.insert(QStringLiteral("APP_LOG"), home.filePath(QStringLiteral("app.log")));

        // Inside the virtual display: start the program, wait for its window, type, and take the
        // pictures when told that the sign-in went through.
        const QString script = QStringLiteral(R"SH(
"$PROGRAM" >"$APP_LOG" 2>&1 &
app=$!
window=""
for i in $(seq 1 240); do
  window=$(xdotool search --onlyvisible --name "^Olvar Planner$" 2>/dev/null | head -n 1)
  [ -n "$window" ] && break
  sleep 0.25
done
[ -n "$window" ] || { echo "no window"; cat "$APP_LOG"; kill $app; exit 3; }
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

        QProcess run;
        run.setProcessEnvironment(env);
        run.setProcessChannelMode(QProcess::MergedChannels);
        // A group of its own: when time runs out, the display, the program and its web engine all go.
        run.setChildProcessModifier([] { ::setsid(); });
        run.start(QStringLiteral("xvfb-run"),
                  {QStringLiteral("-a"), QStringLiteral("--server-args=-screen 0 1400x1000x24"), QStringLiteral("sh"),
                   QStringLiteral("-c"), script});
        QVERIFY(run.waitForStarted(10000));
        bool signedIn = false;
        QDeadlineTimer deadline(420000);
        while (run.state() != QProcess::NotRunning && !deadline.hasExpired()) {
            run.waitForFinished(500);
            if (!signedIn && sessionsOf(user.id) > sessionsBefore) {
                signedIn = true;
                QFile flag(go);
                QVERIFY(flag.open(QIODevice::WriteOnly));
            }
        }
        const QByteArray output = run.readAll();
        if (run.state() != QProcess::NotRunning) {
            ::kill(-pid_t(run.processId()), SIGKILL);
            run.waitForFinished();
        }
        QVERIFY2(signedIn, output.constData());
        QVERIFY2(run.exitStatus() == QProcess::NormalExit && run.exitCode() == 0, output.constData());

        const QImage signInScreen(signInPicture);
        const QImage mainWindow(mainPicture);
        QVERIFY2(!signInScreen.isNull(), qPrintable(signInPicture));
        QVERIFY2(!mainWindow.isNull(), qPrintable(mainPicture));
        QVERIFY(signInScreen != mainWindow);
    }
};

QTEST_GUILESS_MAIN(TestRealBinarySignIn)
#include "tst_realbinarysignin.moc"
