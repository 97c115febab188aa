// The real program under Xvfb with a session bus and an accessibility bus of its own, driven only
// through that bus (pyatspi, as a screen reader sees it): it signs in, makes a board and a card,
// moves the card to another stage from the tile's menu, opens it and renames it; and no screen on
// the way has a control that takes the keyboard without a name. The server is asked afterwards
// whether the card really moved and was renamed.

#include "tests/LocalBackend/BackendFixture.h"
#include "tests/ShellBackend/ProgramEnvironment.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <unistd.h>

namespace {

const QString python = QStringLiteral("/usr/bin/python3");

// The card's stage once its title is the renamed one, or nothing.
QString stageOfRenamed(const QString &userId, const QString &title)
{
    const QList<QStringList> rows
        = BackendFixture::sql("SELECT status FROM public.planner_cards WHERE user_id = $1::uuid AND title = $2",
                              {userId.toUtf8(), title.toUtf8()});
    return rows.isEmpty() ? QString() : rows.first().value(0);
}

} // namespace

class TestRealBinaryAccessibility : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        for (const char *tool : {"xvfb-run", "dbus-run-session"})
            if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
                QSKIP(qPrintable(QStringLiteral("%1 is not installed").arg(QLatin1String(tool))));
        QProcess probe;
        probe.start(python, {QStringLiteral("-c"), QStringLiteral("import pyatspi")});
        if (!probe.waitForFinished(30000) || probe.exitCode() != 0)
            QSKIP("python3-pyatspi is not installed");
    }

    void screenReaderWalksThroughABoard()
    {
        QTemporaryDir home;
        const BackendFixture::Info backend = BackendFixture::info();
        const QString password = QStringLiteral("read aloud");
        const BackendFixture::User user = BackendFixture::signedInUser(QStringLiteral("a11y"), password);
        const QString newTitle = QStringLiteral("Renamed by a screen reader");
        const QString flags = home.filePath(QStringLiteral("flags"));
        QVERIFY(QDir().mkpath(flags));

        QProcessEnvironment env = signInEnvironment(home.path(), backend, user.email, password);
        env.insert(QStringLiteral("NEW_TITLE"), newTitle);
        env.insert(QStringLiteral("FLAGS"), flags);
        const QString script
            = qEnvironmentVariable("OLVAR_SOURCE_DIR") + QStringLiteral("/tests/ShellBackend/accessibility_walk.py");

        QProcess run;
        run.setProcessEnvironment(env);
        run.setProcessChannelMode(QProcess::MergedChannels);
        // A group of its own: when time runs out, the display, the buses and the program all go.
        run.setChildProcessModifier([] { ::setsid(); });
        run.start(QStringLiteral("xvfb-run"),
                  {QStringLiteral("-a"), QStringLiteral("--server-args=-screen 0 1400x1000x24"),
                   QStringLiteral("dbus-run-session"), QStringLiteral("--"), python, script});
        QVERIFY(run.waitForStarted(10000));
        QDeadlineTimer deadline(540000);
        bool saved = false;
        while (run.state() != QProcess::NotRunning && !deadline.hasExpired()) {
            run.waitForFinished(500);
            // The walk waits for the new title to reach the server before it ends the program.
            if (!saved && QFile::exists(flags + QStringLiteral("/renamed"))
                && !stageOfRenamed(user.id, newTitle).isEmpty()) {
                saved = true;
                QFile flag(flags + QStringLiteral("/saved"));
                QVERIFY(flag.open(QIODevice::WriteOnly));
            }
        }
        const QByteArray output = run.readAll();
        if (run.state() != QProcess::NotRunning) {
            ::kill(-pid_t(run.processId()), SIGKILL);
            run.waitForFinished();
        }
        // The walk's own account, whole: what it did and every control it found without a name.
        qInfo().noquote() << output;
        QVERIFY2(run.exitStatus() == QProcess::NormalExit && run.exitCode() == 0,
                 "the walk failed: see its account above");
        QCOMPARE(stageOfRenamed(user.id, newTitle), QStringLiteral("scripting"));
    }
};

QTEST_GUILESS_MAIN(TestRealBinaryAccessibility)
#include "tst_realbinaryaccessibility.moc"
