#include "OlvarCore/AppGroup/SharedStore.h"
#include "tests/Support/AwaitTask.h"

#include "tests/ShellBackend/VirtualDisplay.h"
#include "tests/Support/RealProgramSetUp.h"

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTest>

// The real program under Xvfb, against the local backend, with a session seeded through the
// group's session store: it must reach the signed-in main window and paint it.
class TestRealBinary : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (const std::optional<QString> missing = RealProgramSetUp::missingTool({QStringLiteral("Xvfb")}))
            QSKIP(qPrintable(*missing));
    }

    void reachesTheMainWindow_data() { RealProgramSetUp::appearanceRows(); }
    void reachesTheMainWindow()
    {
        QFETCH(QString, appearance);
        // The seed goes where the program looks for it: no keychain runs here, so the session store
        // keeps it in the group's owner-only folder. The appearance is the one the user chose in the
        // program's settings.
        const ProgramSetUp setUp(QStringLiteral("shell"), appearance);
        QVERIFY(await(SharedStore::loadAuth()).has_value());

        const QString picture = setUp.pictures + QStringLiteral("/main-window-%1.png").arg(appearance);
        QFile::remove(picture);

        QProcessEnvironment env = setUp.env;
        env.insert(QStringLiteral("OLVAR_FIRST_WINDOW_PICTURE"), picture);
        env.insert(QStringLiteral("OLVAR_EXIT_AFTER_FIRST_WINDOW"), QStringLiteral("1"));

        VirtualDisplay display(QSize(1400, 1000));
        QVERIFY(display.start());

        QProcess app;
        app.setProcessEnvironment(display.environment(env));
        app.setProcessChannelMode(QProcess::MergedChannels);
        app.start(qEnvironmentVariable("OLVAR_PLANNER_PROGRAM"), QStringList());
        QVERIFY(app.waitForStarted(10000));
        const bool finished = app.waitForFinished(120000);
        const QByteArray output = app.readAll();
        if (!finished)
            app.kill();
        QVERIFY2(finished, output.constData());
        QVERIFY2(app.exitStatus() == QProcess::NormalExit && app.exitCode() == 0, output.constData());

        const QImage image(picture);
        QVERIFY2(!image.isNull(), qPrintable(picture));
        QVERIFY(image.width() >= 960 && image.height() >= 640);
    }
};

QTEST_GUILESS_MAIN(TestRealBinary)
#include "tst_realbinary.moc"
