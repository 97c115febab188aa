#include "tests/LocalBackend/BackendFixture.h"
#include "tests/ShellBackend/ProgramEnvironment.h"
#include "tests/ShellBackend/TypedSignIn.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

// The real program under Xvfb, signed out, against the local backend: a sign-in is typed into its
// window as a user would, the human verification runs in the real web engine, the main window
// follows, and the program quits cleanly. It is done several times in a row (ten in the optimised
// build), each time from a fresh start, because a sign-in that corrupts the heap does not crash
// every time. Pictures of both screens of the first run go into the build folder.
class TestRealBinarySignIn : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (const QString tool = TypedSignIn::missingTool(); !tool.isEmpty())
            QSKIP(qPrintable(tool + QStringLiteral(" is not installed")));
    }

    void signInTypedIntoTheWindow_data()
    {
        QTest::addColumn<bool>("pictures");
        const int runs = qEnvironmentVariableIntValue("OLVAR_SIGNIN_RUNS");
        for (int run = 1; run <= std::max(runs, 1); ++run)
            QTest::addRow("run %d", run) << (run == 1);
    }
    void signInTypedIntoTheWindow()
    {
        QFETCH(bool, pictures);
        QTemporaryDir home;
        const BackendFixture::Info backend = BackendFixture::info();
        const QString password = QStringLiteral("typed at the keyboard");
        const BackendFixture::User user = BackendFixture::signedInUser(QStringLiteral("typed"), password);

        const QString folder = pictures ? qEnvironmentVariable("OLVAR_PICTURES_DIR", QDir::tempPath()) : home.path();
        QDir().mkpath(folder);
        QProcessEnvironment env = signInEnvironment(home.path(), backend, user.email, password);
        const TypedSignIn::Pictures shots = TypedSignIn::prepare(env, home.path(), folder, "real-signin");

        const TypedSignIn::Outcome outcome = TypedSignIn::run(env, user.id);
        QVERIFY(outcome.started);
        QVERIFY2(outcome.signedIn, outcome.output.constData());
        QVERIFY2(outcome.cleanExit, outcome.output.constData());

        const QImage signInScreen(shots.signIn);
        const QImage mainWindow(shots.mainWindow);
        QVERIFY2(!signInScreen.isNull(), qPrintable(shots.signIn));
        QVERIFY2(!mainWindow.isNull(), qPrintable(shots.mainWindow));
        QVERIFY(signInScreen != mainWindow);
    }
};

QTEST_GUILESS_MAIN(TestRealBinarySignIn)
#include "tst_realbinarysignin.moc"
