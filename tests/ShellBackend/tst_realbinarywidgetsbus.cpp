// The application and the desktop widgets program, both real, under Xvfb on a session bus of the
// suite's own: the application announces each new snapshot with its reload signal on that bus, and
// the widgets program reloads on the signal alone. A snapshot changed in place, which the folder
// watch does not see, stays unseen until the application's reload signal goes out on the bus. A
// task added on the server reaches the application's task list through realtime; the application
// rewrites the snapshot after a full refresh or when its Today window opens, not on each change,
// so the widget shows the task once the Today window has been opened.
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
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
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

bool fileHolds(const QString &path, const QByteArray &text)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.readAll().contains(text);
}

// The application's day list of the user's tasks on disk, which its tasks store rewrites after
// every reload: where it is under the program's home is the application's own business.
bool dayListHolds(const QTemporaryDir &home, const User &user, const QByteArray &text)
{
    QDirIterator files(home.path(), {QStringLiteral("olvar_todos_%1.json").arg(user.id)}, QDir::Files | QDir::Hidden,
                       QDirIterator::Subdirectories);
    while (files.hasNext())
        if (fileHolds(files.next(), text))
            return true;
    return false;
}

// A task for today added through the backend's REST interface by the signed-in user, as another
// of the user's devices would.
int addTaskOnTheServer(const User &user, const QString &title, const QString &day)
{
    const QJsonObject row{{QStringLiteral("user_id"), user.id},
                          {QStringLiteral("title"), title},
                          {QStringLiteral("planned_for_date"), day},
                          {QStringLiteral("sort_order"), 1},
                          {QStringLiteral("priority"), 0}};
    return request("POST", info().url + QStringLiteral("/rest/v1/planner_todos"),
                   QJsonDocument(row).toJson(QJsonDocument::Compact), keyHeaders(user.accessToken))
        .status;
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
        for (const char *tool : {"Xvfb", "xwd", "xwdtopnm", "pnmtopng", "dbus-daemon", "xdotool"})
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                QSKIP(qPrintable(QStringLiteral("%1 is not installed").arg(QLatin1String(tool))));
    }

    void theApplicationsSignalReloadsTheWidgets_data()
    {
        QTest::addColumn<QString>("appearance");
        QTest::newRow("light") << "light";
        QTest::newRow("dark") << "dark";
    }
    void theApplicationsSignalReloadsTheWidgets()
    {
        QFETCH(QString, appearance);
        m_senders.clear();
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
        QProcessEnvironment env
            = ProgramOnScreen::signedIn(home, user, {{QStringLiteral("olvar.appearance"), appearance}});
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
        QSettings widgets(home.filePath(QStringLiteral("config/Olvar/olvar-planner-widgets.conf")),
                          QSettings::IniFormat);
        widgets.setValue(QStringLiteral("olvar.appearance"), appearance);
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
        QTRY_VERIFY2_WITH_TIMEOUT(QFile::exists(snapshot) && !m_senders.isEmpty(),
                                  qPrintable(QStringLiteral("snapshot %1, %2 signals heard, the program %3 and wrote:\n%4")
                                                 .arg(QFile::exists(snapshot) ? "written" : "missing")
                                                 .arg(m_senders.size())
                                                 .arg(planner.isRunning() ? "runs" : "ended")
                                                 .arg(QString::fromUtf8(planner.output().right(6000)))),
                                  300000);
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
        shown.save(pictures + QStringLiteral("/widgets-bus-shown-%1.png").arg(appearance));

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
        reloaded.save(pictures + QStringLiteral("/widgets-bus-reloaded-%1.png").arg(appearance));
        QVERIFY2(reloaded != shown, "the widget did not reload on the application's signal");

        // The keyboard goes to the application from here on. Becoming active may refresh its lists;
        // that is done before the task is added, which then reaches the widget by the Today window.
        const QString window = planner.xdotool({QStringLiteral("search"), QStringLiteral("--name"),
                                                QStringLiteral("^Olvar Planner$")})
                                   .section(u'\n', 0, 0);
        QVERIFY2(!window.isEmpty(), "the application's main window was not found on the display");
        planner.xdotool({QStringLiteral("mousemove"), QStringLiteral("1200"), QStringLiteral("400")});
        planner.xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window});
        int still = 0;
        planner.settled(still);

        // A task added on the server by the same user elsewhere: the application's tasks store
        // hears it through realtime and reloads, though no screen of the application asks for it.
        const qsizetype heardBefore = m_senders.size();
        // (Today as it is now: a run that crosses midnight plans it for the day the application shows.)
        QCOMPARE(addTaskOnTheServer(user, QStringLiteral("Send the invoice"), TodosStore::currentDayKey()), 201);
        QTRY_VERIFY_WITH_TIMEOUT(dayListHolds(home, user, "Send the invoice"), 120000);
        planner.settled(still).save(pictures + QStringLiteral("/widgets-bus-application-%1.png").arg(appearance));

        // The Today window (Go, then its last entry, "Today\u2026"), the desktop's counterpart of
        // the menu-bar window: opening it reloads the lists and rewrites the snapshot, and the
        // application says so on the bus from its own connection. It opens where the pointer is,
        // away from the widget.
        planner.xdotool({QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("300"), QStringLiteral("alt+g"),
                         QStringLiteral("Up"), QStringLiteral("Return")});
        QTRY_VERIFY_WITH_TIMEOUT(fileHolds(snapshot, "Send the invoice"), 120000);
        QTRY_VERIFY_WITH_TIMEOUT(m_senders.mid(heardBefore).contains(application), 60000);
        QImage followed;
        waiting.setRemainingTime(30000);
        do {
            followed = widgetPart(planner);
        } while (followed == reloaded && !waiting.hasExpired());
        followed.save(pictures + QStringLiteral("/widgets-bus-followed-%1.png").arg(appearance));
        QVERIFY2(followed != reloaded, "the widget did not follow the application's new snapshot");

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
