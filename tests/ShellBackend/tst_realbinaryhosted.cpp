// The real program under Xvfb as a team runs it against a hosted deployment: the five settings
// name a REST and auth front of its own (a second server over the fixture's database, with keys
// of its own, standing in for the hosted service), the web API running alone with that front's
// signing secret, and the fixture's media host as the shared media storage. The user signs in by
// typing into the window and opens Boards, whose board comes from the front.

#include "tests/HostedDeployment/StandaloneWebApi.h"
#include "tests/LocalBackend/BackendFixture.h"
#include "tests/LocalBackend/ExtraServer.h"
#include "tests/ShellBackend/ProgramEnvironment.h"
#include "tests/ShellBackend/TypedSignIn.h"

#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

using namespace BackendFixture;

class TestRealBinaryHosted : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (const QString tool = TypedSignIn::missingTool(); !tool.isEmpty())
            QSKIP(qPrintable(tool + QStringLiteral(" is not installed")));
    }

    void signsInAndLoadsABoard()
    {
        const Info fixture = info();
        const ExtraServer front({}, ExtraServer::Keys::Own);
        QVERIFY2(!front.url.isEmpty(), "the REST and auth front did not start");
        QVERIFY(front.key != fixture.key.toUtf8());
        QTemporaryDir home;
        const StandaloneWebApi webApi({fixture.databaseUrl, QDir(front.dataDir()).filePath("jwt-secret"),
                                       QDir(fixture.dataDir).filePath("media"), home.filePath("mail"),
                                       fixture.mediaUrl});
        QVERIFY2(!webApi.url.isEmpty(), "the web API did not start");

        // The account exists already (the front and the fixture share the database); the program
        // signs in through the front.
        const QString password = QStringLiteral("typed for the hosted front");
        const User user = signedInUser(QStringLiteral("hosted-front"), password);
        const QString board = sql("INSERT INTO public.planner_boards (user_id, title) VALUES ($1::uuid, "
                                  "'Hosted channel') RETURNING id",
                                  {user.id.toUtf8()})
                                  .value(0)
                                  .value(0);
        for (const char *title : {"Studio tour", "Ten lighting tips", "Q&A with viewers"})
            sql("INSERT INTO public.planner_cards (board_id, user_id, title, status) VALUES ($1::uuid, $2::uuid, $3, "
                "'scripting')",
                {board.toUtf8(), user.id.toUtf8(), title});

        Info hosted;
        hosted.url = front.url;
        hosted.key = QString::fromUtf8(front.key);
        QProcessEnvironment env = signInEnvironment(home.path(), hosted, user.email, password);
        env.insert("OLVAR_WEB_API_URL", webApi.url);
        env.insert("OLVAR_MEDIA_URL", fixture.mediaUrl);
        env.insert("OLVAR_MEDIA_CA_FILE", fixture.mediaCaFile);
        // Boards (Ctrl+3) in the main window, which has the keyboard once the sign-in window is
        // gone only when given it; then time for the board to come in and the window to settle.
        env.insert("AFTER_SIGNIN", "main=$(xdotool search --onlyvisible --name '^Olvar Planner$' | head -n 1); "
                                   "xdotool windowfocus --sync \"$main\"; sleep 0.5; xdotool key ctrl+3; sleep 12");
        const QString folder = qEnvironmentVariable("OLVAR_PICTURES_DIR", QDir::tempPath());
        QDir().mkpath(folder);
        const TypedSignIn::Pictures shots = TypedSignIn::prepare(env, home.path(), folder, "real-hosted");

        const TypedSignIn::Outcome outcome = TypedSignIn::run(env, user.id);
        QVERIFY(outcome.started);
        QVERIFY2(outcome.signedIn, outcome.output.constData());
        QVERIFY2(outcome.cleanExit, outcome.output.constData());
        const QImage boards(shots.mainWindow);
        QVERIFY2(!boards.isNull(), qPrintable(shots.mainWindow));
        QVERIFY(boards != QImage(shots.signIn));
    }
};

QTEST_GUILESS_MAIN(TestRealBinaryHosted)
#include "tst_realbinaryhosted.moc"
