// The desktop's light/dark preference, read from a settings portal that runs as a program of its
// own on a private session bus: the first answer, and a change the desktop announces later. The
// portal is another process on purpose: a portal served from this test would register the bus
// types the reader needs, and hide a reader that never registers them itself.

#include "OlvarUI/Theme/AppearancePortal.h"
#include "tests/Support/PrivateSessionBus.h"

#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

#include <csignal>

Q_DECLARE_METATYPE(std::optional<Appearance>)

class TestAppearancePortal : public QObject
{
    Q_OBJECT

private slots:
    void followsTheDesktopFromTheFirstReadOn()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty())
            QSKIP("dbus-daemon is not installed");
        PrivateSessionBus bus;
        QVERIFY(bus.isRunning());
        // The reader takes the session bus: this one, from before its first use in this process.
        qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address().toUtf8());

        QProcess portal;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
        portal.setProcessEnvironment(env);
        portal.start(QStringLiteral("/usr/bin/python3"),
                     {qEnvironmentVariable("OLVAR_SOURCE_DIR") + QStringLiteral("/tests/Support/settings_portal.py")});
        if (!portal.waitForStarted(10000) || !portal.waitForReadyRead(30000))
            QSKIP("the portal stand-in needs python3 with its GObject bindings");
        QCOMPARE(portal.readLine().trimmed(), QByteArray("portal: ready"));

        AppearancePortal reader;
        QSignalSpy told(&reader, &AppearancePortal::preferenceChanged);
        reader.start();
        QTRY_COMPARE_WITH_TIMEOUT(told.count(), 1, 10000);
        QCOMPARE(told.at(0).at(0).value<std::optional<Appearance>>(), std::optional(Appearance::Dark));

        ::kill(pid_t(portal.processId()), SIGUSR1);
        QTRY_COMPARE_WITH_TIMEOUT(told.count(), 2, 10000);
        QCOMPARE(told.at(1).at(0).value<std::optional<Appearance>>(), std::optional(Appearance::Light));

        portal.terminate();
        portal.waitForFinished(5000);
    }
};

QTEST_GUILESS_MAIN(TestAppearancePortal)
#include "tst_appearanceportal.moc"
