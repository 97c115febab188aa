// The real program under Xvfb with a seeded account (notes, some pinned; a workspace the user
// owns with teammates and a pending invitation): the Notes and the Team sections, light and dark,
// photographed from the display once the stores have come in. The sections are reached as a user
// would, from the sidebar.

#include "OlvarCore/AppGroup/SharedStore.h"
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

// Photographs until the picture has held still for three seconds.
QImage settled(const QString &display, int &still)
{
    QImage last;
    QImage image;
    still = 0;
    for (int i = 0; i < 30 && still < 3; ++i) {
        QTest::qWait(1000);
        image = photograph(display);
        still = (!image.isNull() && image == last && i >= 3) ? still + 1 : 0;
        last = image;
    }
    return image;
}

void click(const QProcessEnvironment &env, int x, int y)
{
    QProcess tool;
    tool.setProcessEnvironment(env);
    tool.start(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(x), QString::number(y),
                                           QStringLiteral("click"), QStringLiteral("1")});
    tool.waitForFinished(20000);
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
        const QString group = home.filePath(QStringLiteral("group"));
        const Info backend = info();
        const User user = signedInUser(QStringLiteral("notes-team-shot"));
        seed(user);

        qputenv("OLVAR_GROUP_DIR", group.toUtf8());
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        await(SharedStore::saveAuth(SharedAuth(backend.url, backend.key, QString::fromUtf8(user.accessToken),
                                               user.refreshToken, double(QDateTime::currentSecsSinceEpoch() + 3600),
                                               user.id)));
        QSettings chosen(home.filePath(QStringLiteral("config/Olvar/olvar-planner.conf")), QSettings::IniFormat);
        chosen.setValue(QStringLiteral("olvar.appearance"), appearance);
        chosen.sync();

        const int number = 700 + int((QCoreApplication::applicationPid() + 250) % 500);
        const QString display = QStringLiteral(":%1").arg(number);
        QProcess xvfb;
        xvfb.start(QStringLiteral("Xvfb"),
                   {display, QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("%1x820x24").arg(width),
                    QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        QVERIFY(xvfb.waitForStarted(10000));
        QTest::qWait(1500);

        QProcessEnvironment env = programEnvironment(home.path(), group, backend);
        env.insert(QStringLiteral("DISPLAY"), display);
        QProcess app;
        app.setProcessEnvironment(env);
        app.setProcessChannelMode(QProcess::MergedChannels);
        app.start(qEnvironmentVariable("OLVAR_PLANNER_PROGRAM"),
                  {QStringLiteral("-qwindowgeometry"), QStringLiteral("%1x820+0+0").arg(width),
                   QStringLiteral("olvarplanner://home")});
        QVERIFY(app.waitForStarted(10000));
        int still = 0;
        settled(display, still);

        // The sidebar's Notes entry, then Team (below the workspace switcher).
        click(env, 65, 308);
        const QImage notes = settled(display, still);
        click(env, 65, 342);
        const QImage team = settled(display, still);

        const QString pictures = qEnvironmentVariable("OLVAR_PICTURES_DIR", QDir::tempPath());
        QDir().mkpath(pictures);
        notes.save(pictures + QStringLiteral("/notes-real-%1.png").arg(appearance));
        team.save(pictures + QStringLiteral("/team-real-%1.png").arg(appearance));

        const bool running = app.state() == QProcess::Running;
        app.terminate();
        if (!app.waitForFinished(10000))
            app.kill();
        const QByteArray output = app.readAll();
        const qsizetype fault = output.indexOf("ERROR: AddressSanitizer");
        QVERIFY2(running, output.mid(fault < 0 ? std::max<qsizetype>(0, output.size() - 4000) : fault, 4000).constData());
        xvfb.terminate();
        xvfb.waitForFinished(5000);

        QVERIFY(!notes.isNull());
        QVERIFY(!team.isNull());
        QVERIFY2(notes != team, "the sidebar did not move from Notes to Team");
    }
};

QTEST_GUILESS_MAIN(TestRealBinaryNotesTeam)
#include "tst_realbinarynotesteam.moc"
