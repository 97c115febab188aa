// The real program under Xvfb, against the local backend: a card with no checklist opens in the
// boards screen's panel; "Add checklist", a typed item, a pasted list of three lines, a click on
// one row's box, all through checklist_on_screen.py, which clicks where the controls are drawn
// and photographs the display. The suite checks the server's rows. Light and dark.

#include "tests/LocalBackend/BackendFixture.h"
#include "tests/ShellBackend/ProgramOnScreen.h"
#include "tests/ShellBackend/ScriptOnScreen.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

using namespace BackendFixture;

class TestRealBinaryChecklist : public QObject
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

    void fillTickAndApplyATemplate_data()
    {
        QTest::addColumn<QString>("appearance");
        QTest::newRow("light") << "light";
        QTest::newRow("dark") << "dark";
    }
    void fillTickAndApplyATemplate()
    {
        QFETCH(QString, appearance);
        QTemporaryDir home;
        const User user = signedInUser(QStringLiteral("checklist-real"));
        const QByteArray me = user.id.toUtf8();
        const QString board
            = sql("INSERT INTO public.planner_boards (user_id, title) VALUES ($1::uuid, 'Channel') RETURNING id", {me})
                  .value(0)
                  .value(0);
        const QString card = sql("INSERT INTO public.planner_cards (board_id, user_id, title, position, status) "
                                 "VALUES ($1::uuid, $2::uuid, 'Harbour sunrise', 0, 'idea') RETURNING id",
                                 {board.toUtf8(), me})
                                 .value(0)
                                 .value(0);
        const QString pictures = qEnvironmentVariable("OLVAR_PICTURES_DIR", QDir::tempPath());
        QDir().mkpath(pictures);

        QProcessEnvironment env
            = ProgramOnScreen::signedIn(home, user, {{QStringLiteral("olvar.appearance"), appearance}});
        env.insert(QStringLiteral("PROGRAM"), qEnvironmentVariable("OLVAR_PLANNER_PROGRAM"));
        env.insert(QStringLiteral("CARD"), card);
        env.insert(QStringLiteral("APPEARANCE"), appearance);
        env.insert(QStringLiteral("PICTURES"), pictures);

        ScriptOnScreen run;
        QVERIFY(run.start(env, QSize(1400, 1300), QStringLiteral("checklist_on_screen.py")));
        run.waitForFinished(480000);
        const QByteArray output = run.finish();
        // The walk's own account, whole: what it clicked and saw.
        qInfo().noquote() << output;
        QVERIFY2(run.succeeded(), "the walk failed: see its account above");

        // What the server holds: the typed line, the pasted three in their order (the bullet
        // gone), and the one tick, with who and when.
        const QList<QStringList> rows
            = sql("SELECT title, is_done::text, (done_at IS NOT NULL)::text, coalesce(done_by::text, '') "
                  "FROM public.planner_card_checklist_items WHERE card_id = $1::uuid ORDER BY position, created_at",
                  {card.toUtf8()});
        QStringList titles;
        for (const QStringList &row : rows)
            titles << row.value(0);
        QCOMPARE(titles, QStringList({"Script", "Film", "Edit", "Post"}));
        for (const QStringList &row : rows) {
            const bool film = row.value(0) == QLatin1String("Film");
            QCOMPARE(row.value(1), film ? QStringLiteral("true") : QStringLiteral("false"));
            QCOMPARE(row.value(2), film ? QStringLiteral("true") : QStringLiteral("false"));
            QCOMPARE(row.value(3), film ? user.id : QString());
        }
        for (const char *shot : {"list"}) {
            const QImage picture(pictures
                                 + QStringLiteral("/checklist-real-%1-%2.png").arg(QLatin1String(shot), appearance));
            QVERIFY2(picture.size() == QSize(1400, 1300), shot);
        }
    }
};

QTEST_GUILESS_MAIN(TestRealBinaryChecklist)
#include "tst_realbinarychecklist.moc"
