// The real program under Xvfb, against the local backend: a card with no checklist opens in the
// boards screen's panel; "Add checklist", a typed item, a pasted list of three lines, a click on
// one row's box and a template from the picker, reached as a screen reader reaches it, all through
// checklist_on_screen.py, which clicks where the controls are drawn and photographs the display.
// The suite checks the server's rows. Light and dark.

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
        // Seeded as the user's own personal templates. "Film" is on the card by the time the picker
        // opens, so the first adds two of its three lines and the second adds nothing.
        const QString templateName = QStringLiteral("Shoot day & gear");
        const QString doneTemplateName = QStringLiteral("Film only");
        sql("INSERT INTO public.planner_checklist_templates (user_id, name, items) VALUES ($1::uuid, $2, "
            "'[{\"title\":\"Charge batteries\"},{\"title\":\"Film\"},{\"title\":\"Pack the lights\"}]'), "
            "($1::uuid, $3, '[{\"title\":\"film\"}]')",
            {me, templateName.toUtf8(), doneTemplateName.toUtf8()});
        const QString pictures = qEnvironmentVariable("OLVAR_PICTURES_DIR", QDir::tempPath());
        QDir().mkpath(pictures);

        QProcessEnvironment env
            = ProgramOnScreen::signedIn(home, user, {{QStringLiteral("olvar.appearance"), appearance}});
        env.insert(QStringLiteral("PROGRAM"), qEnvironmentVariable("OLVAR_PLANNER_PROGRAM"));
        env.insert(QStringLiteral("CARD"), card);
        env.insert(QStringLiteral("TEMPLATE"), templateName);
        env.insert(QStringLiteral("DONE_TEMPLATE"), doneTemplateName);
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
        // gone), the template's two new lines after them in its order, and the one tick, with who
        // and when.
        const QList<QStringList> rows
            = sql("SELECT title, is_done::text, (done_at IS NOT NULL)::text, coalesce(done_by::text, '') "
                  "FROM public.planner_card_checklist_items WHERE card_id = $1::uuid ORDER BY position, created_at",
                  {card.toUtf8()});
        QStringList titles;
        for (const QStringList &row : rows)
            titles << row.value(0);
        QCOMPARE(titles, QStringList({"Script", "Film", "Edit", "Post", "Charge batteries", "Pack the lights"}));
        for (const QStringList &row : rows) {
            const bool film = row.value(0) == QLatin1String("Film");
            QCOMPARE(row.value(1), film ? QStringLiteral("true") : QStringLiteral("false"));
            QCOMPARE(row.value(2), film ? QStringLiteral("true") : QStringLiteral("false"));
            QCOMPARE(row.value(3), film ? user.id : QString());
        }
        // Only the applied template counts a use.
        QCOMPARE(sql("SELECT name, use_count::text FROM public.planner_checklist_templates WHERE user_id = $1::uuid "
                     "ORDER BY name",
                     {me}),
                 QList<QStringList>({{doneTemplateName, QStringLiteral("0")}, {templateName, QStringLiteral("1")}}));
        for (const char *shot : {"list", "picker", "applied"}) {
            const QImage picture(pictures
                                 + QStringLiteral("/checklist-real-%1-%2.png").arg(QLatin1String(shot), appearance));
            QVERIFY2(picture.size() == QSize(1400, 1300), shot);
        }
    }
};

QTEST_GUILESS_MAIN(TestRealBinaryChecklist)
#include "tst_realbinarychecklist.moc"
