// A team that changes while a member works, with the real program under Xvfb: A makes a workspace
// on the local backend's page and invites B, B accepts on the invitation page and works in the
// workspace in the program. A makes B a viewer, then removes B, through the web API as the Team
// screen does; B's program follows each change as it happens (no refresh, no window coming to the
// front): it photographs B's window after each, light and dark, and checks that the removed
// workspace is no longer B's remembered one.

#include "tests/LocalBackend/BackendFixture.h"
#include "tests/LocalBackend/PageBrowser.h"
#include "tests/ShellBackend/ProgramOnScreen.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace BackendFixture;

namespace {

QString teamChangeValue(const QByteArray &statement, const QList<QByteArray> &params)
{
    return sql(statement, params).value(0).value(0);
}

// What B's program remembers as its active workspace.
QString rememberedWorkspace(const QTemporaryDir &home, const User &user)
{
    const QSettings settings(home.filePath(QStringLiteral("config/Olvar/olvar-planner.conf")), QSettings::IniFormat);
    return settings.value(QStringLiteral("olvar.activeOrg.") + user.id).toString();
}

} // namespace

class TestRealBinaryTeamChange : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        for (const char *tool : {"Xvfb", "xdotool", "xwd", "xwdtopnm", "pnmtopng"})
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                QSKIP(qPrintable(QStringLiteral("%1 is not installed").arg(QLatin1String(tool))));
    }

    void aMemberMadeViewerThenRemoved_data()
    {
        QTest::addColumn<QString>("appearance");
        QTest::newRow("light") << "light";
        QTest::newRow("dark") << "dark";
    }
    void aMemberMadeViewerThenRemoved()
    {
        QFETCH(QString, appearance);
        QTemporaryDir home;
        const User owner = signedInUser(QStringLiteral("team-change-owner"));
        const User member = signedInUser(QStringLiteral("team-change-member"));
        const QString name = QStringLiteral("Creator Studio & Co");

        // A makes the workspace on the page and invites B, as the Team screen does.
        PageBrowser pages;
        pages.get(QStringLiteral("/workspaces"));
        QCOMPARE(pages.signIn(QStringLiteral("/workspaces/sign-in"), {}, owner.email).status, 200);
        QCOMPARE(pages.submit(QStringLiteral("/workspaces/create"), {}, {{QStringLiteral("name"), name}}).status, 200);
        const QByteArray crew
            = teamChangeValue("SELECT id FROM public.organizations WHERE owner_id = $1", {owner.id.toUtf8()}).toUtf8();
        QCOMPARE(request("POST", info().url + QStringLiteral("/api/team/organization/switch"),
                         QJsonDocument(QJsonObject{{QStringLiteral("organization_id"), QString::fromUtf8(crew)}})
                             .toJson(QJsonDocument::Compact),
                         {{"Authorization", "Bearer " + owner.accessToken}, {"Content-Type", "application/json"}})
                     .status,
                 200);
        const Reply invited = request(
            "POST", info().url + QStringLiteral("/api/team/invite"),
            QJsonDocument(QJsonObject{{QStringLiteral("email"), member.email}, {QStringLiteral("role"), QStringLiteral("editor")}})
                .toJson(QJsonDocument::Compact),
            {{"Authorization", "Bearer " + owner.accessToken}, {"Content-Type", "application/json"}});
        QVERIFY2(invited.status == 200, invited.body.constData());
        const QString link = invited.object().value(QLatin1String("data")).toObject().value(QLatin1String("invite_link")).toString();
        QVERIFY2(!link.isEmpty(), invited.body.constData());
        sql("INSERT INTO public.planner_boards (user_id, organization_id, title) VALUES ($1, $2, 'Crew board')",
            {owner.id.toUtf8(), crew});

        // B accepts on the invitation page, then chooses the workspace (as the switcher does).
        const QString path = QUrl(link).path();
        PageBrowser browser;
        QCOMPARE(browser.get(path).status, 200);
        QCOMPARE(browser.signIn(path, QStringLiteral("sign-in"), member.email).status, 200);
        QCOMPARE(browser.submit(path, QStringLiteral("accept"), {}).status, 200);
        QVERIFY2(browser.last.body.contains("You're now an editor in"), browser.last.body.constData());
        QCOMPARE(request("POST", info().url + QStringLiteral("/api/team/organization/switch"),
                         QJsonDocument(QJsonObject{{QStringLiteral("organization_id"), QString::fromUtf8(crew)}})
                             .toJson(QJsonDocument::Compact),
                         {{"Authorization", "Bearer " + member.accessToken}, {"Content-Type", "application/json"}})
                     .status,
                 200);

        const QProcessEnvironment env
            = ProgramOnScreen::signedIn(home, member, {{QStringLiteral("olvar.appearance"), appearance}});
        ProgramOnScreen program;
        QVERIFY(program.start(env, QSize(1180, 820),
                              {QStringLiteral("-qwindowgeometry"), QStringLiteral("1180x820+0+0"),
                               QStringLiteral("olvarplanner://boards")}));
        QTRY_COMPARE_WITH_TIMEOUT(rememberedWorkspace(home, member), QString::fromUtf8(crew), 120000);
        int still = 0;
        const QImage editor = program.settled(still);
        // Realtime is up once the board came in; give the channels a moment to join.
        QTest::qWait(3000);

        const QString pictures = qEnvironmentVariable("OLVAR_PICTURES_DIR", QDir::tempPath());
        QDir().mkpath(pictures);
        const QString memberPath = QStringLiteral("/api/team/members/") + member.id;
        const Reply demoted = request("PATCH", info().url + memberPath, R"({"role":"viewer"})",
                                      {{"Authorization", "Bearer " + owner.accessToken}, {"Content-Type", "application/json"}});
        QVERIFY2(demoted.status == 200, demoted.body.constData());
        QTest::qWait(3000);
        const QImage viewer = program.settled(still);
        viewer.save(pictures + QStringLiteral("/team-change-viewer-%1.png").arg(appearance));

        const Reply removed
            = request("DELETE", info().url + memberPath, {}, {{"Authorization", "Bearer " + owner.accessToken}});
        QVERIFY2(removed.status == 200, removed.body.constData());
        // Heard live: well before the minute after which a window coming to the front refreshes.
        QDeadlineTimer live(20000);
        while (!rememberedWorkspace(home, member).isEmpty() && !live.hasExpired())
            QTest::qWait(200);
        const bool left = rememberedWorkspace(home, member).isEmpty();
        const QImage out = program.settled(still);
        out.save(pictures + QStringLiteral("/team-change-removed-%1.png").arg(appearance));

        const bool running = program.isRunning();
        const QByteArray output = program.stop();
        QVERIFY2(running, output.right(4000).constData());
        QVERIFY2(left, "the removed workspace is still the remembered one");
        QVERIFY(!editor.isNull() && !viewer.isNull() && !out.isNull());
        QVERIFY2(out != viewer, "nothing changed on screen after the removal");
        // The server never got a write from B into the workspace B had left.
        QCOMPARE(teamChangeValue("SELECT count(*) FROM public.planner_boards WHERE user_id = $1", {member.id.toUtf8()}),
                 QStringLiteral("0"));
    }
};

QTEST_GUILESS_MAIN(TestRealBinaryTeamChange)
#include "tst_realbinaryteamchange.moc"
