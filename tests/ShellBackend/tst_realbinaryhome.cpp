// The real program under Xvfb with a seeded account (tasks, a board, saved ideas): the Home
// section at 1,180 and 1,600 pixels wide, light and dark, photographed from the display once the
// stores have come in; and Home from the keyboard alone, Tab into the tiles and Space on one.

#include "OlvarData/Todos/TodosStore.h"

#include "tests/LocalBackend/BackendFixture.h"
#include "tests/ShellBackend/ProgramOnScreen.h"
#include "tests/ShellBackend/ScriptOnScreen.h"

#include <QDir>
#include <QImage>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace BackendFixture;

namespace {

// Fills the account with tasks, one board of seven cards and four ideas, varied so that different
// states appear side by side on Home.
void seed(const User &user)
{
    const QByteArray me = user.id.toUtf8();
    // The day comes from the program's own store code, so the tasks are filed under the same day
    // key that the program works out for today.
    const QByteArray today = TodosStore::currentDayKey().toUtf8();
    // The day is bound once and used for four tasks: three open and one completed. The fifth is
    // open but planned for a day long past.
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
    // The three arrays are read with the same index, so they must keep equal lengths, and the loop
    // bound of seven must follow them.
    const char *statuses[] = {"idea", "scripting", "script_done", "in_production", "in_editing", "idea", "idea"};
    const char *titles[] = {"Morning routine vlog", "Ten lighting tips for small rooms and tight budgets",
                            "Studio tour",          "Gear review: new lens",
                            "Behind the scenes",    "Q&A with viewers",
                            "Editing workflow"};
    const char *priorities[] = {"normal", "urgent", "high", "low", "normal", "normal", "high"};
    // The index serves as position and also as age: card 0 is created now, card 6 thirty hours ago
    // (6 * 5). Cards 1 and 4 get a due date (i % 3 == 1); the rest pass an empty text that becomes
    // NULL.
    for (int i = 0; i < 7; ++i)
        sql("INSERT INTO public.planner_cards (board_id, user_id, title, position, status, priority, platform, "
            "due_date, created_at) VALUES ($1::uuid, $2::uuid, $3, $4::int, $5, $6, 'youtube', "
            "nullif($7, '')::date, now() - ($4::int * interval '5 hours'))",
            {board.toUtf8(), me, titles[i], QByteArray::number(i), statuses[i], priorities[i],
             i % 3 == 1 ? QByteArray("2026-12-24") : QByteArray()});
    // The ideas differ in what there is to show: a title, only a note, or only a source link with
    // no platform. Two are unread and one is a favorite.
    sql("INSERT INTO public.planner_ideas (user_id, title, note, platform, is_read, is_favorited, source_url) VALUES "
        "($1::uuid, 'Desk setup tour', '', 'youtube', false, true, NULL), "
        "($1::uuid, '', 'A note about lenses and light', 'tiktok', false, false, NULL), "
        "($1::uuid, '', '', NULL, true, false, 'https://www.example.com/post/1'), "
        "($1::uuid, 'Podcast clip', '', 'podcast', true, false, NULL)",
        {me});
}

// The program's environment for a seeded user already signed in: the shared sign-in record in its
// group folder, and the appearance chosen in its settings file.
QProcessEnvironment signedInProgram(const QTemporaryDir &home, const QString &appearance)
{
    // The rows are stored before the environment is handed back, so the program finds them on its
    // first load. The caller must keep the temporary home alive while the program runs, since the
    // directory is removed with that object.
    const User user = signedInUser(QStringLiteral("home-shot"));
    seed(user);
    return ProgramOnScreen::signedIn(home, user, {{QStringLiteral("olvar.appearance"), appearance}});
}

} // namespace

class TestRealBinaryHome : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // These are the tools for taking photographs. xdotool is checked in the keyboard test
        // itself, so a machine without it still runs the picture rows.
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
        const QProcessEnvironment env = signedInProgram(home, appearance);

        ProgramOnScreen program;
        // -qwindowgeometry is Qt's own option for the first window's size and place. For a width
        // of 1180 it reads "1180x900+0+0", which makes the window cover the display exactly.
        QVERIFY(program.start(env, QSize(width, 900),
                              {QStringLiteral("-qwindowgeometry"), QStringLiteral("%1x900+0+0").arg(width),
                               QStringLiteral("olvarplanner://home")}));

        int still = 0;
        const QImage image = program.settled(still);
        const QString pictures = qEnvironmentVariable("OLVAR_PICTURES_DIR", QDir::tempPath());
        QDir().mkpath(pictures);
        // Width and appearance are both in the name, as in "home-real-1180-light.png", so the four
        // rows do not overwrite each other.
        const QString picture = pictures + QStringLiteral("/home-real-%1-%2.png").arg(width).arg(appearance);
        image.save(picture);
        // The program is stopped before the checks, because a failed one leaves the function at
        // once.
        program.stop();

        QVERIFY2(!image.isNull(), qPrintable(picture));
        QCOMPARE(image.width(), width);
        QVERIFY2(still >= 3, "the window never settled");
    }

    // The script does the key presses and decides whether a tile opened; the suite only prepares
    // the account, waits and reads the outcome.
    void tabReachesATileAndSpaceOpensIt()
    {
        if (const std::optional<QString> missing = ScriptOnScreen::missing({QStringLiteral("xdotool")}))
            QSKIP(qPrintable(*missing));

        QTemporaryDir home;
        QProcessEnvironment env = signedInProgram(home, QStringLiteral("light"));
        env.insert(QStringLiteral("PROGRAM"), qEnvironmentVariable("OLVAR_PLANNER_PROGRAM"));

        // The keys are pressed on a display of its own, and the focus read from a bus of its own.
        ScriptOnScreen run;
        QVERIFY(run.start(env, QSize(1400, 900), QStringLiteral("home_keyboard.py")));
        // Waits up to four minutes. finish() follows in either case and yields the output, which
        // is printed before the verdict so that a failure comes with its account.
        run.waitForFinished(240000);
        const QByteArray output = run.finish();
        // Where the focus went on the way, whole.
        qInfo().noquote() << output;
        QVERIFY2(run.succeeded(), "the keyboard did not open a tile: see the account above");
    }
};

// The suite itself needs no window system: it runs on a QCoreApplication, and the display belongs
// to the programs it starts.
QTEST_GUILESS_MAIN(TestRealBinaryHome)
#include "tst_realbinaryhome.moc"
