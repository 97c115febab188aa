/*
 * Drives a session from sign-in to sign-out against the fixture backend and checks what it builds,
 * in which order, and what it leaves behind. Sign-in creates the stores one after another and
 * returns; follow-up tasks then start realtime, so those results are waited for. Sign-out drops
 * the stores first and changes the state afterwards. Refused sign-ins must leave no stores and no
 * session, and a log capture around a whole run checks that neither the password nor a token is
 * logged.
 */
#include "AuthSessionHarness.h"

#include "OlvarData/Boards/BoardsStore.h"
#include "OlvarData/CardSections/CardSectionsStore.h"
#include "OlvarData/CardVoiceNotes/CardVoiceNotesStore.h"
#include "OlvarData/Ideas/IdeasStore.h"
#include "OlvarData/Notes/NotesStore.h"
#include "OlvarData/PendingOps/PendingOps.h"
#include "OlvarData/Team/TeamStore.h"
#include "OlvarData/Todos/TodosStore.h"

#include "OlvarCore/AppGroup/SharedStore.h"

#include "Platform/BackendClient/BackendError.h"

#include <QLoggingCategory>
#include <QSet>
#include <QTest>

using namespace AuthSessionHarness;

namespace {

// Every line any category logs while it lives, debug included.
class FullLog
{
public:
    FullLog()
    {
        current() = this;
        // Without this rule, categories with debug output switched off would never reach the
        // handler. The destructor's empty rule set lifts it again.
        QLoggingCategory::setFilterRules(QStringLiteral("*.debug=true"));
        m_previous = qInstallMessageHandler(&FullLog::handle);
    }
    ~FullLog()
    {
        qInstallMessageHandler(m_previous);
        QLoggingCategory::setFilterRules(QString());
        current() = nullptr;
    }
    const QStringList &lines() const { return m_lines; }

private:
    static FullLog *&current()
    {
        static FullLog *log = nullptr;
        return log;
    }
    static void handle(QtMsgType, const QMessageLogContext &context, const QString &message)
    {
        // The category goes in front of the message so that a failing line shows where it came
        // from; a message can come without one.
        if (FullLog *log = current())
            log->m_lines.append(QString::fromUtf8(context.category ? context.category : "") + QLatin1Char(' ')
                                + message);
    }

    QtMessageHandler m_previous = nullptr;
    QStringList m_lines;
};

} // namespace

class TestAuthSessionSignIn : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { isolateProcess(); }
    void passwordSignInFillsStateAndStoresInOrder();
    void signOutTearsEverythingDown();
    void refusedSignInsLeaveTheSessionAlone();
};

void TestAuthSessionSignIn::passwordSignInFillsStateAndStoresInOrder()
{
    const BackendFixture::User user = BackendFixture::signedInUser(QStringLiteral("signin"), password);
    Session s;
    QStringList created;
    // Generic because the signals are passed as member pointers. The name is captured by value and
    // the list by reference, so the list ends up in emission order.
    const auto record = [&](auto signal, const char *name) {
        connect(s.session.get(), signal, this, [&created, name] { created.append(QLatin1String(name)); });
    };
    record(&AuthSession::todosStoreChanged, "todos");
    record(&AuthSession::boardsStoreChanged, "boards");
    record(&AuthSession::ideasStoreChanged, "ideas");
    record(&AuthSession::notesStoreChanged, "notes");
    record(&AuthSession::teamStoreChanged, "team");
    record(&AuthSession::cardVoiceNotesStoreChanged, "voice notes");
    record(&AuthSession::cardSectionsChanged, "card sections");

    // The session under test signs in for itself, so the tokens it receives are added as they
    // arrive, including those a refresh brings.
    QSet<QString> secrets{password, QString::fromUtf8(user.accessToken), user.refreshToken};
    connect(s.auth(), &AuthClient::authStateChanged, this,
            [&secrets](AuthChangeEvent, const std::optional<BackendSession> &session) {
                if (session)
                    secrets << session->accessToken << session->refreshToken;
            });

    {
        // Opened before the sign-in and kept until after the sign-out, so that the full refresh
        // and the teardown are covered too.
        const FullLog log;
        await(s->signIn(user.email, password, std::nullopt));

        QVERIFY(s->state().isSignedIn());
        QCOMPARE(s->userID(), user.id.toLower());
        // Exact equality also means that each of these signals fired just once during the sign-in.
        QCOMPARE(created, (QStringList{"todos", "boards", "ideas", "notes", "team", "voice notes", "card sections"}));
        QCOMPARE(PendingOps::shared().userID(), std::optional<QString>(user.id.toLower()));
        QCOMPARE(s->todosStore()->organizationID(), std::nullopt);

        // The follow-up tasks run once the routine has returned.
        QTRY_VERIFY(s->boardsStore()->realtimeStarted());
        QTRY_VERIFY(s->notesStore()->hasRealtimeTask());
        const std::optional<SharedAuth> shared = await(SharedStore::loadAuth());
        QVERIFY(shared);
        QCOMPARE(shared->userID, user.id.toLower());
        QCOMPARE(shared->supabaseURL, fixtureConfig().url.toString());
        QCOMPARE(shared->accessToken, s.auth()->currentSession()->accessToken);

        await(s->refreshAll());
        QVERIFY(s->lastRefreshAllAt().isValid());
        await(s->signOut());

        // With no lines captured, the loop below would pass without checking anything.
        QVERIFY(!log.lines().isEmpty());
        for (const QString &line : log.lines()) {
            // An empty token has to be skipped, as every string contains the empty one.
            for (const QString &secret : std::as_const(secrets))
                QVERIFY2(secret.isEmpty() || !line.contains(secret), qPrintable(line.left(80)));
        }
    }
}

void TestAuthSessionSignIn::signOutTearsEverythingDown()
{
    const BackendFixture::User user = BackendFixture::signedInUser(QStringLiteral("signout"), password);
    Session s;
    await(s->signIn(user.email, password, std::nullopt));
    QTRY_VERIFY(s->boardsStore()->realtimeStarted());
    // Clears itself when the store is deleted, which a raw pointer could not show.
    QPointer<BoardsStore> boards = s->boardsStore();
    const qint64 epoch = s->workspaceEpoch();

    // The task runs eagerly up to its first suspension, so the flag and the missing stores can be
    // checked before anything is awaited. It is kept in a variable to be finished below.
    QCoro::Task<void> first = s->signOut();
    QVERIFY(s->isSigningOut());
    QVERIFY(!s->todosStore() && !s->boardsStore() && !s->ideasStore() && !s->notesStore() && !s->teamStore()
            && !s->cardVoiceNotesStore() && !s->cardSections());
    // The stores vanish before the state changes.
    QVERIFY(s->state().isSignedIn());
    await(s->signOut()); // returns at once while the first one runs
    QVERIFY(s->isSigningOut());
    await(std::move(first));

    QCOMPARE(s->state(), AuthSessionState::signedOut());
    QVERIFY(!s->isSigningOut());
    // Up by one in total: the second call, which returned at once, must not count again.
    QCOMPARE(s->workspaceEpoch(), epoch + 1);
    QVERIFY(s->workspaces().isEmpty());
    QCOMPARE(s->organizationID(), std::nullopt);
    QVERIFY(!await(SharedStore::loadAuth()));
    QVERIFY(!s.auth()->currentSession());
    QVERIFY(!PendingOps::shared().userID());
    QTRY_VERIFY(!boards); // dropped stores are deleted
}

void TestAuthSessionSignIn::refusedSignInsLeaveTheSessionAlone()
{
    const BackendFixture::User user = BackendFixture::signedInUser(QStringLiteral("refused"), password);
    Session s;
    QVERIFY_THROWS_EXCEPTION(BackendError, await(s->signIn(user.email, QStringLiteral("wrong"), std::nullopt)));
    // A session that was never bootstrapped is still loading, and a wrong password leaves it there
    // instead of moving it to signed out.
    QCOMPARE(s->state(), AuthSessionState::loading());
    QVERIFY(!s->todosStore());

    // A new account still has to confirm its address: no session came back, so nobody is signed
    // in and the screen learns why.
    try {
        await(s->signUp(BackendFixture::uniqueEmail(QStringLiteral("unconfirmed")), password, std::nullopt));
        // QFAIL returns from the test without throwing, so the handler below sees only an
        // exception from the sign-up itself.
        QFAIL("a sign-up without a session must not count as signed in");
    } catch (const AccountError &e) {
        QVERIFY(e.message().contains(QLatin1String("confirm")));
    }
    QVERIFY(!s->state().isSignedIn());
    QVERIFY(!s->todosStore());
    QVERIFY(!s.auth()->currentSession());
}

QTEST_GUILESS_MAIN(TestAuthSessionSignIn)
#include "tst_authsessionsignin.moc"
