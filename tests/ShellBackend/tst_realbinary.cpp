#include "OlvarCore/AppGroup/SharedStore.h"
#include "tests/Support/AwaitTask.h"

#include "tests/LocalBackend/BackendFixture.h"
#include "tests/ShellBackend/ProgramEnvironment.h"
#include "tests/ShellBackend/VirtualDisplay.h"

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

// The real program under Xvfb, against the local backend, with a session seeded through the
// group's session store: it must reach the signed-in main window and paint it.
class TestRealBinary : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
            QSKIP("Xvfb is not installed");
    }

    void reachesTheMainWindow_data()
    {
        QTest::addColumn<QString>("appearance");
        QTest::newRow("light") << "light";
        QTest::newRow("dark") << "dark";
    }
    void reachesTheMainWindow()
    {
        QFETCH(QString, appearance);
        QTemporaryDir home;
        const QString group = home.filePath(QStringLiteral("group"));
        const BackendFixture::Info backend = BackendFixture::info();
        const BackendFixture::User user = BackendFixture::signedInUser(QStringLiteral("shell"));

        // The seed goes where the program looks for it: no keychain runs here, so the session store
        // keeps it in the group's owner-only folder.
        qputenv("OLVAR_GROUP_DIR", group.toUtf8());
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        await(SharedStore::saveAuth(SharedAuth(backend.url, backend.key, QString::fromUtf8(user.accessToken),
                                               user.refreshToken, double(QDateTime::currentSecsSinceEpoch() + 3600),
                                               user.id)));
        QVERIFY(await(SharedStore::loadAuth()).has_value());

        const QString pictures = qEnvironmentVariable("OLVAR_PICTURES_DIR", QDir::tempPath());
        QDir().mkpath(pictures);
        const QString picture = pictures + QStringLiteral("/main-window-%1.png").arg(appearance);
        QFile::remove(picture);

        QProcessEnvironment env = programEnvironment(home.path(), group, backend);
        env.insert(QStringLiteral("OLVAR_FIRST_WINDOW_PICTURE"), picture);
        env.insert(QStringLiteral("OLVAR_EXIT_AFTER_FIRST_WINDOW"), QStringLiteral("1"));

        // The appearance the user chose in the program's settings.
        QSettings chosen(home.filePath(QStringLiteral("config/Olvar/olvar-planner.conf")), QSettings::IniFormat);
        chosen.setValue(QStringLiteral("olvar.appearance"), appearance);
        chosen.sync();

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

    // Libraries that only some runs need are opened when first needed: at every start they would be
    // loaded and set up before the first window for nothing.
    void startsWithoutWhatFewRunsNeed_data()
    {
        QTest::addColumn<QString>("library");
        QTest::newRow("voice playing and recording") << "libQt6Multimedia";
        QTest::newRow("the verification's web engine") << "libQt6WebEngine";
        QTest::newRow("HEIC pictures") << "libheif";
    }
    void startsWithoutWhatFewRunsNeed()
    {
        QFETCH(QString, library);
        // The dynamic loader lists what it would load at start and runs nothing.
        QProcess loader;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("LD_TRACE_LOADED_OBJECTS"), QStringLiteral("1"));
        loader.setProcessEnvironment(env);
        loader.start(qEnvironmentVariable("OLVAR_PLANNER_PROGRAM"), QStringList());
        QVERIFY(loader.waitForFinished(60000));
        const QString loaded = QString::fromLocal8Bit(loader.readAllStandardOutput());
        QVERIFY2(loaded.contains(QLatin1String("libQt6Widgets")), qPrintable(loaded));
        QVERIFY2(!loaded.contains(library), qPrintable(loaded));
    }
};

QTEST_GUILESS_MAIN(TestRealBinary)
#include "tst_realbinary.moc"
