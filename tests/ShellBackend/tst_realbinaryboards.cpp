// The real program under Xvfb with a seeded board of 40 cards: the Boards section in kanban (with
// a card open in the side panel) and in list form, light and dark, photographed from the display
// once the board has come in from the local backend.


#include "tests/LocalBackend/BackendFixture.h"
#include "tests/ShellBackend/ProgramOnScreen.h"

#include <QDir>
#include <QImage>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace BackendFixture;

namespace {

// A board whose cards fill every stage, with chips, excerpts, due dates and one unknown stage.
QString seedBoard(const User &user)
{
    // The result is a list of rows, each a list of column texts, so value(0).value(0) is the id
    // that RETURNING hands back. QList::value gives an empty default for a missing index, so an
    // empty result does not go out of range here.
    const QString board = sql("INSERT INTO public.planner_boards (user_id, title) VALUES ($1::uuid, 'Main channel') "
                              "RETURNING id",
                              {user.id.toUtf8()})
                              .value(0)
                              .value(0);
    const char *statuses[] = {"idea", "scripting", "script_done", "in_production", "in_editing"};
    const char *priorities[] = {"low", "normal", "high", "urgent"};
    const char *platforms[] = {"youtube", "instagram", "tiktok", "podcast", "twitter", "linkedin"};
    const char *titles[] = {"Morning routine vlog", "Ten lighting tips", "Studio tour", "Gear review: new lens",
                            "Behind the scenes", "Q&A with viewers", "Editing workflow", "Travel diary: Lisbon",
                            "Budget desk setup", "Collab with Mia"};
    for (int i = 0; i < 40; ++i) {
        // The index cycles through the five known stages. Card 39 would land on "in_editing" (39 %
        // 5 is 4) but takes "b_roll" instead, the one stage outside the list.
        const QByteArray status = i == 39 ? QByteArray("b_roll") : QByteArray(statuses[i % 5]);
        // The first ten cards keep their bare titles and later rounds get a number: card 2 is
        // "Studio tour", card 12 is "Studio tour #2" (12 / 10 + 1). That leaves one exact "Studio
        // tour", which boardOnScreen relies on to find its card.
        const QByteArray title = QByteArray(titles[i % 10]) + (i >= 10 ? " #" + QByteArray::number(i / 10 + 1) : "");
        const QByteArray script = i % 3 == 0 ? "<p>Open on the desk, then the <b>reveal</b>. Keep it short.</p>" : "";
        // Every fourth card gets a due day. The remainder runs from 0 to 14, so the day has two
        // digits without padding: card 28 gives 10 + 13, day 23. The other cards pass an empty
        // text, which nullif in the insert turns into NULL.
        const QByteArray due = i % 4 == 0 ? "2026-12-" + QByteArray::number(10 + i % 15) : QByteArray();
        // Parameters travel as text and are cast in the statement; tags go as a PostgreSQL array
        // literal. Since i % 5 == 1 also selects "scripting", the tagged cards sit together in
        // that stage.
        sql("INSERT INTO public.planner_cards (board_id, user_id, title, position, status, priority, platform, "
            "script, due_date, tags) VALUES ($1::uuid, $2::uuid, $3, $4::int, $5, $6, $7, $8, nullif($9, '')::date, "
            "$10::text[])",
            {board.toUtf8(), user.id.toUtf8(), title, QByteArray::number(i), status, priorities[i % 4],
             platforms[i % 6], script, due, i % 5 == 1 ? "{Tutorial,Short}" : "{}"});
    }
    return board;
}

} // namespace

class TestRealBinaryBoards : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // QSKIP here skips the whole suite, naming the first tool that is not found.
        for (const char *tool : {"Xvfb", "xwd", "xwdtopnm", "pnmtopng"})
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                QSKIP(qPrintable(QStringLiteral("%1 is not installed").arg(QLatin1String(tool))));
    }

    void boardOnScreen_data()
    {
        QTest::addColumn<QString>("appearance");
        QTest::addColumn<QString>("mode");
        QTest::newRow("kanban light") << "light" << "kanban";
        QTest::newRow("kanban dark") << "dark" << "kanban";
        QTest::newRow("list light") << "light" << "list";
        QTest::newRow("list dark") << "dark" << "list";
    }
    void boardOnScreen()
    {
        QFETCH(QString, appearance);
        QFETCH(QString, mode);
        QTemporaryDir home;
        const User user = signedInUser(QStringLiteral("boards-shot"));
        seedBoard(user);
        const QString opened = sql("SELECT id FROM public.planner_cards WHERE user_id = $1::uuid AND title = "
                                   "'Studio tour'",
                                   {user.id.toUtf8()})
                                   .value(0)
                                   .value(0);

        const QProcessEnvironment env = ProgramOnScreen::signedIn(
            home, user,
            {{QStringLiteral("olvar.appearance"), appearance}, {QStringLiteral("olvar.boardViewMode"), mode}});

        // In kanban the link names the card, so its side panel opens with the board; in list form
        // it leads to the section alone.
        const QString link = mode == QLatin1StringView("kanban")
                                 ? QStringLiteral("olvarplanner://boards/card/") + opened
                                 : QStringLiteral("olvarplanner://boards");
        ProgramOnScreen program;
        QVERIFY(program.start(env, QSize(1440, 900), {link}));

        // The board comes in over the network after the window shows: wait until the picture holds
        // still for a while.
        int still = 0;
        // still is filled in by the call and judged at the end of the test, after the picture is
        // on disk.
        const QImage image = program.settled(still);
        const QString pictures = qEnvironmentVariable("OLVAR_PICTURES_DIR", QDir::tempPath());
        QDir().mkpath(pictures);
        const QString picture = pictures + QStringLiteral("/boards-real-%1-%2.png").arg(mode, appearance);
        // Saving and stopping come before the checks, because a failed QVERIFY or QCOMPARE returns
        // at once; this way a failed run still leaves its picture to look at.
        image.save(picture);
        program.stop();

        QVERIFY2(!image.isNull(), qPrintable(picture));
        QCOMPARE(image.size(), QSize(1440, 900));
        QVERIFY2(still >= 3, "the window never settled");
    }
};

QTEST_GUILESS_MAIN(TestRealBinaryBoards)
#include "tst_realbinaryboards.moc"
