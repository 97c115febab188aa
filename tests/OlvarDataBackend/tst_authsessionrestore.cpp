/*
 * Checks how a session comes back after a restart and how it ends once the server has dropped it.
 * The tests sign a fixture user in, arrange what is stored on the device or the server, then
 * bootstrap or probe a session and read its state. Sessions share the storage object handed to
 * them, the App Group copy and the process-wide pending queue, so the App Group copy is cleared
 * before every test. A log capture tells which source a restored session came from.
 */
#include "AuthSessionHarness.h"

#include "OlvarData/Cache/JSONDiskCache.h"
#include "OlvarData/PendingOps/PendingOps.h"

#include "OlvarCore/AppGroup/SharedStore.h"
#include "OlvarCore/Json/JsonCodec.h"
#include "OlvarCore/Rules/DateKey.h"

#include <QLoggingCategory>
#include <QTest>

using namespace AuthSessionHarness;

namespace {

// The lines of the session's own log category, in order.
class AuthLog
{
public:
    AuthLog()
    {
        // The instance is published before the handler goes in, as the static handler reaches the
        // lines only through it. The destructor undoes both in reverse order, so no message
        // arrives for an object that is gone.
        current() = this;
        m_previous = qInstallMessageHandler(&AuthLog::handle);
    }
    ~AuthLog()
    {
        qInstallMessageHandler(m_previous);
        current() = nullptr;
    }
    int count(const QString &line) const { return int(m_lines.count(line)); }

private:
    static AuthLog *&current()
    {
        static AuthLog *log = nullptr;
        return log;
    }
    static void handle(QtMsgType, const QMessageLogContext &context, const QString &message)
    {
        if (AuthLog *log = current(); log && qstrcmp(context.category, "com.olvar.planner.auth") == 0)
            log->m_lines.append(message);
    }

    QtMessageHandler m_previous = nullptr;
    QStringList m_lines;
};

// Has to match the logged text exactly, as count() compares whole lines. A stale text would still
// satisfy the checks for zero; the accepted row of the App Group test, which expects one, guards
// against that.
const QString recoveryLine = QStringLiteral("bootstrap: no Keychain session, recovering from the App Group");

} // namespace

class TestAuthSessionRestore : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { isolateProcess(); }
    // Runs before every test function and data row. A copy left by an earlier sign-in could
    // otherwise sign the next session in.
    void init() { await(SharedStore::clearAuth()); }
    void bootstrapRestoresTheStoredSession();
    void bootstrapFromTheAppGroupCopy_data();
    void bootstrapFromTheAppGroupCopy();
    void livenessSignsOutARevokedSession();
    void offlineCreatesReplayAfterAnExpiredToken();
};

void TestAuthSessionRestore::bootstrapRestoresTheStoredSession()
{
    const BackendFixture::User user = BackendFixture::signedInUser(QStringLiteral("restore"), password);
    auto storage = std::make_shared<InMemorySessionStorage>();
    {
        // The block ends the first session without a sign-out, so what it stored stays in the
        // shared storage for the next one.
        Session first(storage);
        await(first->signIn(user.email, password, std::nullopt));
    }
    // Signing in also writes the App Group copy. With that gone, the storage is the one place left
    // to restore from, which the zero recovery lines below confirm.
    await(SharedStore::clearAuth());

    Session next(storage);
    const AuthLog log;
    await(next->bootstrap());
    QVERIFY(next->state().isSignedIn());
    QCOMPARE(next->userID(), user.id);
    QVERIFY(next->todosStore());
    QCOMPARE(log.count(recoveryLine), 0);
    // The follow-up task asks the server about the session.
    QTRY_VERIFY(next->lastLivenessCheck().isValid());
    QVERIFY(next->state().isSignedIn());
}

void TestAuthSessionRestore::bootstrapFromTheAppGroupCopy_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<bool>("sameUser");
    QTest::addColumn<bool>("signedIn");

    // A null backend stands for the fixture's own address. In the last row the tokens belong to
    // one user and the id to another, so the copy contradicts itself and must be refused.
    QTest::newRow("this backend, this user") << QString() << true << true;
    QTest::newRow("another backend") << "https://other.example" << true << false;
    QTest::newRow("user id not the token's") << QString() << false << false;
}

void TestAuthSessionRestore::bootstrapFromTheAppGroupCopy()
{
    QFETCH(QString, backend);
    QFETCH(bool, sameUser);
    QFETCH(bool, signedIn);
    const BackendFixture::User user = BackendFixture::signedInUser(QStringLiteral("group"), password);
    const BackendFixture::User other = BackendFixture::signedInUser(QStringLiteral("groupother"), password);
    await(SharedStore::saveAuth(SharedAuth(backend.isEmpty() ? fixtureConfig().url.toString() : backend,
                                           fixtureConfig().anonKey, QString::fromUtf8(user.accessToken),
                                           user.refreshToken, 0, sameUser ? user.id : other.id)));

    Session s;
    const AuthLog log;
    await(s->bootstrap());
    QCOMPARE(s->state().isSignedIn(), signedIn);
    // A refused copy has to be turned down before the recovery is announced, hence no line at all
    // for those rows.
    QCOMPARE(log.count(recoveryLine), signedIn ? 1 : 0);
    if (signedIn)
        QCOMPARE(s->userID(), user.id);
    else
        QCOMPARE(s->state(), AuthSessionState::signedOut());
}

void TestAuthSessionRestore::livenessSignsOutARevokedSession()
{
    const BackendFixture::User user = BackendFixture::signedInUser(QStringLiteral("revoked"), password);
    Session s;
    QDateTime now = QDateTime::currentDateTimeUtc();
    // The clock reads the local variable by reference, so assigning now moves the session's time
    // without waiting.
    s->setClock([&now] { return now; });
    await(s->signIn(user.email, password, std::nullopt));
    await(s->checkLiveness());
    QCOMPARE(s->lastLivenessCheck(), now);
    QVERIFY(await(SharedStore::loadAuth()));

    // Every session of the user ends on the server, as a sign-out elsewhere would. The server is
    // asked again only once the interval has passed.
    BackendFixture::sql("DELETE FROM auth.sessions WHERE user_id = $1::uuid", {user.id.toUtf8()});
    const QDateTime checked = now;
    // One second short of the 600 second interval the check returns without asking: the session is
    // already gone on the server, yet the state and the time of the last check stay. At exactly
    // 600 seconds it asks and signs out.
    now = checked.addSecs(599);
    await(s->checkLiveness());
    QVERIFY(s->state().isSignedIn());
    QCOMPARE(s->lastLivenessCheck(), checked);

    now = checked.addSecs(600);
    await(s->checkLiveness());
    QTRY_COMPARE(s->state(), AuthSessionState::signedOut());
    QVERIFY(!s->todosStore());
    QVERIFY(!await(SharedStore::loadAuth()));
}

void TestAuthSessionRestore::offlineCreatesReplayAfterAnExpiredToken()
{
    const BackendFixture::User user = BackendFixture::signedInUser(QStringLiteral("replay"), password);
    auto storage = std::make_shared<InMemorySessionStorage>();
    {
        Session first(storage);
        await(first->signIn(user.email, password, std::nullopt));
        PlannerTodo todo;
        todo.id = PendingOps::makeTempID();
        todo.userId = user.id;
        todo.title = QStringLiteral("written on the train");
        todo.plannedForDate = DateKey::format(QDateTime::currentDateTime(), DateKey::gregorianLocal());
        PendingOps::shared().enqueue(PendingOp::todo(todo));
        // The queue's write to disk has to finish before reset() and the end of this session, as
        // the next one is to pick the create up from there.
        JSONDiskCache::waitForPendingWrites();
        PendingOps::shared().reset();
    }

    // The stored access token ran out while the application was closed.
    BackendSession stored = Json::decode<BackendSession>(storage->item(AuthClient::sessionKey())->toUtf8());
    // Only the expiry changes, to two minutes ago in epoch seconds. The refresh token stays, so
    // bootstrap can still get a new access token.
    stored.expiresAt = QDateTime::currentSecsSinceEpoch() - 120;
    storage->setItem(AuthClient::sessionKey(), QString::fromUtf8(Json::encode(stored)));

    Session s(storage);
    await(s->bootstrap());
    QVERIFY(s->state().isSignedIn());
    const auto created = [&] {
        return BackendFixture::sql("SELECT title FROM public.planner_todos WHERE user_id = $1::uuid",
                                   {user.id.toUtf8()});
    };
    QTRY_COMPARE(created().size(), 1);
    QCOMPARE(created().first().first(), QStringLiteral("written on the train"));
    // The row can show on the server before its op has left the queue, so this needs a wait of its
    // own.
    QTRY_VERIFY(PendingOps::shared().ops().isEmpty());
}

QTEST_GUILESS_MAIN(TestAuthSessionRestore)
#include "tst_authsessionrestore.moc"
