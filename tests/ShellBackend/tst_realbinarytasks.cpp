// The real program under Xvfb with a seeded week of tasks: the Tasks section, then with its month
// calendar open, then with a task open in the editor, light and dark, photographed from the
// display once each has settled.

#include "OlvarCore/AppGroup/SharedStore.h"
#include "OlvarCore/Rules/DateKey.h"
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

void seed(const User &user)
{
    const QByteArray me = user.id.toUtf8();
    const auto day = [](int offset) {
        return DateKey::shift(TodosStore::currentDayKey(), offset, DateKey::gregorianLocal()).toUtf8();
    };
    sql("INSERT INTO public.planner_todos (user_id, title, description, planned_for_date, sort_order, priority, "
        "completed_at) VALUES "
        "($1::uuid, 'Film the intro', 'Two takes, the second one slower', $2::date, 0, 3, NULL), "
        "($1::uuid, 'Email the sponsor about the March deliverables', '', $2::date, 1, 0, NULL), "
        "($1::uuid, 'Edit the b-roll', '', $2::date, 2, 1, NULL), ($1::uuid, 'Buy batteries', '', $2::date, 3, 0, now()), "
        "($1::uuid, 'Send the invoice', '', $3::date, 0, 2, NULL), ($1::uuid, 'Draft the script', '', $4::date, 0, 0, NULL), "
        "($1::uuid, 'Book the studio', '', $5::date, 0, 0, NULL)",
        {me, day(0), day(-2), day(1), day(3)});
}

// Photographs until the picture has held still for three seconds.
QImage settled(const QString &display, int &still)
{
    QImage last;
    QImage image;
    still = 0;
    for (int i = 0; i < 40 && still < 3; ++i) {
        QTest::qWait(1000);
        image = photograph(display);
        still = (!image.isNull() && image == last && i >= 5) ? still + 1 : 0;
        last = image;
    }
    return image;
}

// Where the calendar button and, with the calendar open, the first OPEN row sit in a 1,440 by 900
// window.
const QPoint calendarToggle(280, 48);
const QPoint firstRow(800, 515);

} // namespace

class TestRealBinaryTasks : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        for (const char *tool : {"Xvfb", "xdotool", "xwd", "xwdtopnm", "pnmtopng"})
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                QSKIP(qPrintable(QStringLiteral("%1 is not installed").arg(QLatin1String(tool))));
    }

    void tasksOnScreen_data()
    {
        QTest::addColumn<QString>("appearance");
        QTest::newRow("light") << "light";
        QTest::newRow("dark") << "dark";
    }
    void tasksOnScreen()
    {
        QFETCH(QString, appearance);
        const int width = 1440;
        QTemporaryDir home;
        const QString group = home.filePath(QStringLiteral("group"));
        const Info backend = info();
        const User user = signedInUser(QStringLiteral("tasks-shot"));
        seed(user);

        qputenv("OLVAR_GROUP_DIR", group.toUtf8());
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        await(SharedStore::saveAuth(SharedAuth(backend.url, backend.key, QString::fromUtf8(user.accessToken),
                                               user.refreshToken, double(QDateTime::currentSecsSinceEpoch() + 3600),
                                               user.id)));
        QSettings chosen(home.filePath(QStringLiteral("config/Olvar/olvar-planner.conf")), QSettings::IniFormat);
        chosen.setValue(QStringLiteral("olvar.appearance"), appearance);
        chosen.sync();

        // A display of our own, as large as the window, so the photograph shows the program only.
        const int number = 700 + int(QCoreApplication::applicationPid() % 500);
        const QString display = QStringLiteral(":%1").arg(number);
        QProcess xvfb;
        xvfb.start(QStringLiteral("Xvfb"),
                   {display, QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("%1x900x24").arg(width),
                    QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        QVERIFY(xvfb.waitForStarted(10000));
        QTest::qWait(1500);

        QProcessEnvironment env = programEnvironment(home.path(), group, backend);
        env.insert(QStringLiteral("DISPLAY"), display);
        QProcess app;
        app.setProcessEnvironment(env);
        app.setProcessChannelMode(QProcess::MergedChannels);
        app.start(qEnvironmentVariable("OLVAR_PLANNER_PROGRAM"),
                  {QStringLiteral("-qwindowgeometry"), QStringLiteral("%1x900+0+0").arg(width),
                   QStringLiteral("olvarplanner://tasks")});
        QVERIFY(app.waitForStarted(10000));

        const QString pictures = qEnvironmentVariable("OLVAR_PICTURES_DIR", QDir::tempPath());
        QDir().mkpath(pictures);
        QStringList failures;
        const auto shoot = [&](const QString &name) {
            int still = 0;
            const QImage image = settled(display, still);
            const QString picture = pictures + QStringLiteral("/tasks-real-%1-%2.png").arg(name, appearance);
            image.save(picture);
            if (image.isNull() || image.width() != width || still < 3)
                failures.append(picture);
        };
        // The pointer, at a place of the window's own layout: the screen's header and first row.
        const auto click = [&](int x, int y) {
            QProcess tool;
            QProcessEnvironment toolEnv = QProcessEnvironment::systemEnvironment();
            toolEnv.insert(QStringLiteral("DISPLAY"), display);
            tool.setProcessEnvironment(toolEnv);
            tool.start(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(x), QString::number(y),
                                                   QStringLiteral("click"), QStringLiteral("1")});
            tool.waitForFinished(10000);
        };
        shoot(QStringLiteral("week"));
        click(calendarToggle.x(), calendarToggle.y());
        shoot(QStringLiteral("calendar"));
        click(firstRow.x(), firstRow.y());
        shoot(QStringLiteral("editor"));

        app.terminate();
        if (!app.waitForFinished(10000))
            app.kill();
        xvfb.terminate();
        xvfb.waitForFinished(5000);

        QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QStringLiteral(", "))));
    }
};

QTEST_GUILESS_MAIN(TestRealBinaryTasks)
#include "tst_realbinarytasks.moc"
