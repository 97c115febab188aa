// The real program under Xvfb with a seeded board of 40 cards: the boards screen switches to its
// calendar, a chip is dragged with the pointer (xdotool) onto the next day and the card's due day
// changes on the server; then the board chat opens, a message typed and sent with Return is
// stored, and its thread opens. The pointer and what is on screen go through
// calendar_chat_on_screen.py; the suite seeds the board and checks the server. Light and dark.

#include "tests/LocalBackend/BackendFixture.h"
#include "tests/ShellBackend/ProgramOnScreen.h"
#include "tests/ShellBackend/ScriptOnScreen.h"

#include "OlvarCore/Rules/DealRules.h"

#include <QDate>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace BackendFixture;

namespace {

const QString moved = QStringLiteral("Launch trailer");
const QString message = QStringLiteral("Shoot the trailer on Friday");

QString keyOf(const QDate &date)
{
    return date.toString(Qt::ISODate);
}

// 40 cards over every stage; a quarter due around today, none tomorrow, and only the card to move
// due today, so its chip shows in today's cell however full the month is.
QString seedBoard(const User &user, const QDate &today)
{
    const QString board = sql("INSERT INTO public.planner_boards (user_id, title) VALUES ($1::uuid, 'Main channel') "
                              "RETURNING id",
                              {user.id.toUtf8()})
                              .value(0)
                              .value(0);
    const char *statuses[] = {"idea", "scripting", "script_done", "in_production", "in_editing"};
    const char *platforms[] = {"instagram", "tiktok", "podcast", "twitter", "linkedin", "youtube"};
    const int offsets[] = {-6, -3, -1, 2, 3, 5, 8, 11, 15, 20};
    for (int i = 0; i < 40; ++i) {
        const bool first = i == 0;
        const QByteArray title = first ? moved.toUtf8() : "Episode " + QByteArray::number(i);
        const QByteArray due = first ? keyOf(today).toUtf8()
            : i % 4 == 0             ? keyOf(today.addDays(offsets[(i / 4) % 10])).toUtf8()
                                     : QByteArray();
        sql("INSERT INTO public.planner_cards (board_id, user_id, title, position, status, priority, platform, "
            "due_date) VALUES ($1::uuid, $2::uuid, $3, $4::int, $5, 'normal', $6, nullif($7, '')::date)",
            {board.toUtf8(), user.id.toUtf8(), title, QByteArray::number(i), statuses[i % 5],
             first ? QByteArray("youtube") : QByteArray(platforms[i % 6]), due});
    }
    return board;
}

QString dueOf(const QString &board, const QString &title)
{
    return sql("SELECT coalesce(due_date::text, '') FROM public.planner_cards WHERE board_id = $1::uuid AND title = $2",
               {board.toUtf8(), title.toUtf8()})
        .value(0)
        .value(0);
}

int messagesOf(const QString &board, const QString &text)
{
    return sql("SELECT count(*) FROM public.planner_board_chat WHERE board_id = $1::uuid AND body_text = $2 "
               "AND deleted_at IS NULL",
               {board.toUtf8(), text.toUtf8()})
        .value(0)
        .value(0)
        .toInt();
}

} // namespace

class TestRealBinaryCalendarChat : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (const std::optional<QString> missing
            = ScriptOnScreen::missing({QStringLiteral("xdotool"), QStringLiteral("xwd"), QStringLiteral("xwdtopnm"),
                                       QStringLiteral("pnmtopng")}))
            QSKIP(qPrintable(*missing));
    }

    void dragAChipThenChat_data()
    {
        QTest::addColumn<QString>("appearance");
        QTest::newRow("light") << "light";
        QTest::newRow("dark") << "dark";
    }
    void dragAChipThenChat()
    {
        QFETCH(QString, appearance);
        QTemporaryDir home;
        const User user = signedInUser(QStringLiteral("calendar-chat-real"));
        // The program and this suite read the same clock and zone; a run across midnight is retried.
        const QDate today = QDate::currentDate();
        const QString board = seedBoard(user, today);
        const QString tomorrow = keyOf(today.addDays(1));
        const QString flags = home.filePath(QStringLiteral("flags"));
        QVERIFY(QDir().mkpath(flags));
        const QString pictures = qEnvironmentVariable("OLVAR_PICTURES_DIR", QDir::tempPath());
        QDir().mkpath(pictures);

        QProcessEnvironment env = ProgramOnScreen::signedIn(
            home, user,
            {{QStringLiteral("olvar.appearance"), appearance}, {QStringLiteral("olvar.boardViewMode"), QStringLiteral("kanban")}});
        env.insert(QStringLiteral("PROGRAM"), qEnvironmentVariable("OLVAR_PLANNER_PROGRAM"));
        env.insert(QStringLiteral("CHIP"), moved + QStringLiteral(", YouTube"));
        env.insert(QStringLiteral("TARGET"),
                   DealRules::relativeDate(tomorrow, keyOf(today)) + QStringLiteral(", 0 cards"));
        env.insert(QStringLiteral("MESSAGE"), message);
        env.insert(QStringLiteral("APPEARANCE"), appearance);
        env.insert(QStringLiteral("PICTURES"), pictures);
        env.insert(QStringLiteral("FLAGS"), flags);

        ScriptOnScreen run;
        QVERIFY(run.start(env, QSize(1440, 900), QStringLiteral("calendar_chat_on_screen.py")));
        const auto raise = [&](const char *name) {
            QFile(flags + QLatin1Char('/') + QLatin1String(name)).open(QIODevice::WriteOnly);
        };
        const auto raised = [&](const char *name) {
            return QFile::exists(flags + QLatin1Char('/') + QLatin1String(name));
        };
        QDeadlineTimer deadline(480000);
        while (run.isRunning() && !deadline.hasExpired()) {
            run.waitForFinished(500);
            if (raised("dragged") && !raised("moved") && dueOf(board, moved) == tomorrow)
                raise("moved");
            if (raised("sent") && !raised("stored") && messagesOf(board, message) == 1)
                raise("stored");
        }
        const QByteArray output = run.finish();
        // The walk's own account, whole: what it clicked and saw.
        qInfo().noquote() << output;
        QVERIFY2(run.succeeded(), "the walk failed: see its account above");

        QCOMPARE(dueOf(board, moved), tomorrow);
        QCOMPARE(messagesOf(board, message), 1);
    }
};

QTEST_GUILESS_MAIN(TestRealBinaryCalendarChat)
#include "tst_realbinarycalendarchat.moc"
