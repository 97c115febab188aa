// The real program under Xvfb with a seeded account (tasks, a board, saved ideas): the Home
// section at 1,180 and 1,600 pixels wide, light and dark, photographed from the display once the
// stores have come in.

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

void seed(const User &user)
{
    const QByteArray me = user.id.toUtf8();
    const QByteArray today = TodosStore::currentDayKey().toUtf8();
    sql("INSERT INTO public.planner_todos (user_id, title, planned_for_date, sort_order, priority, completed_at) "
        "VALUES ($1::uuid, 'Film the intro', $2::date, 0, 3, NULL), "
        "($1::uuid, 'Email the sponsor about the March deliverables', $2::date, 1, 0, NULL), "
        "($1::uuid, 'Edit the b-roll', $2::date, 2, 1, NULL), ($1::uuid, 'Buy batteries', $2::date, 3, 0, now()), "
        "($1::uuid, 'Send the invoice', '2020-01-01', 0, 0, NULL)",
        {me, today});
    const QString board = sql("INSERT INTO public.planner_boards (user_id, title) VALUES ($1::uuid, 'Main channel') "
                              "RETURNING id",
                              {me})
                              .value(0)
                              .value(0);
    const char *statuses[] = {"idea", "scripting", "script_done", "in_production", "in_editing", "idea", "idea"};
    const char *titles[] = {"Morning routine vlog", "Ten lighting tips for small rooms and tight budgets",
                            "Studio tour",          "Gear review: new lens",
                            "Behind the scenes",    "Q&A with viewers",
                            "Editing workflow"};
    const char *priorities[] = {"normal", "urgent", "high", "low", "normal", "normal", "high"};
    for (int i = 0; i < 7; ++i)
        sql("INSERT INTO public.planner_cards (board_id, user_id, title, position, status, priority, platform, "
            "due_date, created_at) VALUES ($1::uuid, $2::uuid, $3, $4::int, $5, $6, 'youtube', "
            "nullif($7, '')::date, now() - ($4::int * interval '5 hours'))",
            {board.toUtf8(), me, titles[i], QByteArray::number(i), statuses[i], priorities[i],
             i % 3 == 1 ? QByteArray("2026-12-24") : QByteArray()});
    sql("INSERT INTO public.planner_ideas (user_id, title, note, platform, is_read, is_favorited, source_url) VALUES "
        "($1::uuid, 'Desk setup tour', '', 'youtube', false, true, NULL), "
        "($1::uuid, '', 'A note about lenses and light', 'tiktok', false, false, NULL), "
        "($1::uuid, '', '', NULL, true, false, 'https://www.example.com/post/1'), "
        "($1::uuid, 'Podcast clip', '', 'podcast', true, false, NULL)",
        {me});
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

} // namespace

class TestRealBinaryHome : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        for (const char *tool : {"Xvfb", "xwd", "xwdtopnm", "pnmtopng"})
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                QSKIP(qPrintable(QStringLiteral("%1 is not installed").arg(QLatin1String(tool))));
    }

    void homeOnScreen_data()
    {
        QTest::addColumn<QString>("appearance");
        QTest::addColumn<int>("width");
        QTest::newRow("1180 light") << "light" << 1180;
        QTest::newRow("1180 dark") << "dark" << 1180;
        QTest::newRow("1600 light") << "light" << 1600;
        QTest::newRow("1600 dark") << "dark" << 1600;
    }
    void homeOnScreen()
    {
        QFETCH(QString, appearance);
        QFETCH(int, width);
        QTemporaryDir home;
        const QString group = home.filePath(QStringLiteral("group"));
        const Info backend = info();
        const User user = signedInUser(QStringLiteral("home-shot"));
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
                   QStringLiteral("olvarplanner://home")});
        QVERIFY(app.waitForStarted(10000));

        int still = 0;
        const QImage image = settled(display, still);
        const QString pictures = qEnvironmentVariable("OLVAR_PICTURES_DIR", QDir::tempPath());
        QDir().mkpath(pictures);
        const QString picture = pictures + QStringLiteral("/home-real-%1-%2.png").arg(width).arg(appearance);
        image.save(picture);

        app.terminate();
        if (!app.waitForFinished(10000))
            app.kill();
        xvfb.terminate();
        xvfb.waitForFinished(5000);

        QVERIFY2(!image.isNull(), qPrintable(picture));
        QCOMPARE(image.width(), width);
        QVERIFY2(still >= 3, "the window never settled");
    }
};

QTEST_GUILESS_MAIN(TestRealBinaryHome)
#include "tst_realbinaryhome.moc"
