#include "tests/LocalBackend/BackendFixture.h"
#include "tests/ShellBackend/ProgramEnvironment.h"
#include "tests/ShellBackend/TypedSignIn.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

namespace {

// A board with a few cards in its first stages; answers the id of the card a link opens.
QString seedBoard(const BackendFixture::User &user)
{
    const QString board = BackendFixture::sql("INSERT INTO public.planner_boards (user_id, title) VALUES "
                                              "($1::uuid, 'Main channel') RETURNING id",
                                              {user.id.toUtf8()})
                              .value(0)
                              .value(0);
    const QList<std::pair<QByteArray, QByteArray>> cards = {{"Morning routine vlog", "idea"},
                                                           {"Ten lighting tips", "scripting"},
                                                           {"Studio tour", "scripting"},
                                                           {"Gear review: new lens", "in_production"}};
    QString opened;
    for (qsizetype i = 0; i < cards.size(); ++i) {
        const QString id = BackendFixture::sql("INSERT INTO public.planner_cards (board_id, user_id, title, "
                                               "position, status, script) VALUES ($1::uuid, $2::uuid, $3, $4::int, "
                                               "$5, '<p>Open on the desk, then the reveal.</p>') RETURNING id",
                                               {board.toUtf8(), user.id.toUtf8(), cards.at(i).first,
                                                QByteArray::number(i), cards.at(i).second})
                               .value(0)
                               .value(0);
        if (i == 2)
            opened = id;
    }
    return opened;
}

} // namespace

// The real program under Xvfb, signed out, against the local backend: a sign-in is typed into its
// window as a user would, the human verification runs in the real web engine, the main window
// follows, and the program quits cleanly. It is done several times in a row (ten in the optimised
// build), each time from a fresh start, because a sign-in that corrupts the heap does not crash
// every time. The first two runs, one in each appearance, go on as a user's first minute does:
// a card of the user's board is opened from a link (as from a notification) before the quit, and
// both screens are photographed into the build folder.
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
        // The appearance of a photographed run; empty for the runs that only sign in.
        QTest::addColumn<QString>("appearance");
        const int runs = qEnvironmentVariableIntValue("OLVAR_SIGNIN_RUNS");
        for (int run = 1; run <= std::max(runs, 2); ++run)
            QTest::addRow("run %d", run) << (run == 1 ? QStringLiteral("light")
                                             : run == 2 ? QStringLiteral("dark")
                                                        : QString());
    }
    void signInTypedIntoTheWindow()
    {
        QFETCH(QString, appearance);
        const bool pictures = !appearance.isEmpty();
        QTemporaryDir home;
        const BackendFixture::Info backend = BackendFixture::info();
        const QString password = QStringLiteral("typed at the keyboard");
        const BackendFixture::User user = BackendFixture::signedInUser(QStringLiteral("typed"), password);

        const QString folder = pictures ? qEnvironmentVariable("OLVAR_PICTURES_DIR", QDir::tempPath()) : home.path();
        QDir().mkpath(folder);
        QProcessEnvironment env = signInEnvironment(home.path(), backend, user.email, password);
        const TypedSignIn::Pictures shots = TypedSignIn::prepare(
            env, home.path(), folder, pictures ? QStringLiteral("real-signin-") + appearance : QStringLiteral("real-signin"));
        if (pictures) {
            QSettings chosen(home.filePath(QStringLiteral("config/Olvar/olvar-planner.conf")), QSettings::IniFormat);
            chosen.setValue(QStringLiteral("olvar.appearance"), appearance);
            chosen.sync();
            // A second launch hands its link to the running program and ends; the card then opens
            // in the board's side panel, whose content comes over the network.
            env.insert(QStringLiteral("CARD_LINK"), QStringLiteral("olvarplanner://boards/card/") + seedBoard(user));
            env.insert(QStringLiteral("AFTER_SIGNIN"), QStringLiteral("timeout 60 \"$PROGRAM\" \"$CARD_LINK\"; sleep 8"));
        }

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
