/*
 * Tests the auth client against a real server, from sign-up through refresh, recovery and browser
 * sign-in to sign-out and refusals. Most tests make a confirmed user of their own, then check the
 * returned session or error together with the events a signal spy recorded. Expiry is never waited
 * for: a session with an altered expiry time is put into the storage of a second client, which
 * then has to refresh it. Refresh tokens rotate and reusing an old one ends the session, so the
 * order of refreshes within a test matters.
 */
#include "LocalBackendHarness.h"

#include "OlvarCore/Html/HTMLEntities.h"

#include <QRegularExpression>

#include "Platform/BackendClient/QueryEncoding.h"

#include <QSignalSpy>
#include <QUrlQuery>

using namespace Harness;

// Lets the event be stored in and read from a QVariant, as eventsOf does. The macro has to stand
// outside every namespace.
Q_DECLARE_METATYPE(AuthChangeEvent)

namespace {

// The same text as the default password of signedInClient, and it must stay so: the recovery test
// expects this password to stop working, which a password that never worked would satisfy too.
const QString kPassword = QStringLiteral("correct horse 1");

// A client whose storage holds the given session as if it had expired, so that the next
// question for the session refreshes it.
std::unique_ptr<BackendClient> clientWithExpiredSession(BackendSession session)
{
    // Only the client's copy looks expired; the tokens remain those the server issued, so the
    // server judges them by its own records.
    session.expiresAt = QDateTime::currentSecsSinceEpoch() - 100;
    auto storage = std::make_shared<InMemorySessionStorage>();
    // Stored before the client exists, so the client finds the session from its first moment.
    storage->setItem(AuthClient::sessionKey(), QString::fromUtf8(Json::encode(session)));
    return std::make_unique<BackendClient>(settings(), storage);
}

// The first argument of each recorded signal, in the order of emission.
QList<AuthChangeEvent> eventsOf(const QSignalSpy &spy)
{
    QList<AuthChangeEvent> events;
    for (const QList<QVariant> &args : spy)
        events.append(args.at(0).value<AuthChangeEvent>());
    return events;
}

} // namespace

// Qt Test runs each private slot as a test, with a slot named _data supplying its rows. The tests
// share no members and make the users and clients they need, so each can also be run alone.
class TestAuthClient : public QObject
{
    Q_OBJECT

private slots:
    // Runs ahead of the tests, so the type is registered before a spy records it.
    void initTestCase() { qRegisterMetaType<AuthChangeEvent>(); }

    void signUpConfirmAndSignIn()
    {
        BackendClient client(settings());
        QSignalSpy events(client.auth(), &AuthClient::authStateChanged);
        const QString email = newEmail(QStringLiteral("signup"));

        const SignUpResult result = await(client.auth()->signUp(email, kPassword));
        // No session yet: the server wants the address confirmed first.
        QVERIFY(!result.session);
        // The server stores addresses in lower case, so the expected value is lowered as well.
        QCOMPARE(result.user.email, email.toLower());
        QVERIFY(result.user.confirmationSentAt.has_value());

        // The password is right here, so the refusal can only be about the missing confirmation.
        const std::optional<BackendError> unconfirmed = awaitError(client.auth()->signInWithPassword(email, kPassword));
        QVERIFY(unconfirmed);
        QCOMPARE(unconfirmed->httpStatus(), 400);
        QCOMPARE(unconfirmed->code(), QStringLiteral("email_not_confirmed"));
        QCOMPARE(unconfirmed->message(), QStringLiteral("Email not confirmed"));

        confirmEmail(email);
        const BackendSession session = await(client.auth()->signInWithPassword(email, kPassword));
        // Sign-in leads to the very account the sign-up made, not to a second one.
        QCOMPARE(session.user.id, result.user.id);
        QVERIFY(session.user.emailConfirmedAt.has_value());
        QCOMPARE(client.auth()->currentSession(), session);
        // Asks only that the event is among those recorded: the spy has listened since the client
        // was made and may also hold the report of the initial session.
        QVERIFY(eventsOf(events).contains(AuthChangeEvent::SignedIn));

        // A second sign-up of the same address answers as a first one would, so that it does not
        // tell whether the address has an account; nothing is made.
        const SignUpResult again = await(client.auth()->signUp(email, kPassword));
        QVERIFY(!again.session);
        QVERIFY(again.user.id != result.user.id);
        QCOMPARE(again.user.email, email.toLower());
    }

    void refusedSignIns_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("knownAddress");
        // Each row spoils one half of the login: the first keeps the real address, the second the
        // real password. Both must get the same answer, or it would tell whether an address has an
        // account. The characters &, + and # have a meaning in URLs and forms, so they also show
        // that the password travels intact without upsetting the request.
        QTest::newRow("wrong password") << QStringLiteral("wrong & +secret#") << true;
        QTest::newRow("unknown address") << kPassword << false;
    }

    void refusedSignIns()
    {
        QFETCH(QString, password);
        QFETCH(bool, knownAddress);
        QString email;
        auto owner = signedInClient(QStringLiteral("refused"), &email);
        if (!knownAddress)
            email = newEmail(QStringLiteral("nobody"));

        BackendClient client(settings());
        // A separate client, because the owner's is already signed in and the last check wants no
        // session at all.
        const std::optional<BackendError> error = awaitError(client.auth()->signInWithPassword(email, password));
        QVERIFY(error);
        QCOMPARE(error->kind(), BackendError::Kind::Http);
        QCOMPARE(error->httpStatus(), 400);
        QCOMPARE(error->code(), QStringLiteral("invalid_credentials"));
        QCOMPARE(error->message(), QStringLiteral("Invalid login credentials"));
        // Error texts end up in logs, so the password must not appear in them.
        QVERIFY(!QString::fromUtf8(error->what()).contains(password));
        QVERIFY(!client.auth()->currentSession());
    }

    void refreshRotatesAndOldTokensAreRefused()
    {
        auto client = signedInClient(QStringLiteral("rotate"));
        QSignalSpy events(client->auth(), &AuthClient::authStateChanged);
        // A copy, since each refresh replaces the client's session and the first token is needed
        // again below.
        const BackendSession first = *client->auth()->currentSession();

        const BackendSession second = await(client->auth()->refreshSession());
        QVERIFY(second.refreshToken != first.refreshToken);
        QCOMPARE(second.user.id, first.user.id);
        // The second refresh puts the first token two steps back. After a single one it would
        // still be the parent of the current token, which is not the case under test.
        const BackendSession third = await(client->auth()->refreshSession());
        QVERIFY(third.refreshToken != second.refreshToken);
        // The whole list is compared: each refresh reports itself once and brings no other event.
        QCOMPARE(eventsOf(events),
                 QList<AuthChangeEvent>({AuthChangeEvent::TokenRefreshed, AuthChangeEvent::TokenRefreshed}));

        // The first token is neither current nor the parent of the current one: its reuse is
        // refused, and the client that tried it lets its copy of the session go.
        auto stale = clientWithExpiredSession(first);
        QSignalSpy staleEvents(stale->auth(), &AuthClient::authStateChanged);
        const std::optional<BackendError> refused = awaitError(stale->auth()->session());
        QVERIFY(refused);
        QCOMPARE(refused->httpStatus(), 400);
        QVERIFY2(refused->message().startsWith(QStringLiteral("Invalid Refresh Token")), refused->what());
        QVERIFY(!stale->auth()->currentSession());
        QVERIFY(eventsOf(staleEvents).contains(AuthChangeEvent::SignedOut));
        // The kind is now NoSession instead of an HTTP refusal, as the client has nothing left to
        // refresh.
        const std::optional<BackendError> none = awaitError(stale->auth()->session());
        QVERIFY(none);
        QCOMPARE(none->kind(), BackendError::Kind::NoSession);

        // The reuse revoked the whole session, the current token included.
        const std::optional<BackendError> revoked = awaitError(client->auth()->refreshSession());
        QVERIFY(revoked);
        QCOMPARE(revoked->httpStatus(), 400);
        QVERIFY(!client->auth()->currentSession());
    }

    // A refusal that is not the token endpoint's finding about the refresh token (here a 401 for
    // the key of a misconfigured client or a proxy) says nothing about the session: it stays.
    void refusalsThatDoNotProveTheSessionDeadKeepIt()
    {
        auto client = signedInClient(QStringLiteral("keep401"));
        BackendSession session = *client->auth()->currentSession();
        session.expiresAt = QDateTime::currentSecsSinceEpoch() - 100;
        auto storage = std::make_shared<InMemorySessionStorage>();
        storage->setItem(AuthClient::sessionKey(), QString::fromUtf8(Json::encode(session)));
        BackendClientSettings wrongKey = settings();
        // Only the key is wrong; the planted refresh token is still good, which the last check of
        // this test relies on.
        wrongKey.publishableKey = QStringLiteral("not-the-publishable-key");
        BackendClient refused(wrongKey, storage);
        QSignalSpy events(refused.auth(), &AuthClient::authStateChanged);

        const std::optional<BackendError> error = awaitError(refused.auth()->refreshSession());
        QVERIFY(error);
        QCOMPARE(error->httpStatus(), 401);
        // The session must survive in memory and in storage alike: losing either copy would sign
        // the user out, at once or at the next start.
        QVERIFY(refused.auth()->currentSession());
        QVERIFY(storage->item(AuthClient::sessionKey()));
        QVERIFY(!eventsOf(events).contains(AuthChangeEvent::SignedOut));
        // The token itself was never spent.
        QVERIFY(await(client->auth()->refreshSession()).refreshToken != session.refreshToken);
    }

    void sessionAccessorRefreshesAnExpiredSessionOnce()
    {
        auto owner = signedInClient(QStringLiteral("expired"));
        auto client = clientWithExpiredSession(*owner->auth()->currentSession());
        QSignalSpy events(client->auth(), &AuthClient::authStateChanged);
        // Taken before anything runs the event loop, while the client still holds the planted
        // session.
        const QString oldRefresh = client->auth()->currentSession()->refreshToken;

        // Three callers at once share one refresh: a second refresh with the same token would
        // count as a reuse.
        std::optional<BackendSession> a, b;
        std::exception_ptr errorA, errorB;
        bool doneA = false, doneB = false;
        // The calls start at once and run on although the returned tasks are dropped, so both are
        // under way before the query below makes the third caller. Awaiting the first here would
        // leave nothing to share.
        runInto(client->auth()->session(), a, errorA, doneA);
        runInto(client->auth()->session(), b, errorB, doneB);
        const RestResponse rows
            = await(client->from(QStringLiteral("planner_boards")).select(QStringLiteral("id")).execute());
        // The query may finish before the other two have stored their results, so each flag is
        // waited for before its result is read.
        spinUntil(doneA);
        spinUntil(doneB);
        QVERIFY(!errorA && !errorB);
        QCOMPARE(a->accessToken, b->accessToken);
        QVERIFY(a->refreshToken != oldRefresh);
        QVERIFY(a->expiresAt > QDateTime::currentSecsSinceEpoch());
        QCOMPARE(rows.status, 200);
        // The count proves the sharing; equal access tokens alone would not rule out a further
        // refresh.
        QCOMPARE(eventsOf(events).count(AuthChangeEvent::TokenRefreshed), 1);

        // A fresh session is answered as stored, and stays stored.
        QCOMPARE(await(client->auth()->session()), *a);
        // Asked twice, so that a first answer that changed the stored session would show.
        QCOMPARE(await(client->auth()->session()), *a);
        QCOMPARE(client->auth()->currentSession(), a);
    }

    void automaticRefreshRunsAheadOfExpiry()
    {
        auto owner = signedInClient(QStringLiteral("auto"));
        BackendSession soon = *owner->auth()->currentSession();
        // Outside the margin that counts as expired, inside the automatic refresh's lead time.
        soon.expiresAt = QDateTime::currentSecsSinceEpoch() + 30;
        auto storage = std::make_shared<InMemorySessionStorage>();
        storage->setItem(AuthClient::sessionKey(), QString::fromUtf8(Json::encode(soon)));
        BackendClientSettings s = settings();
        // The shared settings switch this off.
        s.auth.autoRefreshToken = true;
        BackendClient client(s, storage);
        QSignalSpy events(client.auth(), &AuthClient::authStateChanged);

        // Waits at most 20 seconds on a session with 30 left, so a refresh seen here came about
        // ten seconds or more before the expiry. Nothing in the test asks for the session, which
        // leaves the timer as the only cause.
        QTRY_VERIFY_WITH_TIMEOUT(eventsOf(events).contains(AuthChangeEvent::TokenRefreshed), 20'000);
        const BackendSession refreshed = *client.auth()->currentSession();
        QVERIFY(refreshed.refreshToken != soon.refreshToken);
        QVERIFY(refreshed.expiresAt > soon.expiresAt);
        // The storage follows.
        QCOMPARE(Json::decode<BackendSession>(storage->item(AuthClient::sessionKey())->toUtf8()), refreshed);
    }

    void initialSessionIsReportedRefreshed()
    {
        auto owner = signedInClient(QStringLiteral("initial"));
        auto client = clientWithExpiredSession(*owner->auth()->currentSession());
        // The spy can be attached only after the client is made, so the test relies on the initial
        // report coming later, once the event loop runs.
        QSignalSpy events(client->auth(), &AuthClient::authStateChanged);
        QTRY_VERIFY_WITH_TIMEOUT(eventsOf(events).contains(AuthChangeEvent::InitialSession), 20'000);
        // Reads the latest signal, whose second argument is the session. A refresh event recorded
        // ahead of the initial one does no harm.
        const auto initial = events.last().at(1).value<std::optional<BackendSession>>();
        QVERIFY(initial);
        // The planted expiry lay 100 seconds in the past, so one in the future proves that the
        // refresh came before the report.
        QVERIFY(initial->expiresAt > QDateTime::currentSecsSinceEpoch());
    }

    void signOutEndsTheSessionOnTheServer()
    {
        auto client = signedInClient(QStringLiteral("signout"));
        QSignalSpy events(client->auth(), &AuthClient::authStateChanged);
        const BackendSession session = *client->auth()->currentSession();

        // Tokens handed over from elsewhere are adopted as they are.
        BackendClient adopter(settings());
        QCOMPARE(await(adopter.auth()->setSession(session.accessToken, session.refreshToken)).user.id, session.user.id);
        // An unchanged refresh token shows that adopting the session did not rotate it; a rotation
        // would leave the first client with an outdated token.
        QCOMPARE(adopter.auth()->currentSession()->refreshToken, session.refreshToken);

        await(client->auth()->signOut());
        QVERIFY(!client->auth()->currentSession());
        QCOMPARE(eventsOf(events), QList<AuthChangeEvent>({AuthChangeEvent::SignedOut}));

        BackendClient other(settings());
        // The access token has not expired by its own time, so a refusal shows that the server
        // checks whether the session behind it still exists.
        const std::optional<BackendError> userError
            = awaitError(other.auth()->setSession(session.accessToken, session.refreshToken));
        QVERIFY(userError);
        QVERIFY2(userError->httpStatus() == 401 || userError->httpStatus() == 403, userError->what());
        // The attempt above already fails on the access token, so the refresh token is tried
        // separately, through a client that has to use it.
        auto stale = clientWithExpiredSession(session);
        const std::optional<BackendError> refreshError = awaitError(stale->auth()->session());
        QVERIFY(refreshError);
        QCOMPARE(refreshError->httpStatus(), 400);
    }

    void recoveryLinkLeadsToANewPassword()
    {
        QString email;
        auto owner = signedInClient(QStringLiteral("recover"), &email);
        const QString userId = owner->auth()->currentSession()->user.id;

        BackendClient client(settings());
        // The same client must later redeem the callback: a code brought to a client that started
        // no flow is refused, as callbackErrorsAndMissingVerifier shows.
        await(client.auth()->resetPasswordForEmail(email, QStringLiteral("olvarplanner://password-reset")));
        const QJsonObject mail = waitForMail(email, QStringLiteral("recovery"));

        QNetworkAccessManager browser;
        const QUrl link(mail.value(QStringLiteral("link")).toString());
        const PlainAnswer answer = fetch(browser, link);
        QCOMPARE(answer.status, 303);
        // The redirect was not followed, so the application's callback can be read from the
        // Location header.
        const QUrl callback = QUrl::fromEncoded(answer.location);
        QCOMPARE(callback.scheme(), QStringLiteral("olvarplanner"));
        QCOMPARE(callback.host(), QStringLiteral("password-reset"));

        const BackendSession session = await(client.auth()->sessionFromUrl(callback, AuthClient::CodeFlow::Recovery));
        QCOMPARE(session.user.id, userId);

        // Attached after the recovery sign-in, so the list below holds the password change alone.
        QSignalSpy events(client.auth(), &AuthClient::authStateChanged);
        const QString newPassword = QStringLiteral("a brand new one");
        const BackendUser updated = await(client.auth()->updatePassword(newPassword));
        QCOMPARE(updated.id, userId);
        QCOMPARE(eventsOf(events), QList<AuthChangeEvent>({AuthChangeEvent::UserUpdated}));

        BackendClient later(settings());
        // The old password is tried first, while this client has no session, and must fail.
        QVERIFY(awaitError(later.auth()->signInWithPassword(email, kPassword)));
        QCOMPARE(await(later.auth()->signInWithPassword(email, newPassword)).user.id, userId);

        // The link was good once, and the code it gave was good once.
        const PlainAnswer reused = fetch(browser, link);
        // The used link may still redirect, but the address it gives must carry no code.
        QVERIFY(QUrlQuery(QUrl::fromEncoded(reused.location)).hasQueryItem(QStringLiteral("code")) == false);
        const std::optional<BackendError> codeAgain
            = awaitError(client.auth()->sessionFromUrl(callback, AuthClient::CodeFlow::Recovery));
        QVERIFY(codeAgain);
    }

    void browserSignInThroughTheProviderPage()
    {
        BackendClient client(settings());
        // Only builds the address, and the test plays the browser. The challenge in it is derived
        // from a secret verifier that stays with the client, so the code issued at the end can be
        // redeemed only there.
        const QUrl authorize = client.auth()->signInWithOAuthUrl(QStringLiteral("google"),
                                                                 QStringLiteral("olvarplanner://oauth-callback"));
        const QUrlQuery asked(authorize);
        QCOMPARE(asked.queryItemValue(QStringLiteral("code_challenge_method")), QStringLiteral("s256"));
        QVERIFY(!asked.queryItemValue(QStringLiteral("code_challenge")).isEmpty());

        QNetworkAccessManager browser;
        const PlainAnswer page = fetch(browser, authorize);
        QCOMPARE(page.status, 200);
        QVERIFY(page.body.contains("<form"));

        // Submit the page's form as a browser would: its hidden fields, plus the address and the
        // local identity's own password (a new address takes it once its mail is answered).
        const QString email = newEmail(QStringLiteral("browser"));
        QUrlQuery form;
        // Expects the attributes in exactly this order and spacing; a page written differently
        // gives no matches.
        static const QRegularExpression hiddenInput(
            QStringLiteral("<input type=\"hidden\" name=\"([^\"]+)\" value=\"([^\"]*)\">"));
        // Values are written with HTML entities and have to be decoded before they are sent:
        // a&amp;b in the page stands for a&b.
        for (const QRegularExpressionMatch &m : hiddenInput.globalMatch(QString::fromUtf8(page.body)))
            form.addQueryItem(m.captured(1), HTMLEntities::decode(m.captured(2)));
        // Also proves that the pattern found the fields, since the challenge sent was checked not
        // to be empty.
        QCOMPARE(form.queryItemValue(QStringLiteral("code_challenge")),
                 asked.queryItemValue(QStringLiteral("code_challenge")));
        form.addQueryItem(QStringLiteral("email"), email);
        form.addQueryItem(QStringLiteral("secret"), QStringLiteral("local-provider-secret"));
        QByteArray body;
        // Keys and values are encoded one by one, so that an & or = inside a value does not split
        // the body in the wrong place.
        for (const auto &[key, value] : form.queryItems(QUrl::FullyDecoded))
            body += (body.isEmpty() ? "" : "&") + QueryEncoding::percentEncode(key) + '='
                + QueryEncoding::percentEncode(value);
        // The query is removed from the address because its parameters now travel in the body, as
        // hidden fields.
        const PlainAnswer posted = fetch(browser, authorize.adjusted(QUrl::RemoveQuery), "POST", body);
        // A new address is claimed through its mail: the confirmation link finishes the sign-in.
        QCOMPARE(posted.status, 200);
        const PlainAnswer confirmed
            = fetch(browser, QUrl(waitForMail(email, QStringLiteral("signup")).value(QStringLiteral("link")).toString()));
        QCOMPARE(confirmed.status, 303);
        const QUrl callback = QUrl::fromEncoded(confirmed.location);
        QCOMPARE(callback.host(), QStringLiteral("oauth-callback"));

        // The same client redeems the code, since it holds the verifier for the challenge sent at
        // the start.
        const BackendSession session = await(client.auth()->sessionFromUrl(callback));
        QCOMPARE(session.user.email, email.toLower());
        QCOMPARE(await(client.auth()->user()).id, session.user.id);
    }

    void idTokenGrantRefusalReachesTheCaller()
    {
        // The local backend has no identity provider to check a token against, and says so.
        BackendClient client(settings());
        // The token is made-up text in the three-part shape of a JWT. What counts is that the
        // server's status and code reach the caller and that no session is left behind.
        const std::optional<BackendError> error = awaitError(client.auth()->signInWithIdToken(
            QStringLiteral("apple"), QStringLiteral("header.payload.signature"), QStringLiteral("n0nce")));
        QVERIFY(error);
        QCOMPARE(error->httpStatus(), 400);
        QCOMPARE(error->code(), QStringLiteral("provider_disabled"));
        QVERIFY(!client.auth()->currentSession());
    }

    void callbackErrorsAndMissingVerifier()
    {
        BackendClient client(settings());
        // The callback itself carries the refusal: error becomes the code and error_description
        // the message, with %20 decoded to a space.
        const std::optional<BackendError> denied = awaitError(client.auth()->sessionFromUrl(QUrl(
            QStringLiteral("olvarplanner://oauth-callback?error=access_denied&error_description=User%20cancelled"))));
        QVERIFY(denied);
        QCOMPARE(denied->code(), QStringLiteral("access_denied"));
        QCOMPARE(denied->message(), QStringLiteral("User cancelled"));

        // A code with no sign-in started on this client: the secret code is not echoed back.
        const std::optional<BackendError> noVerifier = awaitError(
            client.auth()->sessionFromUrl(QUrl(QStringLiteral("olvarplanner://oauth-callback?code=s3cr3t-code"))));
        QVERIFY(noVerifier);
        // The failure is found by the client itself, not reported by the server over HTTP.
        QCOMPARE(noVerifier->kind(), BackendError::Kind::Client);
        // Searches for the first part of the code only, so a shortened echo would be caught as
        // well.
        QVERIFY(!QString::fromUtf8(noVerifier->what()).contains(QStringLiteral("s3cr3t")));
    }
};

// Runs the tests under a QCoreApplication, which gives the waiting helpers their event loop
// without needing a display.
QTEST_GUILESS_MAIN(TestAuthClient)
#include "tst_authclient.moc"
