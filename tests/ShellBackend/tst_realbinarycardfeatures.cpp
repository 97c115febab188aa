// The real program under Xvfb, signed in against the local backend, on a published workspace card
// whose owner put the sponsorship and live-post sections first: a sponsorship is added, a fee typed
// in shorthand and committed by leaving the field with Tab, a post link pasted, and a comment sent
// from the "Comments" sheet's composer; each is checked on the server. What is clicked and typed
// goes through card_features_on_screen.py, which photographs the panel and the sheet. Light and dark.

#include "tests/LocalBackend/BackendFixture.h"
#include "tests/ShellBackend/ProgramOnScreen.h"
#include "tests/ShellBackend/ScriptOnScreen.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace BackendFixture;

namespace {

// These three texts go to the script through the environment and are used again, directly or as a
// converted value, when the server's rows are checked. Changing the fee also means changing the
// amount expected at the end of the test.
const QString fee = QStringLiteral("1.5L");
const QString postLink = QStringLiteral("https://www.youtube.com/watch?v=dQw4w9WgXcQ");
const QString comment = QStringLiteral("Cut the intro to ten seconds?");

QString one(const QByteArray &query, const QString &card)
{
    const QList<QStringList> rows = sql(query, {card.toUtf8()});
    return rows.isEmpty() ? QStringLiteral("<none>") : rows.first().value(0);
}

// A workspace the user owns and works in, with a teammate; a published card of it whose script is
// shared for editing, with a teammate's thread and a link visitor's comment already on it.
QString seedCard(const User &user)
{
    const QByteArray me = user.id.toUtf8();
    // The teammate is a second real user of the backend, because the member row and the thread
    // below both refer to a user id.
    const User mate = signedInUser(QStringLiteral("features-mate"));
    const QString org = sql("INSERT INTO public.organizations (name, owner_id) VALUES ('Studio crew', $1) RETURNING id",
                            {me})
                            .value(0)
                            .value(0);
    sql("INSERT INTO public.organization_members (organization_id, user_id, role) VALUES ($1, $2, 'editor')",
        {org.toUtf8(), mate.id.toUtf8()});
    // Making the workspace the active one is what puts the user to work in it. The section order
    // is an array literal with the two sections under test first, ahead of the checklist and the
    // script.
    sql("UPDATE public.profiles SET active_organization_id = $1, full_name = 'Alex Owner', "
        "planner_card_section_order = '{sponsorship,performance,checklist,script}' WHERE id = $2",
        {org.toUtf8(), me});
    const QString board = sql("INSERT INTO public.planner_boards (user_id, organization_id, title) "
                              "VALUES ($1::uuid, $2::uuid, 'Channel') RETURNING id",
                              {me, org.toUtf8()})
                              .value(0)
                              .value(0);
    // The card carries the same workspace id as its board, and its publishing time lies a day back
    // to go with the "published" status.
    const QString card = sql("INSERT INTO public.planner_cards (board_id, user_id, organization_id, title, position, "
                             "status, published_at, script) VALUES ($1::uuid, $2::uuid, $3::uuid, 'Studio tour', 0, "
                             "'published', now() - interval '1 day', '<p>Welcome to the studio.</p>') RETURNING id",
                             {board.toUtf8(), me, org.toUtf8()})
                             .value(0)
                             .value(0);
    // The share's id is needed by the editor row and by the visitor's comment, so it has to be
    // stored before both.
    const QString share = sql("INSERT INTO public.planner_script_shares (card_id, access, is_active, view_count, "
                              "created_by) VALUES ($1, 'edit', true, 12, $2) RETURNING id",
                              {card.toUtf8(), me})
                              .value(0)
                              .value(0);
    sql("INSERT INTO public.planner_script_share_editors (share_id, card_id, name, email, edit_count, last_edited_at) "
        "VALUES ($1, $2, 'Priya Rao', 'priya@example.com', 3, now() - interval '2 hours')",
        {share.toUtf8(), card.toUtf8()});
    // This comment has no parent_id, which makes it the head of a thread; its id is kept for the
    // reply.
    const QString thread = sql("INSERT INTO public.planner_script_comments (card_id, author_user_id, author_kind, "
                               "author_name, quoted_text, body, created_at) VALUES ($1, $2, 'member', 'Sam Editor', "
                               "'Welcome to the studio.', 'Open on the wide shot instead?', now() - interval '3 hours') "
                               "RETURNING id",
                               {card.toUtf8(), mate.id.toUtf8()})
                               .value(0)
                               .value(0);
    // The owner's own reply is set two hours back, between the thread's three hours and the
    // visitor's one. Keep the seeded times in the past: the test later takes the newest comment
    // that is not a visitor's to be the one just sent.
    sql("INSERT INTO public.planner_script_comments (card_id, author_user_id, author_kind, author_name, body, "
        "parent_id, created_at) VALUES ($1, $2, 'member', 'Alex Owner', 'Yes, the wide one.', $3, "
        "now() - interval '2 hours')",
        {card.toUtf8(), me, thread.toUtf8()});
    // A visitor has no account, so author_user_id is NULL and the comment is tied to the share,
    // with a name and an email instead.
    sql("INSERT INTO public.planner_script_comments (card_id, share_id, author_user_id, author_kind, author_name, "
        "author_email, body, created_at) VALUES ($1, $2, NULL, 'visitor', 'Priya Rao', 'priya@example.com', "
        "'Love the lighting here.', now() - interval '1 hour')",
        {card.toUtf8(), share.toUtf8()});
    return card;
}

} // namespace

class TestRealBinaryCardFeatures : public QObject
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

    void feeLinkAndComment_data()
    {
        QTest::addColumn<QString>("appearance");
        QTest::newRow("light") << "light";
        QTest::newRow("dark") << "dark";
    }
    // The suite and the script run side by side and talk through empty files in a shared folder:
    // the script raises "fee-typed", the suite looks at the server and answers with "fee-stored".
    // The remaining results are read from the server once the script has ended.
    void feeLinkAndComment()
    {
        QFETCH(QString, appearance);
        QTemporaryDir home;
        const User user = signedInUser(QStringLiteral("features-real"));
        const QString card = seedCard(user);
        // The folder lies inside the temporary home, so each row of the test starts without flags
        // from the row before.
        const QString flags = home.filePath(QStringLiteral("flags"));
        QVERIFY(QDir().mkpath(flags));
        const QString pictures = qEnvironmentVariable("OLVAR_PICTURES_DIR", QDir::tempPath());
        QDir().mkpath(pictures);

        QProcessEnvironment env
            = ProgramOnScreen::signedIn(home, user, {{QStringLiteral("olvar.appearance"), appearance}});
        env.insert(QStringLiteral("PROGRAM"), qEnvironmentVariable("OLVAR_PLANNER_PROGRAM"));
        env.insert(QStringLiteral("CARD"), card);
        env.insert(QStringLiteral("APPEARANCE"), appearance);
        env.insert(QStringLiteral("PICTURES"), pictures);
        env.insert(QStringLiteral("FLAGS"), flags);
        env.insert(QStringLiteral("FEE"), fee);
        env.insert(QStringLiteral("LINK"), postLink);
        env.insert(QStringLiteral("COMMENT"), comment);

        ScriptOnScreen run;
        QVERIFY(run.start(env, QSize(1400, 1500), QStringLiteral("card_features_on_screen.py")));
        // Eight minutes for the whole walk. Each turn waits up to half a second, or less if the
        // script ends, so the server is asked about twice a second at most.
        QDeadlineTimer deadline(480000);
        QString storedFee;
        while (run.isRunning() && !deadline.hasExpired()) {
            run.waitForFinished(500);
            // Once storedFee is set this branch is closed, so the first amount seen after the flag
            // is the one compared below.
            if (storedFee.isEmpty() && QFile::exists(flags + QStringLiteral("/fee-typed"))) {
                // The cast to float8 gives a plain "150000" whatever number of decimals the column
                // keeps, so the text can be compared as it is.
                const QString now = one("SELECT fee_amount::float8 FROM public.planner_card_deal_payments "
                                        "WHERE card_id = $1",
                                        card);
                // No payment row yet and a row without an amount both mean the save has not
                // arrived, so the loop asks again.
                if (now != QStringLiteral("<none>") && !now.isEmpty()) {
                    storedFee = now;
                    // Opening for writing creates the file, and its existence is the whole
                    // message; nothing is written into it.
                    QFile(flags + QStringLiteral("/fee-stored")).open(QIODevice::WriteOnly);
                }
            }
        }
        // Reached both when the script has ended and when the deadline has run out, so its output
        // is printed before success is judged.
        const QByteArray output = run.finish();
        // The walk's own account, whole: what it clicked, typed and saw.
        qInfo().noquote() << output;
        QVERIFY2(run.succeeded(), "the walk failed: see its account above");

        // The brand is not among the variables set above, so this literal has to agree with what
        // the walk leaves in the deal.
        QCOMPARE(one("SELECT brand_name FROM public.planner_card_deals WHERE card_id = $1", card), QStringLiteral("Boat"));
        // "1.5L" is one and a half lakh.
        QCOMPARE(storedFee, QStringLiteral("150000"));
        // concat_ws leaves out NULLs: a link stored without a platform would come back with no
        // "|youtube" and fail the comparison.
        QCOMPARE(one("SELECT concat_ws('|', url, platform) FROM public.planner_card_live_posts WHERE card_id = $1", card),
                 postLink + QStringLiteral("|youtube"));
        // Checks text, author and place in one string. concat_ws writes a boolean as "t" or "f",
        // so the closing "t" says the comment starts a thread of its own. Had nothing been sent,
        // the newest match would be the owner's seeded reply, which differs in its text and ends
        // in "f".
        QCOMPARE(one("SELECT concat_ws('|', body, author_user_id::text, parent_id IS NULL) "
                     "FROM public.planner_script_comments WHERE card_id = $1 AND author_kind <> 'visitor' "
                     "ORDER BY created_at DESC LIMIT 1",
                     card),
                 comment + u'|' + user.id + QStringLiteral("|t"));
    }
};

QTEST_GUILESS_MAIN(TestRealBinaryCardFeatures)
#include "tst_realbinarycardfeatures.moc"
