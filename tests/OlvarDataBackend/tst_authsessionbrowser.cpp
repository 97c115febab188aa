/*
 * Takes a session object through its browser flows against the fixture's local backend: provider
 * sign-in, linking identities, password-reset links and account deletion. No browser is involved:
 * an opener set by the test records the address, a form post plays the provider's page, and the
 * callback it returns is handed to the session. The two halves of a sign-in are tied by a code
 * verifier, kept in the session's storage from the start of the flow until the code is exchanged.
 * The process is isolated before the first test, and the shared auth record is cleared before each
 * one.
 */
#include "AuthSessionHarness.h"

#include "OlvarData/BrandedWebAuth/BrandedWebAuth.h"
#include "Platform/BackendClient/BackendError.h"

#include "OlvarCore/AppGroup/SharedStore.h"

#include <QTcpServer>
#include <QTest>

using namespace AuthSessionHarness;

namespace {

// The web API, and with it the branded sign-in entry, on another name of the fixture's host.
SupabaseConfig brandedConfig()
{
    SupabaseConfig config = fixtureConfig();
    // Only the web API base changes while `url` stays as it was, so the host of an opened address
    // tells which of the two it was built on.
    config.apiBaseURL = QUrl(QStringLiteral("http://localhost:") + fixturePort());
    return config;
}

// A password-reset link as the mail's link leads to it: the callback with its code.
QString resetCallback(const QString &email)
{
    // Call it after the reset mail was sent, and with an address used for one reset only: mailTo()
    // returns the first match, so a later mail would go unseen. The redirect is not followed,
    // since its Location header is the callback wanted here. Any status but 303 gives an empty
    // string.
    const QJsonObject mail = mailTo(email, QStringLiteral("recovery"));
    const BackendFixture::Reply verify = BackendFixture::request("GET", mail.value(QLatin1String("link")).toString());
    return verify.status == 303 ? QString::fromUtf8(verify.header("Location")) : QString();
}

const QString failedSignIn = QStringLiteral("Couldn't finish signing in. Please try again.");

} // namespace

class TestAuthSessionBrowser : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this once before the first init(), so the environment points at the temporary
    // folder by the time the shared store is touched.
    void initTestCase() { isolateProcess(); }
    // Keeps a record left by one test from being found by the next.
    void init() { await(SharedStore::clearAuth()); }
    void browserSignInThroughTheBrandedEntry();
    void callbacksWithoutAVerifiedCodeAreRefused();
    void unreachableBrandedEntryKeepsTheBackendHost();
    void resetMailLeavesAPendingSignInIntact();
    void verifierOutlivesAnExchangeThatGotNoAnswer();
    void identitiesAreAddedToTheSignedInUser();
    void resetLinkSurvivesTheLaunchRace_data();
    void resetLinkSurvivesTheLaunchRace();
    void accountDeletionSignsOutAndRemovesTheAccount();
    void accountDeletionOutlivesTheSessionObject();
};

void TestAuthSessionBrowser::browserSignInThroughTheBrandedEntry()
{
    Session s(std::make_shared<InMemorySessionStorage>(), brandedConfig());
    await(s->bootstrap());
    QUrl opened;
    // Returning true reports that the browser opened; a later test returns false for one that did
    // not.
    s->setBrowserOpener([&opened](const QUrl &url) {
        opened = url;
        return true;
    });

    await(s->signInWithGoogle());
    // The sign-in call completes once the address is handed to the opener, not once the user is
    // signed in. The pending flag covers the time until the callback arrives.
    QVERIFY(s->hasPendingBrowserOAuth());
    QCOMPARE(opened.host(), QStringLiteral("localhost"));
    QCOMPARE(opened.path(), QStringLiteral("/auth/v1/authorize"));
    QCOMPARE(BackendFixture::request("GET", opened.toString(QUrl::FullyEncoded)).status, 200);

    const QString email = BackendFixture::uniqueEmail(QStringLiteral("google"));
    const QString callback = providerCallback(opened, email);
    QVERIFY(AuthSession::isOAuthCallback(callback));
    await(s->handleOAuthCallback(QUrl(callback)));
    QVERIFY(s->state().isSignedIn());
    QCOMPARE(s->userEmail(), std::optional<QString>(email));
    QVERIFY(!s->hasPendingBrowserOAuth());
    QCOMPARE(s->browserOAuthError(), std::nullopt);

    // The same callback again has no sign-in waiting for it.
    const QString user = *s->userID();
    await(s->handleOAuthCallback(QUrl(callback)));
    // A repeated callback is ignored rather than reported: the user stays signed in and no error
    // is set.
    QCOMPARE(s->userID(), std::optional<QString>(user));
    QCOMPARE(s->browserOAuthError(), std::nullopt);
}

// One session goes through four refusals in turn, each starting from the state the last one left.
// The tokens and the foreign code set the failure message, the late callback is dropped without
// one, and the browser that does not open makes the sign-in throw.
void TestAuthSessionBrowser::callbacksWithoutAVerifiedCodeAreRefused()
{
    Session s;
    await(s->bootstrap());
    s->setBrowserOpener([](const QUrl &) { return true; });

    // Tokens carried in the address are never taken, even while a sign-in waits.
    const BackendFixture::User user = BackendFixture::signedInUser(QStringLiteral("implicit"), password);
    await(s->signInWithApple());
    // The tokens belong to a real user and would work, so the refusal can only be due to the way
    // they arrive.
    await(s->handleOAuthCallback(QUrl(QStringLiteral("olvarplanner://oauth-callback#access_token=")
                                      + QString::fromUtf8(user.accessToken) + QStringLiteral("&refresh_token=")
                                      + user.refreshToken)));
    QCOMPARE(s->state(), AuthSessionState::signedOut());
    QCOMPARE(s->browserOAuthError(), std::optional<QString>(failedSignIn));
    // Looks below the session's own state: the auth client must not have taken the tokens either.
    QVERIFY(!s.auth()->currentSession());

    // A code this device never asked for fails the exchange; the next start clears the message.
    await(s->signInWithGoogle());
    QCOMPARE(s->browserOAuthError(), std::nullopt);
    // Has a storage of its own, so the code in its callback belongs to a verifier that `s` does
    // not hold.
    Session other;
    QUrl opened;
    other->setBrowserOpener([&opened](const QUrl &url) {
        opened = url;
        return true;
    });
    await(other->signInWithGoogle());
    const QString foreignCallback = providerCallback(opened, BackendFixture::uniqueEmail(QStringLiteral("foreign")));
    // Leaves `s` with a sign-in still waiting but no verifier to send with the code. The callback
    // therefore gets as far as the exchange and fails there, instead of being ignored like one
    // that nobody waits for.
    s.storage->removeItem(AuthClient::codeVerifierKey());
    await(s->handleOAuthCallback(QUrl(foreignCallback)));
    QCOMPARE(s->state(), AuthSessionState::signedOut());
    QCOMPARE(s->browserOAuthError(), std::optional<QString>(failedSignIn));

    // A callback that comes back after the window has closed is not exchanged.
    QDateTime now = QDateTime::currentDateTimeUtc();
    // The session reads the test's clock from here on, so the window can be closed without waiting
    // for it.
    s->setClock([&now] { return now; });
    QUrl late;
    s->setBrowserOpener([&late](const QUrl &url) {
        late = url;
        return true;
    });
    await(s->signInWithGoogle());
    // The clock stands still during the sign-in, so this is exactly the length of the window after
    // its start. That moment already counts as closed.
    now = now.addSecs(AuthSession::browserOAuthWindowSeconds);
    // The provider issued this code just now; only the session's clock makes it late.
    await(s->handleOAuthCallback(QUrl(providerCallback(late, BackendFixture::uniqueEmail(QStringLiteral("late"))))));
    QCOMPARE(s->state(), AuthSessionState::signedOut());
    QVERIFY(!s->hasPendingBrowserOAuth());
    QCOMPARE(s->browserOAuthError(), std::nullopt);

    // A browser that does not open leaves nothing waiting.
    s->setBrowserOpener([](const QUrl &) { return false; });
    QVERIFY_THROWS_EXCEPTION(std::exception, await(s->signInWithGoogle()));
    QVERIFY(!s->hasPendingBrowserOAuth());
}

void TestAuthSessionBrowser::resetMailLeavesAPendingSignInIntact()
{
    const BackendFixture::User other = BackendFixture::signedInUser(QStringLiteral("resetmail"), password);
    Session s;
    await(s->bootstrap());
    QUrl opened;
    s->setBrowserOpener([&opened](const QUrl &url) {
        opened = url;
        return true;
    });
    await(s->signInWithGoogle());
    // Someone asks for a reset mail on the signed-out screen while the browser is still open.
    await(s->sendPasswordReset(other.email, std::nullopt));

    const QString email = BackendFixture::uniqueEmail(QStringLiteral("pending"));
    await(s->handleOAuthCallback(QUrl(providerCallback(opened, email))));
    QCOMPARE(s->browserOAuthError(), std::nullopt);
    QCOMPARE(s->userEmail(), std::optional<QString>(email));
}

void TestAuthSessionBrowser::verifierOutlivesAnExchangeThatGotNoAnswer()
{
    Session s;
    await(s->bootstrap());
    QUrl opened;
    s->setBrowserOpener([&opened](const QUrl &url) {
        opened = url;
        return true;
    });
    await(s->signInWithGoogle());
    const QString email = BackendFixture::uniqueEmail(QStringLiteral("retry"));
    const QUrl callback(providerCallback(opened, email));

    // The same storage seen by a client whose server does not answer: the exchange fails on the
    // way, and the code and its verifier stay good.
    QTcpServer closed;
    // Listening for a moment gets a free port from the system; after close() connections to it are
    // refused. The port must be read before that, because serverPort() is 0 on a server that no
    // longer listens.
    closed.listen(QHostAddress::LocalHost);
    BackendClientSettings unreachable;
    unreachable.url = QUrl(QStringLiteral("http://127.0.0.1:%1").arg(closed.serverPort()));
    unreachable.publishableKey = fixtureConfig().anonKey;
    closed.close();
    BackendClient offline(unreachable, s.storage);
    // Uses the client directly, not the session, so the pending sign-in of `s` is left alone for
    // the second try.
    QVERIFY_THROWS_EXCEPTION(BackendError, await(offline.auth()->sessionFromUrl(callback)));
    QVERIFY(s.storage->item(AuthClient::codeVerifierKey()));

    // The code never reached the server in the first try, so the very same callback still works.
    await(s->handleOAuthCallback(callback));
    QCOMPARE(s->userEmail(), std::optional<QString>(email));
    // Used up once the server took it.
    QVERIFY(!s.storage->item(AuthClient::codeVerifierKey()));
}

void TestAuthSessionBrowser::identitiesAreAddedToTheSignedInUser()
{
    const BackendFixture::User user = BackendFixture::signedInUser(QStringLiteral("linking"), password);
    const BackendFixture::User other = BackendFixture::signedInUser(QStringLiteral("linking-other"), password);
    Session s;
    await(s->signIn(user.email, password, std::nullopt));
    QCOMPARE(await(s->linkedProviders()), QSet<QString>{QStringLiteral("email")});

    // The provider's page for linking, as the browser would submit it.
    const auto submit = [](const QUrl &page, const QString &email) {
        const QUrlQuery asked(page);
        QUrlQuery form;
        for (const char *field : {"provider", "redirect_to", "code_challenge", "code_challenge_method", "link_flow"})
            form.addQueryItem(QLatin1String(field), asked.queryItemValue(QLatin1String(field), QUrl::FullyDecoded));
        form.addQueryItem(QStringLiteral("email"), email);
        return BackendFixture::request("POST", page.adjusted(QUrl::RemoveQuery).toString(),
                                       form.toString(QUrl::FullyEncoded).toUtf8(),
                                       {{"Content-Type", "application/x-www-form-urlencoded"}});
    };

    const QUrl page = await(s->googleLinkURL());
    QCOMPARE(page.path(), QStringLiteral("/auth/v1/authorize"));
    QVERIFY(BackendFixture::request("GET", page.toString(QUrl::FullyEncoded)).body.contains("link_flow"));
    // An identity of another user is not moved over.
    BackendFixture::sql("INSERT INTO auth.identities (user_id, provider, provider_id, email) "
                        "VALUES ($1::uuid, 'google', lower($2), $2)",
                        {other.id.toUtf8(), other.email.toUtf8()});
    // The order matters: the refusal with 422 does not use up the page's flow, so the next
    // submission still succeeds with 303. That one does use it up, and a third gets 400.
    QCOMPARE(submit(page, other.email).status, 422);
    const BackendFixture::Reply linked = submit(page, BackendFixture::uniqueEmail(QStringLiteral("google-id")));
    QCOMPARE(linked.status, 303);
    const QString callback = QString::fromUtf8(linked.header("Location"));
    QVERIFY(AuthSession::isOAuthCallback(callback));
    await(s->exchangeCallbackURL(QUrl(callback)));
    QCOMPARE(await(s->linkedProviders()), (QSet<QString>{QStringLiteral("email"), QStringLiteral("google")}));
    // Linking adds to the signed-in user; it must not switch the session to another account.
    QCOMPARE(s->userID(), std::optional<QString>(user.id));
    // The page's flow works once.
    QCOMPARE(submit(page, BackendFixture::uniqueEmail(QStringLiteral("again"))).status, 400);

    // Linking needs a signed-in user.
    const BackendFixture::Reply anonymous
        = BackendFixture::request("GET",
                                  page.adjusted(QUrl::RemoveQuery | QUrl::RemovePath).toString()
                                      + QStringLiteral("/auth/v1/user/identities/authorize?provider=google"));
    QCOMPARE(anonymous.status, 401);

    // The local backend has no identity provider to check an Apple token against, and says so;
    // the user stays as they were.
    try {
        // A try block instead of the throwing macro, since the error's code has to be read.
        await(s->linkAppleIDToken(QStringLiteral("header.payload.signature"), QStringLiteral("n0nce")));
        QFAIL("an unverifiable token cannot be linked");
    } catch (const BackendError &e) {
        QCOMPARE(e.code(), QStringLiteral("provider_disabled"));
    }
    QVERIFY(s->state().isSignedIn());
}

void TestAuthSessionBrowser::unreachableBrandedEntryKeepsTheBackendHost()
{
    const QUrl authorize(fixtureConfig().url.toString() + QStringLiteral("/auth/v1/authorize?provider=google"));
    QTcpServer closed;
    closed.listen(QHostAddress::LocalHost);
    // The port is read while the server still listens; after close() it would be 0.
    const QUrl brandedBase(QStringLiteral("http://localhost:%1").arg(closed.serverPort()));
    closed.close();
    // The authorize address comes back unchanged, so a sign-in still has a page to open when the
    // branded host is down.
    QCOMPARE(await(BrandedWebAuth::resolveAuthorizeURL(authorize, brandedBase, fixtureConfig().url)), authorize);
    // Answering the probe with anything but 204 counts as unreachable.
    QVERIFY(!await(BrandedWebAuth::probe(QUrl(fixtureConfig().url.toString() + QStringLiteral("/health")))));
}

void TestAuthSessionBrowser::resetLinkSurvivesTheLaunchRace_data()
{
    QTest::addColumn<bool>("linkSettlesFirst");
    // The flag decides whether the link's handling is awaited before the bootstrap starts or only
    // after it has finished. Both orders must end in the same state.
    QTest::newRow("link exchanged before bootstrap") << true;
    QTest::newRow("link and bootstrap together") << false;
}

void TestAuthSessionBrowser::resetLinkSurvivesTheLaunchRace()
{
    QFETCH(bool, linkSettlesFirst);
    const BackendFixture::User user = BackendFixture::signedInUser(QStringLiteral("reset"), password);
    Session s;
    await(s->sendPasswordReset(user.email, std::nullopt));
    const QString link = resetCallback(user.email);
    QVERIFY(AuthSession::isPasswordResetLink(link));

    // The link launched the application: its handling and the bootstrap run side by side.
    QCoro::Task<bool> handling = s->handlePasswordResetLink(QUrl(link));
    // A QCoro task starts running when it is called, so the handling is already under way here and
    // the flag only moves the wait for it. The task can be moved but not copied, hence std::move.
    if (linkSettlesFirst)
        QVERIFY(await(std::move(handling)));
    await(s->bootstrap());
    if (!linkSettlesFirst)
        QVERIFY(await(std::move(handling)));
    // The exchanged link leaves a valid session behind, which the bootstrap must not turn into an
    // ordinary signed-in state, or the user would never be asked for a new password.
    QCOMPARE(s->state(), AuthSessionState::resettingPassword());

    const QString newPassword = QStringLiteral("a brand new one");
    await(s->updatePassword(newPassword));
    // Storing the new password is what ends the resetting state.
    QVERIFY(s->state().isSignedIn());
    QCOMPARE(s->userID(), std::optional<QString>(user.id));
    // Starts with an empty storage, so only the new password can sign it in.
    Session again;
    await(again->signIn(user.email, newPassword, std::nullopt));
    QVERIFY(again->state().isSignedIn());

    // Once signed in, a reset link is taken care of without being used.
    QVERIFY(await(s->handlePasswordResetLink(QUrl(link))));
    QVERIFY(s->state().isSignedIn());
}

void TestAuthSessionBrowser::accountDeletionSignsOutAndRemovesTheAccount()
{
    const BackendFixture::User user = BackendFixture::signedInUser(QStringLiteral("delete"), password);
    // Asks the database on every call, so the same check serves before and after the deletion and
    // does not depend on what the session believes.
    const auto accounts = [&] {
        return BackendFixture::sql("SELECT count(*) FROM auth.users WHERE id = $1::uuid", {user.id.toUtf8()})
            .first()
            .first();
    };

    // The server wants the deletion spelled out.
    const BackendFixture::Reply unconfirmed
        = BackendFixture::request("POST", fixtureConfig().apiBaseURL.toString() + QStringLiteral("/api/account/delete"),
                                  "{}", {{"Authorization", "Bearer " + user.accessToken}});
    QCOMPARE(unconfirmed.status, 400);
    QVERIFY(unconfirmed.object().value(QLatin1String("error")).isString());
    QCOMPARE(accounts(), QStringLiteral("1"));

    Session s;
    await(s->signIn(user.email, password, std::nullopt));
    await(s->deleteAccount());
    QCOMPARE(s->state(), AuthSessionState::signedOut());
    // Besides the state, the user's store and the record in the shared store have to be gone.
    QVERIFY(!s->todosStore());
    QVERIFY(!await(SharedStore::loadAuth()));
    QCOMPARE(accounts(), QStringLiteral("0"));
    // Every session ended with the account.
    QCOMPARE(BackendFixture::request("GET", fixtureConfig().url.toString() + QStringLiteral("/auth/v1/user"), {},
                                     BackendFixture::keyHeaders(user.accessToken))
                     .status
                 / 100,
             4);
}

void TestAuthSessionBrowser::accountDeletionOutlivesTheSessionObject()
{
    const BackendFixture::User user = BackendFixture::signedInUser(QStringLiteral("delete-gone"), password);
    // Held outside the first session, so the stored sign-in survives it and the second session can
    // start from it.
    const auto storage = std::make_shared<InMemorySessionStorage>();
    {
        Session first(storage);
        await(first->signIn(user.email, password, std::nullopt));
    }
    // An expired stored session makes the deletion wait for a refresh first.
    QJsonObject stored = QJsonDocument::fromJson(storage->item(AuthClient::sessionKey())->toUtf8()).object();
    // Read as Unix time, 1 lies far in the past. It is written before the second session is built
    // over the same storage.
    stored.insert(QStringLiteral("expires_at"), 1);
    storage->setItem(AuthClient::sessionKey(), QString::fromUtf8(QJsonDocument(stored).toJson()));

    Session s(storage);
    bool done = false;
    // The coroutine reaches `done` and `s` through the lambda's captures, so the lambda must stay
    // alive until it finishes. That is why it is a named local and not a temporary called on the
    // spot.
    auto run = [&]() -> QCoro::Task<void> {
        try {
            // The object may vanish while this waits, so an exception is an allowed end. It is
            // swallowed to let `done` be set in either case; the account count below is the real
            // verdict.
            co_await s->deleteAccount();
        } catch (...) { }
        done = true;
    };
    QCoro::Task<void> running = run();
    // Proves that the deletion is still suspended. Had it finished already, destroying the session
    // next would test nothing.
    QVERIFY(!done);
    // Destroys the session object alone; the backend handle and the storage in `s` live on.
    s.session.reset();
    // Runs the event loop while waiting, which the suspended coroutine needs to go on.
    QTRY_VERIFY_WITH_TIMEOUT(done, 30'000);
    QCOMPARE(
        BackendFixture::sql("SELECT count(*) FROM auth.users WHERE id = $1::uuid", {user.id.toUtf8()}).first().first(),
        QStringLiteral("0"));
}

QTEST_GUILESS_MAIN(TestAuthSessionBrowser)
#include "tst_authsessionbrowser.moc"
