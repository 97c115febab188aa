// The real program under Xvfb with a seeded account (notes, some pinned; a workspace the user
// owns with teammates and a pending invitation): the Notes and the Team sections, light and dark,
// photographed from the display once the stores have come in. The sections are reached as a user
// would, from the sidebar.


#include "tests/LocalBackend/BackendFixture.h"
#include "tests/ShellBackend/ProgramOnScreen.h"

#include <QDir>
#include <QImage>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace BackendFixture;

namespace {

void seed(const User &user)
{
    const QByteArray me = user.id.toUtf8();
    sql("INSERT INTO public.planner_notes (user_id, title, body, is_pinned, updated_at) VALUES "
        "($1::uuid, 'Sponsor list', 'Brands to pitch for the spring series', true, now() - interval '2 hours'), "
        "($1::uuid, 'Q&A questions', 'What camera do you use?\nHow long does an edit take?', false, "
        "now() - interval '1 day'), "
        "($1::uuid, '', 'Lighting notes for the studio tour\nkey light left, fill right', false, "
        "now() - interval '3 days')",
        {me});
    const QString org = sql("INSERT INTO public.organizations (name, owner_id) VALUES ('Studio crew', $1) RETURNING id",
                            {me})
                            .value(0)
                            .value(0);
    const QList<std::pair<QString, QByteArray>> crew{{"shot-editor", "editor"}, {"shot-admin", "admin"}};
    for (const auto &[tag, role] : crew) {
        const User mate = signedInUser(tag);
        sql("INSERT INTO public.organization_members (organization_id, user_id, role) VALUES ($1, $2, $3)",
            {org.toUtf8(), mate.id.toUtf8(), role});
        sql("UPDATE public.profiles SET full_name = $2 WHERE id = $1",
            {mate.id.toUtf8(), role == "admin" ? QByteArray("Riley Admin") : QByteArray("Sam Editor")});
    }
    sql("UPDATE public.profiles SET active_organization_id = $1, full_name = 'Alex Owner' WHERE id = $2",
        {org.toUtf8(), me});
    sql("INSERT INTO public.organization_invites (organization_id, email, role, invited_by, token_hash) "
        "VALUES ($1, 'guest@example.com', 'viewer', $2, md5(random()::text))",
        {org.toUtf8(), me});
}

} // namespace

class TestRealBinaryNotesTeam : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        for (const char *tool : {"Xvfb", "xdotool", "xwd", "xwdtopnm", "pnmtopng"})
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                QSKIP(qPrintable(QStringLiteral("%1 is not installed").arg(QLatin1String(tool))));
    }

    void notesAndTeamOnScreen_data()
    {
        QTest::addColumn<QString>("appearance");
        QTest::newRow("light") << "light";
        QTest::newRow("dark") << "dark";
    }
    void notesAndTeamOnScreen()
    {
        QFETCH(QString, appearance);
        constexpr int width = 1180;
        QTemporaryDir home;
        const User user = signedInUser(QStringLiteral("notes-team-shot"));
        seed(user);
        const QProcessEnvironment env
            = ProgramOnScreen::signedIn(home, user, {{QStringLiteral("olvar.appearance"), appearance}});

        ProgramOnScreen program;
        QVERIFY(program.start(env, QSize(width, 820),
                              {QStringLiteral("-qwindowgeometry"), QStringLiteral("%1x820+0+0").arg(width),
                               QStringLiteral("olvarplanner://home")}));
        int still = 0;
        program.settled(still);

        // The sidebar's Notes entry, then Team (below the workspace switcher). The switcher's row
        // appears once the workspaces have come in and moves both down; on a busy machine that can
        // be after the first clicks, so they are made again until Team shows.
        QImage notes;
        QImage team;
        for (int attempt = 0; attempt < 3 && notes == team; ++attempt) {
            program.click(QPoint(65, 308));
            notes = program.settled(still);
            program.click(QPoint(65, 342));
            team = program.settled(still);
        }

        const QString pictures = qEnvironmentVariable("OLVAR_PICTURES_DIR", QDir::tempPath());
        QDir().mkpath(pictures);
        notes.save(pictures + QStringLiteral("/notes-real-%1.png").arg(appearance));
        team.save(pictures + QStringLiteral("/team-real-%1.png").arg(appearance));

        const bool running = program.isRunning();
        const QByteArray output = program.stop();
        const qsizetype fault = output.indexOf("ERROR: AddressSanitizer");
        QVERIFY2(running, output.mid(fault < 0 ? std::max<qsizetype>(0, output.size() - 4000) : fault, 4000).constData());

        QVERIFY(!notes.isNull());
        QVERIFY(!team.isNull());
        QVERIFY2(notes != team, "the sidebar did not move from Notes to Team");
    }
};

QTEST_GUILESS_MAIN(TestRealBinaryNotesTeam)
#include "tst_realbinarynotesteam.moc"
