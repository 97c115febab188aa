/*
 * Checks what a sign-out leaves behind: the reason kept in QSettings, the notice text made from it
 * and the cleanup callbacks that run. Most tests hand RootController::stateChanged an old and a
 * new state, then read the result back through fresh QSettings objects, so the settings are the
 * state they share and init() must empty them before each test. Others cover account deletion, the
 * time limit on password reset requests and the conditions under which a widget sign-in file is
 * accepted.
 */
#include "OlvarApp/Shell/AccountActions.h"
#include "OlvarApp/Services/ResetLinkGuard.h"
#include "OlvarApp/Shell/RootController.h"
#include "OlvarApp/Services/SignOutNotice.h"
#include "tests/Support/AwaitTask.h"

#include "OlvarCore/AppGroup/SharedStore.h"

#include "tests/Support/AwaitTask.h"

#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <stdexcept>

#include <sys/stat.h>

using State = AuthSessionState;

class TestSignOutNotice : public QObject
{
    Q_OBJECT

    QTemporaryDir m_group;
    // One counter for all three callbacks: 3 is the total after one sign-out, 0 means none ran.
    int m_cleared = 0;

    // Each call builds a new controller, so two stateChanged calls in a test act like two runs of
    // the app: no member carries over, only what was stored. The callbacks capture this, so a
    // controller must not outlive the test object.
    RootController controller(SignOutNotice::AppVersion app = {QStringLiteral("2.3"), QStringLiteral("41")})
    {
        return RootController({[this] { ++m_cleared; }, [this] { ++m_cleared; }, [this] { ++m_cleared; }}, app);
    }
    static State signedIn() { return State::signedIn(OlvarUser{QStringLiteral("u-1"), QStringLiteral("a@b.c")}); }
    // A missing key reads as an empty string, which is how the data rows express "no reason
    // stored".
    static QString reason() { return QSettings().value(QLatin1String(SignOutNotice::reasonKey)).toString(); }

private slots:
    void initTestCase()
    {
        // Comes before any settings are touched, so that standard paths lead to Qt's test
        // locations and not to the real user's files.
        QStandardPaths::setTestModeEnabled(true);
        qputenv("OLVAR_GROUP_DIR", m_group.path().toUtf8());
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    }
    void init()
    {
        // QTest runs init() before every data row too, so a reason or user id stored by one row
        // can't decide the next.
        QSettings().clear();
        m_cleared = 0;
    }

    void reasons_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<bool>("userInitiated");
        QTest::addColumn<bool>("everSignedIn");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<bool>("hasMessage");
        // The same step from Loading to signed out as in the next row; only everSignedIn differs,
        // and without it nothing is stored or shown.
        QTest::newRow("first launch, never signed in") << int(State::Kind::Loading) << false << false << "" << false;
        QTest::newRow("launch without saved sign-in")
            << int(State::Kind::Loading) << false << true << "noSessionAtLaunch" << true;
        // This row and the next make the same transition. The user's mark alone decides between
        // userSignOut, which needs no message, and serverRevoked, which has one.
        QTest::newRow("user signed out") << int(State::Kind::SignedIn) << true << true << "userSignOut" << false;
        QTest::newRow("server ended the session")
            << int(State::Kind::SignedIn) << false << true << "serverRevoked" << true;
        QTest::newRow("left the new-password form")
            << int(State::Kind::ResettingPassword) << true << true << "cancelRecovery" << false;
    }
    void reasons()
    {
        QFETCH(int, from);
        QFETCH(bool, userInitiated);
        QFETCH(bool, everSignedIn);
        QFETCH(QString, reason);
        QFETCH(bool, hasMessage);
        QSettings().setValue(QLatin1String(SignOutNotice::hasEverSignedInKey), everSignedIn);
        // The mark has to be set before stateChanged, which reads it and uses it up.
        if (userInitiated)
            SignOutNotice::markUserInitiated();
        // Anything other than SignedIn or Loading becomes resettingPassword, so a row with a
        // further kind needs its own branch here.
        const State old = from == int(State::Kind::SignedIn) ? signedIn()
            : from == int(State::Kind::Loading)              ? State::loading()
                                                             : State::resettingPassword();
        controller().stateChanged(old, State::signedOut());
        QCOMPARE(m_cleared, 3); // snapshot, search items and notifications, in every case
        // Qualified because the fetched local variable hides the static method of the same name.
        QCOMPARE(::TestSignOutNotice::reason(), reason);
        // A mark left behind would make a later sign-out by the server count as the user's own.
        QVERIFY(!QSettings().contains(QLatin1String(SignOutNotice::userInitiatedKey)));
        QCOMPARE(SignOutNotice::message().has_value(), hasMessage);
    }

    void serverMessageCarriesVersionAndUnknownBuild()
    {
        QSettings().setValue(QLatin1String(SignOutNotice::hasEverSignedInKey), true);
        // Without a build number the notice prints "?" in its place. The checks below skip the
        // date, which varies from run to run.
        controller({QStringLiteral("2.3"), std::nullopt}).stateChanged(signedIn(), State::signedOut());
        const QString text = SignOutNotice::message().value_or(QString());
        QVERIFY2(text.startsWith(QStringLiteral("You were signed out on ")), qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("your session was ended on the server")));
        QVERIFY(text.endsWith(QStringLiteral(" (Olvar Planner 2.3, build ?)")));
    }

    void launchMessageNamesThisComputer()
    {
        QSettings().setValue(QLatin1String(SignOutNotice::hasEverSignedInKey), true);
        controller().stateChanged(State::loading(), State::signedOut());
        const QString text = SignOutNotice::message().value_or(QString());
        QVERIFY2(text.contains(QStringLiteral("the saved sign-in on this computer couldn\u2019t be read")),
                 qPrintable(text));
        QVERIFY2(!text.contains(QStringLiteral("Mac")), qPrintable(text));
    }

    // The first call stores serverRevoked. The second alone would give noSessionAtLaunch, but a
    // launch must not replace a reason that is already stored, or the user would lose the real
    // explanation after a restart.
    void earlierReasonStaysAtLaunch()
    {
        QSettings().setValue(QLatin1String(SignOutNotice::hasEverSignedInKey), true);
        controller().stateChanged(signedIn(), State::signedOut());
        controller().stateChanged(State::loading(), State::signedOut());
        QCOMPARE(reason(), QStringLiteral("serverRevoked"));
    }

    void unchangedStateAndSignInRunNoSignOutEffects()
    {
        // Stored beforehand so that its removal by the later sign-in can be seen.
        QSettings().setValue(QLatin1String(SignOutNotice::reasonKey), QStringLiteral("serverRevoked"));
        controller().stateChanged(State::signedOut(), State::signedOut());
        QCOMPARE(m_cleared, 0);
        controller().stateChanged(State::signedOut(), signedIn());
        QVERIFY(!QSettings().contains(QLatin1String(SignOutNotice::reasonKey)));
        QVERIFY(QSettings().value(QLatin1String(SignOutNotice::hasEverSignedInKey)).toBool());
        QCOMPARE(QSettings().value(QLatin1String(RootController::lastUserKey)).toString(), QStringLiteral("u-1"));
    }

    // A start signed in as the same user as before leaves the settings file as it is: writing it
    // replaces the file and waits for the disk on the way to the first frame.
    void signingInAgainAsTheSameUserWritesNothing()
    {
        controller().stateChanged(State::loading(), signedIn());
        QSettings().sync();
        const auto inode = [] {
            // The struct keyword is required, as stat is also the name of the function called
            // below.
            struct stat info
            {
            };
            return stat(QFile::encodeName(QSettings().fileName()).constData(), &info) == 0 ? info.st_ino : 0;
        };
        // A replaced file gets another inode, so an equal number means no write. A failed lookup
        // gives 0, and the next check keeps two failures from passing as equal.
        const auto before = inode();
        QVERIFY(before != 0);
        controller().stateChanged(State::loading(), signedIn());
        QSettings().sync();
        QCOMPARE(inode(), before);
        // Another id has to be stored, so this time the file must change. It also proves that the
        // inode check can notice a write.
        controller().stateChanged(State::loading(),
                                  State::signedIn(OlvarUser{QStringLiteral("u-2"), QStringLiteral("d@e.f")}));
        QSettings().sync();
        QVERIFY(inode() != before);
        QCOMPARE(QSettings().value(QLatin1String(RootController::lastUserKey)).toString(), QStringLiteral("u-2"));
    }

    void failedAccountDeletionLeavesNoUserMark()
    {
        QSettings().setValue(QLatin1String(SignOutNotice::hasEverSignedInKey), true);
        // The co_return after the throw is never reached, but it makes the lambda a coroutine:
        // without it the exception would leave the call itself instead of the task.
        const std::optional<QString> failure = await(AccountActions::deleteAccount([]() -> QCoro::Task<void> {
            throw std::runtime_error("Couldn't delete your account (status 500).");
            co_return;
        }));
        QCOMPARE(failure, std::optional(QStringLiteral("Couldn't delete your account (status 500).")));
        // The server ends the session later: the user did not ask for that sign-out.
        controller().stateChanged(signedIn(), State::signedOut());
        QCOMPARE(reason(), QStringLiteral("serverRevoked"));

        // A deletion that succeeds does leave the mark. The next sign-out starts from SignedIn, so
        // its reason replaces the stored serverRevoked.
        bool deleted = false;
        QCOMPARE(await(AccountActions::deleteAccount([&]() -> QCoro::Task<void> {
                     deleted = true;
                     co_return;
                 })),
                 std::nullopt);
        QVERIFY(deleted);
        controller().stateChanged(signedIn(), State::signedOut());
        QCOMPARE(reason(), QStringLiteral("userSignOut"));
    }

    void resetLinksAreExchangedWithoutAskingOnlyRightAfterARequest()
    {
        const QDateTime now = QDateTime::currentDateTimeUtc();
        QVERIFY(!ResetLinkGuard::wasRequestedRecently(now));
        ResetLinkGuard::noteRequested(now.addSecs(-30 * 60));
        QVERIFY(ResetLinkGuard::wasRequestedRecently(now));
        // The request is 30 + 31 = 61 minutes old by then and has expired, while 30 minutes still
        // counted.
        QVERIFY(!ResetLinkGuard::wasRequestedRecently(now.addSecs(31 * 60)));
        // The newer note replaces the older one, which at 30 minutes would still have counted.
        ResetLinkGuard::noteRequested(now.addSecs(60)); // a clock that went back counts as no request
        QVERIFY(!ResetLinkGuard::wasRequestedRecently(now));
    }

    void widgetAuthFileIsTrustedOnlyWhenPrivateAndOfTheLastUser_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("fileUser");
        QTest::addColumn<bool>("trusted");
        // The modes are octal. The two rows after this keep the right user and change only the
        // mode; the last keeps 0600 and changes only the user, so each refusal has one cause.
        QTest::newRow("0600, last user") << 0600 << "u-1" << true;
        QTest::newRow("readable by the group") << 0640 << "u-1" << false;
        QTest::newRow("readable by all") << 0644 << "u-1" << false;
        QTest::newRow("another user's record") << 0600 << "u-2" << false;
    }
    void widgetAuthFileIsTrustedOnlyWhenPrivateAndOfTheLastUser()
    {
        QFETCH(int, mode);
        QFETCH(QString, fileUser);
        QFETCH(bool, trusted);
        QSettings().setValue(QLatin1String(RootController::lastUserKey), QStringLiteral("u-1"));
        const QString path = m_group.filePath(QStringLiteral("widget-auth.json"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(Json::encode(SharedAuth(QStringLiteral("http://127.0.0.1:1"), QStringLiteral("k"),
                                           QStringLiteral("a"), QStringLiteral("r"), 1, fileUser)));
        file.close();
        // Set explicitly because truncating keeps the mode an earlier row gave this same file, and
        // a new file's mode depends on the umask.
        QVERIFY(::chmod(QFile::encodeName(path).constData(), mode_t(mode)) == 0);
        QCOMPARE(RootController::trustedWidgetAuthFile(path).has_value(), trusted);

        // Emptied first, so that a record found afterwards can only come from this import.
        await(SharedStore::clearAuth());
        await(RootController::importWidgetAuthFile(m_group.path()));
        QCOMPARE(await(SharedStore::loadAuth()).has_value(), trusted);
        await(SharedStore::clearAuth());
    }
};

QTEST_GUILESS_MAIN(TestSignOutNotice)
#include "tst_signoutnotice.moc"
