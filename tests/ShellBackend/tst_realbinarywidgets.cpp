// The application and the desktop widgets program, both real, under Xvfb with a seeded account:
// the application writes the widgets' snapshot and sign-in copy, the widgets show them (today's
// tasks, the board, quick add) in light and dark, and a click on a task's checkbox completes the
// task on the server without the application.

#include "OlvarCore/AppGroup/SharedStore.h"
#include "OlvarData/Todos/TodosStore.h"
#include "tests/Support/AwaitTask.h"

#include "tests/LocalBackend/BackendFixture.h"
#include "tests/ShellBackend/ProgramEnvironment.h"
#include "tests/ShellBackend/ScreenPhotograph.h"

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace BackendFixture;

namespace {
// Where each widget's window is put; the application's window stands to the right of them.
const QPoint tasksAt(20, 20);
const QPoint boardAt(20, 220);
const QPoint quickAddAt(20, 420);

QString seed(const User &user)
{
    const QByteArray me = user.id.toUtf8();
    const QByteArray today = TodosStore::currentDayKey().toUtf8();
    const QString first = sql("INSERT INTO public.planner_todos (user_id, title, planned_for_date, sort_order, priority) "
                              "VALUES ($1::uuid, 'Film the intro', $2::date, 0, 3) RETURNING id",
                              {me, today})
                              .value(0)
                              .value(0);
    sql("INSERT INTO public.planner_todos (user_id, title, planned_for_date, sort_order, priority, completed_at) "
        "VALUES ($1::uuid, 'Buy batteries', $2::date, 1, 0, now()), "
        "($1::uuid, 'Send the invoice', '2020-01-01', 0, 0, NULL)",
        {me, today});
    sql("INSERT INTO public.planner_boards (user_id, title) VALUES ($1::uuid, 'Main channel')", {me});
    return first;
}
} // namespace

class TestRealBinaryWidgets : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        for (const char *tool : {"Xvfb", "xwd", "xwdtopnm", "pnmtopng", "xdotool"})
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                QSKIP(qPrintable(QStringLiteral("%1 is not installed").arg(QLatin1String(tool))));
    }

    void widgetsShowTheDayAndTickATask_data()
    {
        QTest::addColumn<QString>("appearance");
        QTest::newRow("light") << "light";
        QTest::newRow("dark") << "dark";
    }
    void widgetsShowTheDayAndTickATask()
    {
        QFETCH(QString, appearance);
        QTemporaryDir home;
        const QString group = home.filePath(QStringLiteral("group"));
        const Info backend = info();
        const User user = signedInUser(QStringLiteral("widgets-real"));
        const QString firstTask = seed(user);
        qputenv("OLVAR_GROUP_DIR", group.toUtf8());
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        await(SharedStore::saveAuth(SharedAuth(backend.url, backend.key, QString::fromUtf8(user.accessToken),
                                               user.refreshToken, double(QDateTime::currentSecsSinceEpoch() + 3600),
                                               user.id)));
        QSettings app(home.filePath(QStringLiteral("config/Olvar/olvar-planner.conf")), QSettings::IniFormat);
        app.setValue(QStringLiteral("olvar.appearance"), appearance);
        app.sync();
        QSettings widgets(home.filePath(QStringLiteral("config/Olvar/olvar-planner-widgets.conf")),
                          QSettings::IniFormat);
        widgets.setValue(QStringLiteral("olvar.appearance"), appearance);
        for (const auto &[name, at] : {std::pair{"OlvarTodayTasks-medium", tasksAt},
                                      std::pair{"OlvarBoardGlance-medium", boardAt},
                                      std::pair{"OlvarQuickAdd-small", quickAddAt}}) {
            widgets.setValue(QStringLiteral("widgets/%1/shown").arg(QLatin1String(name)), true);
            widgets.setValue(QStringLiteral("widgets/%1/position").arg(QLatin1String(name)), at);
        }
        widgets.sync();
        QProcessEnvironment env = programEnvironment(home.path(), group, backend);

        const int number = 200 + int(QCoreApplication::applicationPid() % 400);
        const QString display = QStringLiteral(":%1").arg(number);
        QProcess xvfb;
        xvfb.start(QStringLiteral("Xvfb"), {display, QStringLiteral("-screen"), QStringLiteral("0"),
                                            QStringLiteral("1400x800x24"), QStringLiteral("-nolisten"),
                                            QStringLiteral("tcp")});
        QVERIFY(xvfb.waitForStarted(10000));
        QTest::qWait(1500);
        env.insert(QStringLiteral("DISPLAY"), display);

        // The application writes the snapshot and the sign-in copy once its lists have come in.
        QProcess planner;
        planner.setProcessEnvironment(env);
        planner.setProcessChannelMode(QProcess::MergedChannels);
        planner.start(qEnvironmentVariable("OLVAR_PLANNER_PROGRAM"),
                      {QStringLiteral("-qwindowgeometry"), QStringLiteral("900x780+420+0")});
        QVERIFY(planner.waitForStarted(10000));
        const QString snapshot = group + QStringLiteral("/widget-snapshot.json");
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(snapshot), 120000);

        QProcess shelf;
        shelf.setProcessEnvironment(env);
        shelf.setProcessChannelMode(QProcess::MergedChannels);
        shelf.start(qEnvironmentVariable("OLVAR_WIDGETS_PROGRAM"), {});
        QVERIFY(shelf.waitForStarted(10000));

        int still = 0;
        const QImage screen = settledPhotograph(display, still);
        const QString pictures = qEnvironmentVariable("OLVAR_PICTURES_DIR", QDir::tempPath());
        QDir().mkpath(pictures);
        const QImage shot = screen.copy(0, 0, 400, 600);
        shot.save(pictures + QStringLiteral("/widgets-real-%1.png").arg(appearance));
        QVERIFY2(still >= 3, "the widgets never settled");
        // The widget shows the day, not the signed-out tile: its first checkbox is ink on paper.
        const QColor paper = shot.pixelColor(tasksAt + QPoint(6, 100));
        QVERIFY2(appearance == QLatin1String("dark") ? paper.lightness() < 60 : paper.lightness() > 200,
                 qPrintable(paper.name()));

        // The first row's checkbox: inside the 14-point inset, below the caption and its 7 points.
        QProcess click;
        click.setProcessEnvironment(env);
        click.start(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(tasksAt.x() + 14 + 9),
                                                QString::number(tasksAt.y() + 14 + 13 + 7 + 9),
                                                QStringLiteral("click"), QStringLiteral("1")});
        QVERIFY(click.waitForFinished(10000));
        const auto completed = [&] {
            return !sql("SELECT 1 FROM public.planner_todos WHERE id = $1::uuid AND completed_at IS NOT NULL",
                        {firstTask.toUtf8()})
                        .isEmpty();
        };
        QTRY_VERIFY_WITH_TIMEOUT(completed(), 10000);

        for (QProcess *program : {&shelf, &planner}) {
            program->terminate();
            if (!program->waitForFinished(10000))
                program->kill();
        }
        xvfb.terminate();
        xvfb.waitForFinished(5000);
    }
};

QTEST_GUILESS_MAIN(TestRealBinaryWidgets)
#include "tst_realbinarywidgets.moc"
