// A team made on one machine with the real program under Xvfb: user A makes two workspaces on the
// local backend's web page, the program opens on the first and A switches to the second from the
// sidebar, then invites B from the Team screen. B accepts through the mailed link on the
// invitation page and B reads the shared board; A's open Team screen lists B as a member at once,
// B's chat message reaches A's open board chat live, and A changes B's
// role from the Team screen. The walk is team_join_on_screen.py; this
// suite plays B and checks the server. Light and dark.

#include "tests/LocalBackend/BackendFixture.h"
#include "tests/LocalBackend/PageBrowser.h"
#include "tests/ShellBackend/ProgramOnScreen.h"
#include "tests/ShellBackend/ScriptOnScreen.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace BackendFixture;

namespace {

QString teamJoinValue(const QByteArray &statement, const QList<QByteArray> &params)
{
    return sql(statement, params).value(0).value(0);
}

// The link of the newest invitation mailed to the address, as its recipient opens it.
QString teamJoinMailedLink(const QString &address)
{
    QString link;
    QDateTime newest;
    const QDir mail(info().mailDir);
    for (const QString &name : mail.entryList({QStringLiteral("*.json")}, QDir::Files)) {
        QFile file(mail.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QJsonObject message = QJsonDocument::fromJson(file.readAll()).object();
        const QDateTime at = QFileInfo(file).lastModified();
        if (message.value(QLatin1String("to")).toString() == address.toLower()
            && message.value(QLatin1String("type")).toString() == QLatin1String("invite") && (link.isEmpty() || at >= newest)) {
            link = message.value(QLatin1String("link")).toString();
            newest = at;
        }
    }
    return link;
}

// B, in a browser: opens the link, signs in and accepts. True once the page says B joined.
bool teamJoinAccept(const QString &link, const User &invitee)
{
    const QString path = QUrl(link).path();
    PageBrowser browser;
    return browser.get(path).status == 200 && browser.signIn(path, QStringLiteral("sign-in"), invitee.email).status == 200
        && browser.submit(path, QStringLiteral("accept"), {}).status == 200
        && browser.last.body.contains("You're now an editor in");
}

} // namespace

class TestRealBinaryTeamJoin : public QObject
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

    void makeAWorkspaceInviteAndWorkTogether_data()
    {
        QTest::addColumn<QString>("appearance");
        QTest::newRow("light") << "light";
        QTest::newRow("dark") << "dark";
    }
    void makeAWorkspaceInviteAndWorkTogether()
    {
        QFETCH(QString, appearance);
        QTemporaryDir home;
        const User owner = signedInUser(QStringLiteral("team-join-owner"));
        const User invitee = signedInUser(QStringLiteral("team-join-invitee"));
        sql("UPDATE public.profiles SET full_name = 'Blake Invitee' WHERE id = $1", {invitee.id.toUtf8()});
        const QString first = QStringLiteral("Solo studio");
        const QString workspace = QStringLiteral("Join crew");

        // A makes both workspaces on the page, as a person would in a browser.
        PageBrowser browser;
        browser.get(QStringLiteral("/workspaces"));
        QCOMPARE(browser.signIn(QStringLiteral("/workspaces/sign-in"), {}, owner.email).status, 200);
        for (const QString &name : {first, workspace})
            QCOMPARE(browser.submit(QStringLiteral("/workspaces/create"), {}, {{QStringLiteral("name"), name}}).status, 200);
        const QByteArray crew = teamJoinValue("SELECT id FROM public.organizations WHERE owner_id = $1 AND name = $2",
                                              {owner.id.toUtf8(), workspace.toUtf8()})
                                    .toUtf8();
        // The board the two will share, made by A in the workspace.
        const QByteArray board = teamJoinValue("INSERT INTO public.planner_boards (user_id, organization_id, title) "
                                               "VALUES ($1, $2, 'Crew board') RETURNING id",
                                               {owner.id.toUtf8(), crew})
                                     .toUtf8();

        const QString flags = home.filePath(QStringLiteral("flags"));
        QVERIFY(QDir().mkpath(flags));
        const QString pictures = qEnvironmentVariable("OLVAR_PICTURES_DIR", QDir::tempPath());
        QDir().mkpath(pictures);
        QProcessEnvironment env = ProgramOnScreen::signedIn(home, owner, {{QStringLiteral("olvar.appearance"), appearance}});
        env.insert(QStringLiteral("PROGRAM"), qEnvironmentVariable("OLVAR_PLANNER_PROGRAM"));
        env.insert(QStringLiteral("FIRST"), first);
        env.insert(QStringLiteral("WORKSPACE"), workspace);
        env.insert(QStringLiteral("INVITEE"), invitee.email);
        env.insert(QStringLiteral("MEMBER"), QStringLiteral("Blake Invitee"));
        const QString message = QStringLiteral("Footage is uploaded");
        env.insert(QStringLiteral("MESSAGE"), message);
        env.insert(QStringLiteral("APPEARANCE"), appearance);
        env.insert(QStringLiteral("PICTURES"), pictures);
        env.insert(QStringLiteral("FLAGS"), flags);

        ScriptOnScreen run;
        QVERIFY(run.start(env, QSize(1280, 860), QStringLiteral("team_join_on_screen.py")));
        const auto raise = [&](const char *name) { QFile(flags + QLatin1Char('/') + QLatin1String(name)).open(QIODevice::WriteOnly); };
        const auto raised = [&](const char *name) { return QFile::exists(flags + QLatin1Char('/') + QLatin1String(name)); };
        bool boardSeenByB = false;
        QDeadlineTimer deadline(540000);
        while (run.isRunning() && !deadline.hasExpired()) {
            run.waitForFinished(500);
            for (const char *round : {"switch-1"}) {
                if (!raised(round) || raised((QByteArray(round) + "-stored").constData()))
                    continue;
                QFile chosen(flags + QLatin1Char('/') + QLatin1String(round));
                if (chosen.open(QIODevice::ReadOnly)
                    && teamJoinValue("SELECT o.name FROM public.profiles p JOIN public.organizations o "
                                     "ON o.id = p.active_organization_id WHERE p.id = $1",
                                     {owner.id.toUtf8()})
                        == QString::fromUtf8(chosen.readAll()))
                    raise((QByteArray(round) + "-stored").constData());
            }
            if (raised("invited") && !raised("joined")) {
                const QString link = teamJoinMailedLink(invitee.email);
                if (!link.isEmpty() && teamJoinAccept(link, invitee)) {
                    // B reads the shared board through the same REST front the program uses.
                    const Reply boards = request("GET",
                                                 info().url + QStringLiteral("/rest/v1/planner_boards?select=title&id=eq.")
                                                     + QString::fromUtf8(board),
                                                 {}, keyHeaders(invitee.accessToken));
                    boardSeenByB = boards.array().size() == 1;
                    raise("joined");
                }
            }
            if (raised("chat-open") && !raised("written")) {
                const Reply sent = request(
                    "POST", info().url + QStringLiteral("/rest/v1/planner_board_chat"),
                    QJsonDocument(QJsonObject{{QStringLiteral("board_id"), QString::fromUtf8(board)},
                                              {QStringLiteral("organization_id"), QString::fromUtf8(crew)},
                                              {QStringLiteral("user_id"), invitee.id},
                                              {QStringLiteral("body_text"), message}})
                        .toJson(QJsonDocument::Compact),
                    keyHeaders(invitee.accessToken));
                QVERIFY2(sent.status == 201, sent.body.constData());
                raise("written");
            }
            if (raised("role-changed") && !raised("role-stored")
                && teamJoinValue("SELECT role FROM public.organization_members WHERE organization_id = $1 AND user_id = $2",
                                 {crew, invitee.id.toUtf8()})
                    == QLatin1String("viewer"))
                raise("role-stored");
        }
        const QByteArray output = run.finish();
        qInfo().noquote() << output;
        QVERIFY2(run.succeeded(), "the walk failed: see its account above");

        QVERIFY(boardSeenByB);
        QCOMPARE(teamJoinValue("SELECT status || ':' || role FROM public.organization_members "
                               "WHERE organization_id = $1 AND user_id = $2",
                               {crew, invitee.id.toUtf8()}),
                 QStringLiteral("active:viewer"));
        QCOMPARE(teamJoinValue("SELECT status FROM public.organization_invites WHERE organization_id = $1", {crew}),
                 QStringLiteral("accepted"));
    }
};

QTEST_GUILESS_MAIN(TestRealBinaryTeamJoin)
#include "tst_realbinaryteamjoin.moc"
