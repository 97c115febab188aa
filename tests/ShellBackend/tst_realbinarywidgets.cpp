// The application and the desktop widgets program, both real, under Xvfb with a seeded account:
// the application writes the widgets' snapshot and sign-in copy, the widgets show them (today's
// tasks, the board, quick add) in light and dark; a click on a task's checkbox completes the task
// on the server without the application, and the application's task list follows through
// realtime; a click on Quick Add goes through the desktop's handler of the olvarplanner scheme to
// the running application, which opens Tasks with its quick add taking the keys.

#include "OlvarData/Todos/TodosStore.h"

#include "tests/LocalBackend/BackendFixture.h"
#include "tests/ShellBackend/ProgramOnScreen.h"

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
// Where each widget's window is put; the application's window stands to the right of them.
const QPoint tasksAt(20, 20);
const QPoint boardAt(20, 220);
const QPoint quickAddAt(20, 420);
const QPoint applicationAt(420, 0);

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

// The desktop's handler of the olvarplanner scheme in the programs' home: links that the widgets
// open reach this build's application, as they reach the installed one.
void registerSchemeHandler(const QTemporaryDir &home)
{
    const QString applications = home.filePath(QStringLiteral("data/applications"));
    QDir().mkpath(applications);
    QFile entry(applications + QStringLiteral("/olvar-planner.desktop"));
    QVERIFY(entry.open(QIODevice::WriteOnly));
    entry.write("[Desktop Entry]\nType=Application\nName=Olvar Planner\nExec="
                + qEnvironmentVariable("OLVAR_PLANNER_PROGRAM").toUtf8()
                + " %u\nMimeType=x-scheme-handler/olvarplanner;\n");
    QFile defaults(home.filePath(QStringLiteral("config/mimeapps.list")));
    QVERIFY(defaults.open(QIODevice::WriteOnly));
    defaults.write("[Default Applications]\nx-scheme-handler/olvarplanner=olvar-planner.desktop\n");
}

// The application's part of the display, where its task list is.
QImage applicationPart(const QImage &screen)
{
    return screen.copy(applicationAt.x(), 0, screen.width() - applicationAt.x(), screen.height());
}
} // namespace

class TestRealBinaryWidgets : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        for (const char *tool : {"Xvfb", "xwd", "xwdtopnm", "pnmtopng", "xdotool", "xdg-open"})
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
        const User user = signedInUser(QStringLiteral("widgets-real"));
        const QString firstTask = seed(user);
        QProcessEnvironment env
            = ProgramOnScreen::signedIn(home, user, {{QStringLiteral("olvar.appearance"), appearance}});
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
        registerSchemeHandler(home);

        // The application, on its Tasks screen, writes the snapshot and the sign-in copy once its
        // lists have come in.
        ProgramOnScreen planner;
        QVERIFY(planner.start(env, QSize(1400, 800),
                              {QStringLiteral("-qwindowgeometry"), QStringLiteral("900x780+420+0"),
                               QStringLiteral("olvarplanner://tasks")}));
        env.insert(QStringLiteral("DISPLAY"), planner.display());
        const QString snapshot = group + QStringLiteral("/widget-snapshot.json");
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(snapshot), 120000);

        QProcess shelf;
        shelf.setProcessEnvironment(env);
        shelf.setProcessChannelMode(QProcess::MergedChannels);
        shelf.start(qEnvironmentVariable("OLVAR_WIDGETS_PROGRAM"), {});
        QVERIFY(shelf.waitForStarted(10000));

        int still = 0;
        const QImage screen = planner.settled(still);
        const QString pictures = qEnvironmentVariable("OLVAR_PICTURES_DIR", QDir::tempPath());
        QDir().mkpath(pictures);
        const QImage shot = screen.copy(0, 0, 400, 600);
        shot.save(pictures + QStringLiteral("/widgets-real-%1.png").arg(appearance));
        QVERIFY2(still >= 3, "the widgets never settled");
        // The widget shows the day, not the signed-out tile: its first checkbox is ink on paper.
        const QColor paper = shot.pixelColor(tasksAt + QPoint(6, 100));
        QVERIFY2(appearance == QLatin1String("dark") ? paper.lightness() < 60 : paper.lightness() > 200,
                 qPrintable(paper.name()));

        const QImage before = applicationPart(screen);

        // The first row's checkbox: inside the 14-point inset, below the caption and its 7 points.
        planner.click(QPoint(tasksAt.x() + 14 + 9, tasksAt.y() + 14 + 13 + 7 + 9));
        const auto completed = [&] {
            return !sql("SELECT 1 FROM public.planner_todos WHERE id = $1::uuid AND completed_at IS NOT NULL",
                        {firstTask.toUtf8()})
                        .isEmpty();
        };
        QTRY_VERIFY_WITH_TIMEOUT(completed(), 10000);

        // The application hears the change through realtime and shows the task done: its part of
        // the display changes and holds still again, with nothing done in the application.
        QImage followed;
        QDeadlineTimer waiting(30000);
        do {
            followed = applicationPart(planner.settled(still));
        } while ((followed == before || still < 3) && !waiting.hasExpired());
        followed.save(pictures + QStringLiteral("/widgets-real-application-ticked-%1.png").arg(appearance));
        QVERIFY2(followed != before, "the application's task list did not follow the widget's tick");

        // Quick Add, while the application shows another screen: the desktop's handler hands the
        // link to the running application, whose Tasks screen opens with quick add focused, so
        // that what is typed next becomes a task.
        QProcess boards;
        boards.setProcessEnvironment(env);
        boards.start(qEnvironmentVariable("OLVAR_PLANNER_PROGRAM"), {QStringLiteral("olvarplanner://boards")});
        QVERIFY(boards.waitForFinished(60000));
        applicationPart(planner.settled(still))
            .save(pictures + QStringLiteral("/widgets-real-boards-%1.png").arg(appearance));
        planner.click(quickAddAt + QPoint(85, 85));
        const QImage opened = applicationPart(planner.settled(still));
        opened.save(pictures + QStringLiteral("/widgets-real-quick-add-%1.png").arg(appearance));
        const QString focused
            = planner.xdotool({QStringLiteral("getwindowfocus"), QStringLiteral("getwindowname")});
        const QString title = QStringLiteral("Call the editor %1").arg(appearance);
        planner.xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("60"), title});
        planner.xdotool({QStringLiteral("key"), QStringLiteral("Return")});
        const auto added = [&] {
            return !sql("SELECT 1 FROM public.planner_todos WHERE user_id = $1::uuid AND title = $2 "
                        "AND planned_for_date = $3::date",
                        {user.id.toUtf8(), title.toUtf8(), TodosStore::currentDayKey().toUtf8()})
                        .isEmpty();
        };
        QVERIFY2(QTest::qWaitFor(added, 20000),
                 qPrintable(QStringLiteral("quick add did not take the keys after the widget's link; the keyboard "
                                           "was with \"%1\"")
                                .arg(focused.trimmed())));

        shelf.terminate();
        if (!shelf.waitForFinished(10000))
            shelf.kill();
        planner.stop();

        // Both programs' settings files are their user's alone, as every other file they keep.
        const QFile::Permissions ownerOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser;
        for (const char *name : {"olvar-planner.conf", "olvar-planner-widgets.conf"}) {
            const QString path = home.filePath(QStringLiteral("config/Olvar/%1").arg(QLatin1String(name)));
            QVERIFY2(QFile::exists(path), qPrintable(path));
            QCOMPARE(QFile::permissions(path), ownerOnly);
        }
    }
};

QTEST_GUILESS_MAIN(TestRealBinaryWidgets)
#include "tst_realbinarywidgets.moc"
