// The application and the desktop widgets program, both real, under Xvfb on a session bus of the
// suite's own: the application announces each new snapshot with its reload signal on that bus, and
// the widgets program reloads on the signal alone. A snapshot changed in place, which the folder
// watch does not see, stays unseen until the application's reload signal goes out on the bus.
// (Ticking in the widget and Quick Add are tst_realbinarywidgets.)

#include "OlvarApp/Shell/WidgetReloadBroadcast.h"
#include "OlvarCore/AppGroup/WidgetReloadSignal.h"
#include "OlvarData/Todos/TodosStore.h"

#include "tests/LocalBackend/BackendFixture.h"
#include "tests/ShellBackend/ProgramOnScreen.h"
#include "tests/Support/PrivateSessionBus.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace BackendFixture;

namespace {
const QRect tasksWidget(20, 20, 364, 170);

// The widget's part of the display once the display has held still.
QImage widgetPart(const ProgramOnScreen &screen)
{
    int still = 0;
    return screen.settled(still).copy(tasksWidget);
}

// Rewrites the file's bytes where they are, without replacing it: the folder itself does not
// change, so a folder watch sees nothing.
bool rewriteInPlace(const QString &path, const QByteArray &from, const QByteArray &to)
{
    QFile file(path);
    if (from.size() != to.size() || !file.open(QIODevice::ReadWrite))
        return false;
    QByteArray contents = file.readAll();
    if (!contents.contains(from))
        return false;
    contents.replace(from, to);
    return file.seek(0) && file.write(contents) == contents.size();
}
} // namespace

class TestRealBinaryWidgetsBus : public QObject
{
    Q_OBJECT

public slots:
    // Every reload signal on the bus, by the unique name that sent it.
    void heard(const QDBusMessage &message) { m_senders.append(message.service()); }

private slots:
    void initTestCase()
    {
        for (const char *tool : {"Xvfb", "xwd", "xwdtopnm", "pnmtopng", "dbus-daemon"})
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                QSKIP(qPrintable(QStringLiteral("%1 is not installed").arg(QLatin1String(tool))));
    }

    void theApplicationsSignalReloadsTheWidgets()
    {
        PrivateSessionBus bus;
        QVERIFY(bus.isRunning());
        QDBusConnection listener = bus.connect();
        QVERIFY(listener.isConnected());
        QVERIFY(listener.connect(QString(), QLatin1String(WidgetReloadSignal::path),
                                 QLatin1String(WidgetReloadSignal::interface),
                                 QLatin1String(WidgetReloadSignal::member), this, SLOT(heard(QDBusMessage))));

        QTemporaryDir home;
        const User user = signedInUser(QStringLiteral("widgets-bus"));
        const QByteArray me = user.id.toUtf8();
        const QByteArray today = TodosStore::currentDayKey().toUtf8();
        sql("INSERT INTO public.planner_todos (user_id, title, planned_for_date, sort_order, priority) "
            "VALUES ($1::uuid, 'Film the intro', $2::date, 0, 0)",
            {me, today});
        QProcessEnvironment env = ProgramOnScreen::signedIn(home, user, {});
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
        QSettings widgets(home.filePath(QStringLiteral("config/Olvar/olvar-planner-widgets.conf")),
                          QSettings::IniFormat);
        widgets.setValue(QStringLiteral("widgets/OlvarTodayTasks-medium/shown"), true);
        widgets.setValue(QStringLiteral("widgets/OlvarTodayTasks-medium/position"), tasksWidget.topLeft());
        widgets.sync();

        // The application writes the snapshot once its lists have come in, and says so on the bus.
        ProgramOnScreen planner;
        QVERIFY(planner.start(env, QSize(1400, 800),
                              {QStringLiteral("-qwindowgeometry"), QStringLiteral("900x780+420+0"),
                               QStringLiteral("olvarplanner://tasks")}));
        env.insert(QStringLiteral("DISPLAY"), planner.display());
        const QString snapshot = home.filePath(QStringLiteral("group/widget-snapshot.json"));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(snapshot) && !m_senders.isEmpty(), 120000);
        const QString application = m_senders.constFirst();
        QVERIFY(!application.isEmpty());
        QVERIFY(application != listener.baseService());

        QProcess shelf;
        shelf.setProcessEnvironment(env);
        shelf.setProcessChannelMode(QProcess::MergedChannels);
        shelf.start(qEnvironmentVariable("OLVAR_WIDGETS_PROGRAM"), {});
        QVERIFY(shelf.waitForStarted(10000));
        const QString pictures = qEnvironmentVariable("OLVAR_PICTURES_DIR", QDir::tempPath());
        QDir().mkpath(pictures);

        // The application's lists settle: no new snapshot for a while.
        qsizetype heardSoFar = -1;
        while (heardSoFar != m_senders.size()) {
            heardSoFar = m_senders.size();
            QTest::qWait(5000);
        }
        const QImage shown = widgetPart(planner);
        shown.save(pictures + QStringLiteral("/widgets-bus-shown.png"));

        // Changed in place: the folder watch sees nothing, and nothing else reloads the widget.
        QVERIFY(rewriteInPlace(snapshot, "Film the intro", "Film the outro"));
        QTest::qWait(3000);
        QCOMPARE(widgetPart(planner), shown);

        // The application's own reload signal, on the bus the widgets listen to.
        QVERIFY(broadcastWidgetReload(bus.connect()));
        QImage reloaded;
        QDeadlineTimer waiting(30000);
        do {
            reloaded = widgetPart(planner);
        } while (reloaded == shown && !waiting.hasExpired());
        reloaded.save(pictures + QStringLiteral("/widgets-bus-reloaded.png"));
        QVERIFY2(reloaded != shown, "the widget did not reload on the application's signal");

        shelf.terminate();
        if (!shelf.waitForFinished(10000))
            shelf.kill();
        planner.stop();
    }

private:
    QStringList m_senders;
};

QTEST_GUILESS_MAIN(TestRealBinaryWidgetsBus)
#include "tst_realbinarywidgetsbus.moc"
