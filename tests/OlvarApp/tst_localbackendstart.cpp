/*
 * Exercises how the application decides to start a local backend, how it runs the start script and
 * how the outcome is reported, without touching a real backend. A plan is worked out from an
 * environment reader, a settings object and the program's folder; the tests then point its state
 * folder at a temporary one, put a pid file there if needed, and call start(). The answer comes
 * later through the finished signal as a success flag and a reason, so the spies are attached
 * before start() and the tests wait on them. Window placement and the waiting view are checked
 * separately, through saved settings and the shared theme, which are put back afterwards.
 */
#include "tests/OlvarApp/AccountFakes.h"

#include "OlvarApp/Shell/LocalBackendStart.h"
#include "OlvarApp/Shell/LocalBackendWaitView.h"
#include "OlvarApp/Shell/MainWindowPlacement.h"
#include "OlvarData/Backend/SupabaseConfig.h"

#include "OlvarUI/Theme/Theme.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A build folder with a start script of the test's own beside a program folder; the script notes
// each run in `ran` and then does what it is told.
struct FakeBuild
{
    // Owns everything written below it, the script and the run mark included, and removes it when
    // the struct goes. Tests also use it as the plan's state folder, so the pid file lands here
    // too.
    QTemporaryDir dir;

    QString programFolder() const { return dir.filePath(QStringLiteral("OlvarApp")); }
    QString ranMark() const { return dir.filePath(QStringLiteral("ran")); }

    // Lays out the folders the plan expects: the script's folder is a sibling of the program
    // folder, both directly under the build folder. Call it before start(), or there is no script
    // to find.
    void script(const QByteArray &body) const
    {
        QDir().mkpath(programFolder());
        QDir().mkpath(dir.filePath(QStringLiteral("LocalBackend")));
        QFile file(dir.filePath(QStringLiteral("LocalBackend/local-backend.sh")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The first command appends the script's arguments as one line, before the body can exit.
        // Appending matters: a second run would add a second line and so fail a comparison with
        // the whole file. The mark's path is single-quoted so that spaces in it do no harm.
        file.write("#!/bin/bash\necho \"$@\" >>'" + ranMark().toUtf8() + "'\n" + body);
    }
};

// Builds a plan from just the given values: the lambda stands in for the process environment, and
// the settings live in a file of their own, so what the developer has configured doesn't decide
// the result. The result is empty when the application should start nothing.
std::optional<LocalBackendStart::Plan> planWith(const std::optional<QString> &environmentURL,
                                                const QString &settingsURL, const QString &programFolder)
{
    QSettings settings(QDir::temp().filePath(QStringLiteral("olvar-local-start-test.conf")), QSettings::IniFormat);
    // The file outlives each call, so an address stored for one data row would otherwise still be
    // there for the next.
    settings.clear();
    if (!settingsURL.isEmpty())
        settings.setValue(QStringLiteral("olvar.backendURL"), settingsURL);
    return LocalBackendStart::plan(
        [environmentURL](const char *name) -> std::optional<QString> {
            if (QByteArrayView(name) == "OLVAR_BACKEND_URL")
                return environmentURL;
            return std::nullopt;
        },
        settings, programFolder);
}

// A process whose command line names the server, as the script's pid file would.
struct FakeServer
{
    QProcess process;

    FakeServer()
    {
        // exec -a replaces bash with sleep under the server's name and keeps the process id, so
        // processId() goes on naming the right process. The sleep ends by itself after a minute if
        // the test dies before killing it.
        process.start(QStringLiteral("/bin/bash"),
                      {QStringLiteral("-c"), QStringLiteral("exec -a olvar-local-backend sleep 60")});
        process.waitForStarted();
        // Started means bash runs; its command line reads empty while it turns into the sleep, and
        // a loaded machine can hold it there long enough for the start to look.
        const QString commandLine = QStringLiteral("/proc/%1/cmdline").arg(process.processId());
        QVERIFY(QTest::qWaitFor([&] {
            QFile file(commandLine);
            // The kernel lists the arguments from argv[0] on, separated by zero bytes, so a prefix
            // check is enough. The file is opened anew on each try to read the current command
            // line.
            return file.open(QIODevice::ReadOnly) && file.readAll().startsWith("olvar-local-backend");
        }));
    }
    ~FakeServer()
    {
        // Waiting after the kill lets the process be reaped before the QProcess is destroyed.
        process.kill();
        process.waitForFinished();
    }
};

void writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

void writePid(const QString &stateFolder, qint64 pid)
{
    writeFile(stateFolder + QStringLiteral("/server.pid"), QByteArray::number(pid) + '\n');
}

} // namespace

// The application's start of the local backend it runs against, and what its window shows
// meanwhile: a hosted address is left alone, a running backend is used as it is, and a start that
// fails says why and how to start it by hand.
class TestLocalBackendStart : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void onlyTheLocalBackendIsStarted_data()
    {
        QTest::addColumn<std::optional<QString>>("environment");
        QTest::addColumn<QString>("settings");
        QTest::addColumn<bool>("started");
        QTest::newRow("nothing configured") << std::optional<QString>() << QString() << true;
        // A blank value counts as no address at all, so the local backend is still started.
        QTest::newRow("empty in the environment") << std::optional<QString>(QStringLiteral(" ")) << QString() << true;
        QTest::newRow("hosted in the environment")
            << std::optional<QString>(QStringLiteral("https://db.example.com")) << QString() << false;
        // Even a loopback address is left alone once someone has set it: the plan depends on no
        // address being configured, not on where the address points.
        QTest::newRow("loopback in the environment")
            << std::optional<QString>(QStringLiteral("http://127.0.0.1:6000")) << QString() << false;
        QTest::newRow("hosted in the settings")
            << std::optional<QString>() << QStringLiteral("https://db.example.com") << false;
    }
    void onlyTheLocalBackendIsStarted()
    {
        QFETCH(std::optional<QString>, environment);
        QFETCH(QString, settings);
        QFETCH(bool, started);
        const std::optional<LocalBackendStart::Plan> plan
            = planWith(environment, settings, QStringLiteral("/opt/olvar/build/OlvarApp"));
        QCOMPARE(plan.has_value(), started);
        if (!plan)
            return;
        // The build folder is the parent of the program folder: /opt/olvar/build/OlvarApp gives
        // /opt/olvar/build, and the script's path follows from that.
        QCOMPARE(plan->buildFolder, QStringLiteral("/opt/olvar/build"));
        QCOMPARE(plan->script, QStringLiteral("/opt/olvar/build/LocalBackend/local-backend.sh"));
        // The start and the backend configuration must agree on this folder, since the
        // configuration looks for info.json there by default.
        QCOMPARE(plan->stateFolder + QStringLiteral("/info.json"), SupabaseConfig::defaultLocalBackendInfoPath());
    }

    void aRunningBackendIsUsedAsItIs()
    {
        FakeBuild build;
        // This script would succeed if it ran, so a successful finish alone proves nothing; the
        // missing startingScript signal and run mark show that the running server was used.
        build.script("exit 0\n");
        FakeServer running;
        std::optional<LocalBackendStart::Plan> plan = planWith({}, {}, build.programFolder());
        // Keeps the test away from the user's own backend state. It has to be set before
        // LocalBackendStart is given the plan.
        plan->stateFolder = build.dir.path();
        writePid(plan->stateFolder, running.process.processId());
        LocalBackendStart start(*plan);
        QSignalSpy finished(&start, &LocalBackendStart::finished);
        QSignalSpy starting(&start, &LocalBackendStart::startingScript);
        start.start();
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 20000);
        QCOMPARE(finished.first().value(0).toBool(), true);
        QCOMPARE(starting.size(), 0);
        QVERIFY(!QFile::exists(build.ranMark()));
    }

    void aStoppedBackendIsStartedWithTheScriptBesideTheProgram_data()
    {
        QTest::addColumn<QString>("pidFile");
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<bool>("ready");
        QTest::addColumn<QString>("reason");
        const QByteArray started("echo 'local-backend: running at http://127.0.0.1:54321'\n");
        // The number is far above the highest process id Linux hands out, so no live process can
        // match it.
        QTest::newRow("never started") << QString() << started << true << QString();
        // After a reboot the pid file names a process that is gone, or another program's.
        QTest::newRow("stale pid file") << QStringLiteral("4194304000") << started << true << QString();
        // A placeholder the test replaces with its own process id: the process is alive, but its
        // command line doesn't name the server, so being alive is not enough.
        QTest::newRow("pid of another program") << QStringLiteral("this process") << started << true << QString();
        QTest::newRow("a pid file of nothing") << QStringLiteral("garbage") << started << true << QString();
        // The script's error line becomes the reason shown to the user: the "local-backend: "
        // prefix goes, the first letter is capitalised and a full stop is added.
        QTest::newRow("port taken")
            << QString()
            << QByteArray("echo 'local-backend: port 54321 is taken by another program; set OLVAR_LOCAL_BACKEND_PORT "
                          "to a free port' >&2\nexit 1\n")
            << false
            << QStringLiteral("Port 54321 is taken by another program; set OLVAR_LOCAL_BACKEND_PORT to a free port.");
        // With nothing printed, the exit code is all there is to report.
        QTest::newRow("no word of its own")
            << QString() << QByteArray("exit 3\n") << false << QStringLiteral("Its start script ended with code 3.");
    }
    void aStoppedBackendIsStartedWithTheScriptBesideTheProgram()
    {
        QFETCH(QString, pidFile);
        QFETCH(QByteArray, script);
        QFETCH(bool, ready);
        QFETCH(QString, reason);
        FakeBuild build;
        build.script(script);
        std::optional<LocalBackendStart::Plan> plan = planWith({}, {}, build.programFolder());
        plan->stateFolder = build.dir.path();
        if (pidFile == QLatin1String("this process"))
            writePid(plan->stateFolder, QCoreApplication::applicationPid());
        else if (!pidFile.isEmpty())
            writeFile(plan->stateFolder + QStringLiteral("/server.pid"), pidFile.toUtf8());
        LocalBackendStart start(*plan);
        QSignalSpy finished(&start, &LocalBackendStart::finished);
        QSignalSpy starting(&start, &LocalBackendStart::startingScript);
        start.start();
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 30000);
        QCOMPARE(starting.size(), 1);
        QCOMPARE(finished.first().value(0).toBool(), ready);
        QCOMPARE(finished.first().value(1).toString(), reason);
        QFile ran(build.ranMark());
        QVERIFY(ran.open(QIODevice::ReadOnly));
        // The whole mark is compared, so the script must have run exactly once, with "start" and
        // the folder as its arguments.
        QCOMPARE(ran.readAll().trimmed(), QByteArray("start ") + QDir::cleanPath(build.dir.path()).toUtf8());
    }

    void aMissingScriptIsSaid()
    {
        QTemporaryDir elsewhere;
        // The bin folder is never created and nothing is put beside it, so the start has to report
        // the failure through finished instead of leaving the window waiting.
        std::optional<LocalBackendStart::Plan> plan = planWith({}, {}, elsewhere.filePath(QStringLiteral("bin")));
        plan->stateFolder = elsewhere.path();
        LocalBackendStart start(*plan);
        QSignalSpy finished(&start, &LocalBackendStart::finished);
        start.start();
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 20000);
        QCOMPARE(finished.first().value(0).toBool(), false);
        QVERIFY(finished.first().value(1).toString().startsWith(QStringLiteral("There is no local backend beside")));
        QVERIFY(LocalBackendStart::howToStart(*plan).contains(QStringLiteral("scripts/local-backend.sh start ")
                                                              + plan->buildFolder));
    }

    void theMailHintIsForThisUsersLocalBackendOnly()
    {
        QTemporaryDir dir;
        const QString info = dir.filePath(QStringLiteral("info.json"));
        QFile file(info);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(QJsonObject{{QStringLiteral("url"), QStringLiteral("http://127.0.0.1:54321")},
                                             {QStringLiteral("mailDir"), QDir::homePath() + QStringLiteral("/m/mail")}})
                       .toJson());
        // Closing writes out the buffered text before mailHint() opens the same path.
        file.close();
        const QString hint = LocalBackendStart::mailHint(QUrl(QStringLiteral("http://127.0.0.1:54321")), info);
        QVERIFY2(hint.contains(QStringLiteral("scripts/local-backend.sh mail")), qPrintable(hint));
        // The home folder is shortened to a tilde, so a mail folder of home plus /m/mail reads
        // ~/m/mail.
        QVERIFY2(hint.contains(QStringLiteral("~/m/mail")), qPrintable(hint));
        // No hint in two cases: the address differs from the one in the info file, or there is no
        // info file to compare with.
        QVERIFY(LocalBackendStart::mailHint(QUrl(QStringLiteral("https://db.example.com")), info).isEmpty());
        QVERIFY(LocalBackendStart::mailHint(QUrl(QStringLiteral("http://127.0.0.1:54321")),
                                            dir.filePath(QStringLiteral("none.json")))
                    .isEmpty());
    }

    void theFirstWindowTakesTheScreensFreeArea_data()
    {
        QTest::addColumn<QRect>("available");
        QTest::newRow("full HD") << QRect(0, 0, 1920, 1080);
        QTest::newRow("with a panel on top") << QRect(0, 32, 2560, 1408);
        QTest::newRow("smaller than designed") << QRect(0, 0, 1024, 600);
    }
    void theFirstWindowTakesTheScreensFreeArea()
    {
        QFETCH(QRect, available);
        // The free area is taken unchanged, its offset below a panel included, and a 1024 by 600
        // screen is not enlarged to the designed size.
        QCOMPARE(MainWindowPlacement::firstFrame(available), available);
    }

    void theWindowOpensWhereItWasLeft()
    {
        QSettings().clear();
        QWidget first;
        MainWindowPlacement::restore(&first, QSize(1180, 780));
        // With nothing remembered, the size passed to restore() gives way to the screen's free
        // area.
        QCOMPARE(first.geometry(), QGuiApplication::primaryScreen()->availableGeometry());
        first.setGeometry(40, 50, 1000, 700);
        MainWindowPlacement::remember(&first);
        // A second widget shows that the frame comes back from what remember() stored, not from
        // the first window's own state.
        QWidget again;
        MainWindowPlacement::restore(&again, QSize(1180, 780));
        QCOMPARE(again.size(), QSize(1000, 700));
        QSettings().clear();
    }

    void theWaitSaysWhatHappens_data() { appearanceRows(); }
    void theWaitSaysWhatHappens()
    {
        QFETCH(QString, appearance);
        // The theme is shared by the whole process, so the light mode is set again at the end of
        // the test.
        Theme::instance().setMode(appearance == QLatin1String("dark") ? Theme::Mode::Dark : Theme::Mode::Light);
        LocalBackendWaitView view;
        view.resize(1180, 780);
        view.show();
        QCOMPARE(view.message(), QStringLiteral("Starting the local backend…"));
        QTest::qWait(50);
        savePicture(&view, QStringLiteral("local-backend-starting-") + appearance);
        QSignalSpy retry(&view, &LocalBackendWaitView::retryRequested);
        QSignalSpy without(&view, &LocalBackendWaitView::continueRequested);
        view.showFailure(QStringLiteral("Port 54321 is taken by another program; set OLVAR_LOCAL_BACKEND_PORT to a "
                                        "free port."),
                         QStringLiteral("Start it from the source folder with “scripts/local-backend.sh start "
                                        "/home/me/olvar/build/release” (or “scripts/run.sh”), then open Olvar "
                                        "Planner again."));
        QCOMPARE(view.message(), QStringLiteral("Couldn't start the local backend."));
        QVERIFY(view.detail().contains(QStringLiteral("OLVAR_LOCAL_BACKEND_PORT")));
        // Gives the layout time to settle on the new texts; the label heights checked next would
        // otherwise be those from before.
        QTest::qWait(50);
        // Every word of both lines in view, the way to start it by hand included.
        for (const QLabel *line : view.findChildren<QLabel *>()) {
            // heightForWidth() is the height the wrapped text needs at the label's present width;
            // a label any lower would cut off its last lines.
            if (line->wordWrap())
                QVERIFY2(line->height() >= line->heightForWidth(line->width()), qPrintable(line->text()));
        }
        savePicture(&view, QStringLiteral("local-backend-failed-") + appearance);
        const QList<QAbstractButton *> buttons = view.findChildren<QAbstractButton *>();
        QCOMPARE(buttons.size(), 2);
        for (QAbstractButton *button : buttons) {
            QVERIFY(button->isVisible());
            button->click();
        }
        // Both buttons were clicked without regard to their order, so one of each signal means
        // that neither button is dead and neither request is sent twice.
        QCOMPARE(retry.size(), 1);
        QCOMPARE(without.size(), 1);
        Theme::instance().setMode(Theme::Mode::Light);
    }
};

QTEST_MAIN(TestLocalBackendStart)
#include "tst_localbackendstart.moc"
