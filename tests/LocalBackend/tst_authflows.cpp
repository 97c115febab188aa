/*
 * Drives the fixture's running backend over HTTP and checks its account routes: sign-up, password
 * and refresh grants, recovery, the provider page and the human check. Much of the flow goes
 * through mail: a request makes the server write a message, the test reads the message from the
 * mail folder, opens its link, takes the code out of the Location header and trades it, with the
 * matching verifier, for a session. Where a rule depends on time, the tests move timestamps back
 * in the database instead of waiting. Server, database and mail folder are shared by the whole
 * suite, so tests make fresh addresses to stay apart.
 */
#include "tests/LocalBackend/BackendFixture.h"
#include "tests/LocalBackend/ExtraServer.h"
#include "tests/Support/LocalHumanCheck.h"

#include <QDir>
#include <QTest>
#include <QUrlQuery>

using namespace BackendFixture;

namespace {

// The argument is joined on as it stands, so a caller that puts an address or a line break into
// the query must escape it first, as the redirect_to cases do.
QString auth(const QString &pathAndQuery)
{
    return info().url + QStringLiteral("/auth/v1/") + pathAndQuery;
}

QByteArray json(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// The sign-up route and the password grant read the same two fields, so both are sent this body.
QByteArray credentials(const QString &email, const QString &password)
{
    return json({{"email", email}, {"password", password}});
}

// Reads a token's payload without checking its signature, which is enough for comparing claims.
// The payload is the second of the dot-separated parts; text without a dot has no such part and
// gives an empty object.
QJsonObject claimsOf(const QString &token)
{
    return QJsonDocument::fromJson(
               QByteArray::fromBase64(token.toUtf8().split('.').value(1),
                                      QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals))
        .object();
}

// The newest message the mail sink holds for an address.
QJsonObject mailTo(const QString &email, const QString &type)
{
    // The server leaves each message as a JSON file here. Going through the names in reverse puts
    // the newest first as long as their leading part sorts by time; a change to that naming would
    // make this return an old link.
    const QDir dir(info().mailDir);
    const QStringList files = dir.entryList({QStringLiteral("*-") + type + QStringLiteral("-*.json")}, QDir::Files,
                                            QDir::Name | QDir::Reversed);
    for (const QString &name : files) {
        QFile file(dir.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        // The name tells the type of message, while the address is in the content, so files are
        // opened one by one until one matches. The comparison is exact, letter case included.
        const QJsonObject message = QJsonDocument::fromJson(file.readAll()).object();
        if (message.value("to").toString() == email)
            return message;
    }
    // With no such message the caller reads an empty link out of the empty object, and its next
    // check on the answer fails.
    return {};
}

// The S256 form of a PKCE challenge: the SHA-256 of the verifier as base64url without padding. The
// 32 bytes of the hash become 43 characters, all of which can stand in a form or a query
// unescaped.
QString challengeFor(const QByteArray &verifier)
{
    return QString::fromLatin1(QCryptographicHash::hash(verifier, QCryptographicHash::Sha256)
                                   .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// Shared by the requests that start a flow, which send its hash, and by exchangeCode, which sends
// it in clear. At 55 characters it is within the 43 to 128 that PKCE allows.
const QByteArray verifier = "a-verifier-of-the-client-that-is-long-enough-0123456789";

// Trades a code for a session. The whole reply is returned, not just the token, because callers
// look at the refusals as well; passing another verifier is how a mismatch is tried.
Reply exchangeCode(const QString &code, const QByteArray &codeVerifier = verifier)
{
    return request("POST", auth(QStringLiteral("token?grant_type=pkce")),
                   json({{"auth_code", code}, {"code_verifier", QString::fromLatin1(codeVerifier)}}), keyHeaders());
}

QString codeIn(const QByteArray &location)
{
    return QUrlQuery(QUrl(QString::fromUtf8(location))).queryItemValue(QStringLiteral("code"));
}

// The local sign-in page's form for an address, as a browser posts it.
Reply submitPage(const QString &email, const QByteArray &secret, const QString &provider = QStringLiteral("google"),
                 const QList<QPair<QByteArray, QByteArray>> &extra = {})
{
    // The body is put together by hand, so what a person types has to be percent-encoded: "correct
    // horse" goes out as "correct%20horse". The challenge is that of the shared verifier, so a
    // code from this form can be redeemed by exchangeCode without a second argument.
    QByteArray form = "provider=" + provider.toUtf8() + "&redirect_to="
        + QUrl::toPercentEncoding(QStringLiteral("olvarplanner://oauth-callback"))
        + "&code_challenge_method=s256&code_challenge=" + challengeFor(verifier).toUtf8()
        + "&email=" + QUrl::toPercentEncoding(email) + "&secret=" + QUrl::toPercentEncoding(secret);
    // Only the values are escaped here; the names are sent as given and must be plain.
    for (const auto &[name, value] : extra)
        form += "&" + name + "=" + QUrl::toPercentEncoding(value);
    // Posted without the API key headers, since a browser sending a form has none to add.
    return request("POST", auth(QStringLiteral("authorize")), form,
                   {{"Content-Type", "application/x-www-form-urlencoded"}});
}

// A new address through the page: it is confirmed by the mailed link, which finishes the sign-in.
QByteArray confirmedThroughMail(const QString &email, const QByteArray &secret)
{
    // Any answer but the page about the mail ends here with an empty result. The callers' codeIn
    // then finds no code, and their check on the session or the Location fails.
    const Reply page = submitPage(email, secret);
    if (page.status != 200 || !page.body.contains("Check your e-mail"))
        return {};
    // The redirect is read, not followed: its target is the application's own scheme, which no
    // HTTP request could open.
    return request("GET", mailTo(email, QStringLiteral("signup")).value("link").toString()).header("Location");
}

} // namespace

// Qt Test runs these slots in the order of their declaration, and a slot named with "_data"
// supplies the rows for the one it is named after. Accounts from signedInUser have the password
// "correct horse", which several tests rely on. Failed sign-ins and mail limits are counted on the
// server, so a test that used another's address would change its outcome.
class AuthFlowsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Follows one account from sign-up to its first session: refused before the mailed link is
    // opened, accepted after it, with the claims and the stored row checked at the end.
    void signUpConfirmThenSignIn()
    {
        const QString email = uniqueEmail(QStringLiteral("signup"));
        const Reply signup
            = request("POST", auth(QStringLiteral("signup")), credentials(email, "secret-1"), keyHeaders());
        // The sign-up succeeds but hands out no session; the answer describes the user and says
        // when the confirmation was sent.
        QCOMPARE(signup.status, 200);
        QVERIFY(!signup.object().contains("access_token"));
        QCOMPARE(signup.object().value("email").toString(), email);
        QVERIFY(!signup.object().value("confirmation_sent_at").isNull());

        // The password is right, so the refusal can come only from the unconfirmed address, and it
        // has an error code of its own that a client can tell from wrong credentials.
        const Reply early = request("POST", auth(QStringLiteral("token?grant_type=password")),
                                    credentials(email, "secret-1"), keyHeaders());
        QCOMPARE(early.status, 400);
        QCOMPARE(early.object().value("error_code").toString(), QStringLiteral("email_not_confirmed"));
        QCOMPARE(early.object().value("msg").toString(), QStringLiteral("Email not confirmed"));

        // The message carries both a bare token and a ready link; this test uses the link.
        const QJsonObject mail = mailTo(email, QStringLiteral("signup"));
        QVERIFY(!mail.value("token").toString().isEmpty());
        const Reply confirmed = request("GET", mail.value("link").toString());
        QCOMPARE(confirmed.status, 303);
        // No sign-in waits for the link: it lands on a page that says what happened and what next.
        QCOMPARE(confirmed.header("Location"), (info().url + QStringLiteral("/confirmed")).toUtf8());
        // The landing page is opened without any key, as the browser that followed the link would
        // do.
        const Reply landing = request("GET", QString::fromUtf8(confirmed.header("Location")));
        QCOMPARE(landing.status, 200);
        QVERIFY2(landing.body.contains("Your address is confirmed"), landing.body.constData());
        QVERIFY2(landing.body.contains("go back to Olvar Planner and log in"), landing.body.constData());
        // The link works once. Opening it again is still answered with a redirect, which carries
        // the error, so the Location is checked and not the status.
        QVERIFY(request("GET", mail.value("link").toString()).header("Location").contains("error_code=otp_expired"));

        // The address is sent in capitals to show that signing in ignores letter case, while the
        // email claim further down must have the spelling used at sign-up.
        const Reply session = request("POST", auth(QStringLiteral("token?grant_type=password")),
                                      credentials(email.toUpper(), "secret-1"), keyHeaders());
        QCOMPARE(session.status, 200);
        QCOMPARE(session.object().value("token_type").toString(), QStringLiteral("bearer"));
        QCOMPARE(session.object().value("expires_in").toInt(), 3600);
        const QJsonObject claims = claimsOf(session.object().value("access_token").toString());
        // The id given out at sign-up, before the address was confirmed, must be the one the
        // session's token names.
        QCOMPARE(claims.value("sub").toString(), signup.object().value("id").toString());
        QCOMPARE(claims.value("role").toString(), QStringLiteral("authenticated"));
        QCOMPARE(claims.value("aud").toString(), QStringLiteral("authenticated"));
        QCOMPARE(claims.value("email").toString(), email);
        QVERIFY(!claims.value("session_id").toString().isEmpty());
        // The token's own lifetime has to agree with the expires_in of the answer, or clients
        // would refresh at the wrong time.
        QCOMPARE(claims.value("exp").toInteger() - claims.value("iat").toInteger(), 3600);

        const Reply user = request("GET", auth(QStringLiteral("user")), {},
                                   keyHeaders(session.object().value("access_token").toString().toUtf8()));
        QCOMPARE(user.status, 200);
        QCOMPARE(user.object().value("identities").toArray().first().toObject().value("provider").toString(),
                 QStringLiteral("email"));
        // Looks past the API at the stored row: "$2a$" is the prefix of a bcrypt hash, so this
        // fails if the password were kept in clear or hashed in another format.
        const QString stored
            = sql("SELECT encrypted_password FROM auth.users WHERE email = $1", {email.toUtf8()}).value(0).value(0);
        QVERIFY(stored.startsWith(QStringLiteral("$2a$")));
    }

    // The application signs up with a code challenge and no target of its own: the mailed link has
    // nowhere to bring a code, so it lands on the confirmed page as a plain sign-up's does.
    void anApplicationsSignUpLinkLandsOnTheConfirmedPage()
    {
        const QString email = uniqueEmail(QStringLiteral("app-signup"));
        QCOMPARE(request("POST", auth(QStringLiteral("signup")),
                         json({{"email", email}, {"password", "secret-1"}, {"code_challenge", challengeFor(verifier)},
                               {"code_challenge_method", "s256"}}),
                         keyHeaders())
                     .status,
                 200);
        const Reply confirmed = request("GET", mailTo(email, QStringLiteral("signup")).value("link").toString());
        QCOMPARE(confirmed.status, 303);
        // The comparison is exact, so a code added to the address would fail it even if the page
        // were the right one.
        QCOMPARE(confirmed.header("Location"), (info().url + QStringLiteral("/confirmed")).toUtf8());
        // The code challenge of the sign-up is left unused: opening the link has confirmed the
        // address, and the plain password grant is enough from then on.
        QCOMPARE(request("POST", auth(QStringLiteral("token?grant_type=password")), credentials(email, "secret-1"),
                         keyHeaders())
                     .status,
                 200);
    }

    // Each row is a request and the full refusal expected for it. Clients branch on the code and
    // show the message, so both are fixed word for word.
    void refusedSignIns_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("message");
        const QString existing = uniqueEmail(QStringLiteral("existing"));
        request("POST", auth(QStringLiteral("signup")), credentials(existing, "secret-1"), keyHeaders());
        // Confirms the account directly in the database. Otherwise the wrong password row would be
        // refused for the unconfirmed address and not for the password.
        sql("UPDATE auth.users SET email_confirmed_at = now() WHERE email = $1", {existing.toUtf8()});
        // Five characters, one less than the minimum the message names. This refusal is a 422,
        // unlike the malformed addresses below, which get a 400.
        QTest::newRow("short password") << "signup" << credentials(uniqueEmail("short"), "12345") << 422
                                        << "weak_password"
                                        << "Password should be at least 6 characters.";
        // In the raw string the escape stays as text, so it is the server's JSON parser that turns
        // it into a NUL inside the address.
        QTest::newRow("NUL in the address")
            << "signup" << QByteArray(R"({"email":"a\u0000b@olvar.test","password":"secret-1"})") << 400
            << "validation_failed"
            << "Unable to validate email address: invalid format";
        // The address is valid here, which leaves the NUL in the profile data as the one thing to
        // refuse. The end of the message is PostgreSQL's wording for a NUL escape it cannot store,
        // and the answer must still be a 400 and not a server failure.
        QTest::newRow("NUL in the profile") << "signup"
                                            << QByteArray(R"({"email":")" + uniqueEmail("nul").toUtf8()
                                                          + R"(","password":"secret-1","data":{"name":"a\u0000b"}})")
                                            << 400 << "validation_failed"
                                            << "Invalid value in the request: unsupported Unicode escape sequence";
        QTest::newRow("wrong password") << "token?grant_type=password" << credentials(existing, "secret-2") << 400
                                        << "invalid_credentials"
                                        << "Invalid login credentials";
        // Same status, code and message as for the wrong password above, so the answer does not
        // tell whether the address has an account.
        QTest::newRow("unknown address") << "token?grant_type=password" << credentials(uniqueEmail("nobody"), "x")
                                         << 400 << "invalid_credentials"
                                         << "Invalid login credentials";
        QTest::newRow("unknown refresh token")
            << "token?grant_type=refresh_token" << json({{"refresh_token", "nope"}}) << 400 << "refresh_token_not_found"
            << "Invalid Refresh Token: Refresh Token Not Found";
        // A code nobody issued is a 404, while the unknown refresh token above is a 400;
        // passwordRecoveryWithCodeExchange expects the same 404 for a code already used.
        QTest::newRow("unknown code") << "token?grant_type=pkce"
                                      << json({{"auth_code", "nope"}, {"code_verifier", "x"}}) << 404
                                      << "flow_state_not_found"
                                      << "invalid flow state, no valid flow state found";
    }

    void refusedSignIns()
    {
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(QString, code);
        QFETCH(QString, message);
        const Reply reply = request("POST", auth(path), body, keyHeaders());
        QCOMPARE(reply.status, status);
        // Code and message are each sent under two names, for clients that read either one. The
        // two must not drift apart, so each pair is compared with the same expected text.
        QCOMPARE(reply.object().value("code").toString(), code);
        QCOMPARE(reply.object().value("error_code").toString(), code);
        QCOMPARE(reply.object().value("message").toString(), message);
        QCOMPARE(reply.object().value("msg").toString(), message);
    }

    // One refresh token is used three times: first normally, then again at once, then after its
    // row has been aged. The last use must end the whole session, not just fail.
    void refreshTokensRotate()
    {
        const User user = signedInUser(QStringLiteral("rotate"));
        const auto refresh = [](const QString &token) {
            return request("POST", auth(QStringLiteral("token?grant_type=refresh_token")),
                           json({{"refresh_token", token}}), keyHeaders());
        };
        const Reply first = refresh(user.refreshToken);
        QCOMPARE(first.status, 200);
        const QString next = first.object().value("refresh_token").toString();
        QVERIFY(next != user.refreshToken);
        // Rotation replaces the tokens but stays within the session. This is what lets a later
        // reuse of the old token reach the newer ones.
        QCOMPARE(claimsOf(first.object().value("access_token").toString()).value("session_id"),
                 claimsOf(QString::fromUtf8(user.accessToken)).value("session_id"));

        // A racing second refresh with the same token still succeeds right after the first.
        QCOMPARE(refresh(user.refreshToken).status, 200);

        // The table holds the hex SHA-256 of a token and not the token, so the row has to be found
        // by hashing the same way.
        const QByteArray hash
            = QCryptographicHash::hash(user.refreshToken.toUtf8(), QCryptographicHash::Sha256).toHex();
        // Ages the row by 11 seconds so that the next use falls outside the window in which a
        // repeat is tolerated. If that window were widened past 11 seconds, this test would have
        // to age the row further.
        sql("UPDATE auth.refresh_tokens SET updated_at = now() - interval '11 seconds' WHERE token_hash = $1", {hash});
        const Reply reused = refresh(user.refreshToken);
        QCOMPARE(reused.status, 400);
        QCOMPARE(reused.object().value("message").toString(), QStringLiteral("Invalid Refresh Token: Already Used"));
        // A reuse outside the window ends the session: its newer tokens and its access tokens too.
        QCOMPARE(refresh(next).status, 400);
        // This access token came from the first refresh and still has most of its hour left, so a
        // refusal shows that the server looks at the session and not just at the signature and
        // expiry.
        const QByteArray access = first.object().value("access_token").toString().toUtf8();
        QCOMPARE(request("GET", auth(QStringLiteral("user")), {}, keyHeaders(access)).status, 403);
        // The original access token is tried here, on the data route. An ended session is a 401
        // there and a 403 on the auth route.
        QCOMPARE(
            request("GET", info().url + QStringLiteral("/rest/v1/rt_nothing"), {}, keyHeaders(user.accessToken)).status,
            401);
    }

    // After signing out, each thing the client still holds is tried in turn: the access token on
    // both kinds of route, then the refresh token.
    void signOutEndsTheSession()
    {
        const User user = signedInUser(QStringLiteral("logout"));
        QCOMPARE(request("POST", auth(QStringLiteral("logout?scope=local")), {}, keyHeaders(user.accessToken)).status,
                 204);
        // The token itself is unchanged and far from its expiry; what is gone is the session it
        // names, and the error code says so.
        const Reply after = request("GET", auth(QStringLiteral("user")), {}, keyHeaders(user.accessToken));
        QCOMPARE(after.status, 403);
        QCOMPARE(after.object().value("code").toString(), QStringLiteral("session_not_found"));
        QCOMPARE(after.object().value("message").toString(), QStringLiteral("Session not found"));
        QCOMPARE(
            request("GET", info().url + QStringLiteral("/rest/v1/rt_nothing"), {}, keyHeaders(user.accessToken)).status,
            401);
        QCOMPARE(request("POST", auth(QStringLiteral("token?grant_type=refresh_token")),
                         json({{"refresh_token", user.refreshToken}}), keyHeaders())
                     .status,
                 400);
    }

    void userRefusesBadTokens_data()
    {
        QTest::addColumn<QByteArray>("token");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("code");
        const User user = signedInUser(QStringLiteral("tokens"));
        // The rows start from a real user's claims, so that each bad token is wrong in one respect
        // only.
        QJsonObject expired = claimsOf(QString::fromUtf8(user.accessToken));
        // One second in the past is enough to be refused, so the server must not allow extra time
        // after the expiry.
        expired.insert("exp", QDateTime::currentSecsSinceEpoch() - 1);
        QByteArray forged = user.accessToken;
        // Cuts the last two characters off the signature. Header and payload stay whole, so the
        // token still reads well and can fail only on the signature.
        forged.chop(2);
        // Without a token the caller is simply not signed in, which is a 401; a token that is
        // present but bad is a 403.
        QTest::newRow("none") << QByteArray() << 401 << "no_authorization";
        QTest::newRow("forged") << forged << 403 << "bad_jwt";
        QTest::newRow("expired") << signToken(expired) << 403 << "bad_jwt";
        QTest::newRow("not a token") << QByteArray("garbage") << 403 << "bad_jwt";
    }

    void userRefusesBadTokens()
    {
        QFETCH(QByteArray, token);
        QFETCH(int, status);
        QFETCH(QString, code);
        const Reply reply = request("GET", auth(QStringLiteral("user")), {}, keyHeaders(token));
        QCOMPARE(reply.status, status);
        QCOMPARE(reply.object().value("code").toString(), code);
        // The text after the prefix depends on what is wrong with the token, so only the fixed
        // beginning is compared.
        if (code == QLatin1String("bad_jwt"))
            QVERIFY(reply.object().value("message").toString().startsWith(QStringLiteral("invalid JWT: ")));
    }

    // The full recovery path: ask for the mail, open the link, trade the code for a session, and
    // set a new password with that session alone, without giving the old one.
    void passwordRecoveryWithCodeExchange()
    {
        const User user = signedInUser(QStringLiteral("recover"));
        const QByteArray body = json(
            {{"email", user.email}, {"code_challenge", challengeFor(verifier)}, {"code_challenge_method", "s256"}});
        // The target is escaped because it goes into the query of another address, where its own
        // "://" and anything after it must stay one value.
        const Reply sent = request(
            "POST",
            auth(QStringLiteral("recover?redirect_to=") + encoded(QStringLiteral("olvarplanner://password-reset"))),
            body, keyHeaders());
        QCOMPARE(sent.status, 200);
        QCOMPARE(sent.body, QByteArray("{}"));
        // The same account asks again at once and runs into the limit on mails. The refusal is
        // checked before the mail is read, so the link below belongs to the first request.
        const Reply again = request("POST", auth(QStringLiteral("recover")), body, keyHeaders());
        QCOMPARE(again.status, 429);
        QCOMPARE(again.object().value("code").toString(), QStringLiteral("over_request_rate_limit"));

        const QString link = mailTo(user.email, QStringLiteral("recovery")).value("link").toString();
        const Reply opened = request("GET", link);
        QCOMPARE(opened.status, 303);
        QVERIFY(opened.header("Location").startsWith("olvarplanner://password-reset?code="));
        const QString code = codeIn(opened.header("Location"));
        // Opening the link has already issued its code, so a second opening gets an error in place
        // of another code.
        QVERIFY(request("GET", link).header("Location").contains("error_code=otp_expired"));

        // A wrong verifier is refused without using up the code: the exchange right after it, with
        // the right verifier, must still succeed.
        QCOMPARE(exchangeCode(code, "a-different-verifier-that-is-also-long-enough-0123456789")
                     .object()
                     .value("code")
                     .toString(),
                 QStringLiteral("bad_code_verifier"));
        const Reply session = exchangeCode(code);
        QCOMPARE(session.status, 200);
        QCOMPARE(session.object().value("user").toObject().value("id").toString(), user.id);
        // The successful exchange did use the code up, and a used code looks the same as one that
        // never existed.
        QCOMPARE(exchangeCode(code).status, 404);

        const QByteArray token = session.object().value("access_token").toString().toUtf8();
        // The minimum length holds for a changed password too. The rejected attempt leaves the
        // session usable, as the next request shows.
        QCOMPARE(request("PUT", auth(QStringLiteral("user")), R"({"password":"12345"})", keyHeaders(token)).status,
                 422);
        QCOMPARE(request("PUT", auth(QStringLiteral("user")), R"({"password":"brand new"})", keyHeaders(token)).status,
                 200);
        QCOMPARE(request("POST", auth(QStringLiteral("token?grant_type=password")),
                         credentials(user.email, "brand new"), keyHeaders())
                     .status,
                 200);

        // An address without an account gets the same 200 as a real one, so recovery does not tell
        // who is registered.
        const Reply unknown = request("POST", auth(QStringLiteral("recover")),
                                      json({{"email", uniqueEmail(QStringLiteral("ghost"))}}), keyHeaders());
        QCOMPARE(unknown.status, 200);
    }

    // Three refusals: a redirect to a foreign site, a redirect with a line break in it, and a code
    // that has grown too old.
    void staleCodesAndForeignRedirectsAreRefused()
    {
        const User user = signedInUser(QStringLiteral("stale"));
        // The answer is not looked at, because what counts is where the mailed link leads.
        request("POST",
                auth(QStringLiteral("recover?redirect_to=") + encoded(QStringLiteral("https://evil.example/x"))),
                json({{"email", user.email}, {"code_challenge", challengeFor(verifier)}}), keyHeaders());
        const QString link = mailTo(user.email, QStringLiteral("recovery")).value("link").toString();
        QVERIFY(!link.contains(QStringLiteral("evil")));
        const QByteArray location = request("GET", link).header("Location");
        // The foreign target is dropped and the server's own address takes its place, and the flow
        // still issues a code.
        QVERIFY2(location.startsWith(info().url.toUtf8() + "?code="), location.constData());

        // The target begins with the server's own address, so only the line break can be at fault.
        // Copied into the Location header as it is, it would start a second header; the expected
        // answer falls back to the server's root with the error in the fragment.
        const QByteArray injected = request("GET",
                                            auth(QStringLiteral("verify?type=signup&token=unknown&redirect_to="))
                                                + encoded(info().url + QStringLiteral("/x\r\nSet-Cookie: a=b")))
                                        .header("Location");
        QVERIFY2(injected.startsWith(info().url.toUtf8() + "#error="), injected.constData());

        // Sets both times 901 seconds back, one second over 15 minutes, so the flow counts as old
        // whichever of the two the server measures from. The row is found by its user, as the code
        // came from a flow of this account.
        sql("UPDATE auth.flow_state SET created_at = now() - interval '901 seconds', "
            "auth_code_issued_at = now() - interval '901 seconds' WHERE user_id = $1::uuid",
            {user.id.toUtf8()});
        // The verifier is the matching one, written out in full, so age is the only ground for
        // refusal. An expired code is a 400 with its own error code, not the 404 of an unknown
        // one.
        const Reply stale = exchangeCode(codeIn(location), "a-verifier-of-the-client-that-is-long-enough-0123456789");
        QCOMPARE(stale.status, 400);
        QCOMPARE(stale.object().value("code").toString(), QStringLiteral("flow_state_expired"));
    }

    void browserProviderSignIn()
    {
        // With HEAD and the preflight flag the route answers 204 and no page, which lets a client
        // ask whether the provider can be used before it opens a browser.
        QCOMPARE(request("HEAD", auth(QStringLiteral("authorize?provider=google&preflight=1"))).status, 204);
        QCOMPARE(request("GET", auth(QStringLiteral("authorize?provider=myspace"))).status, 400);

        // Text that would close the attribute it is written into and open a script element if the
        // page did not escape it. It is 45 characters long, and the plain method below lets a
        // challenge be something other than a hash.
        const QString hostile = QStringLiteral("\"><script>alert(1)</script>-padding-to-length");
        const Reply page
            = request("GET",
                      auth(QStringLiteral("authorize?provider=google&redirect_to=")
                           + encoded(QStringLiteral("olvarplanner://oauth-callback"))
                           + QStringLiteral("&code_challenge_method=plain&code_challenge=") + encoded(hostile)));
        QCOMPARE(page.status, 200);
        // The form has to be there, or the next check would prove nothing: a page that refused the
        // challenge would have no script element either.
        QVERIFY(page.body.contains("<form"));
        QVERIFY(!page.body.contains("<script>"));

        const QString email = uniqueEmail(QStringLiteral("google"));
        const QByteArray first = confirmedThroughMail(email, "provider-secret");
        QVERIFY2(first.startsWith("olvarplanner://oauth-callback?code="), first.constData());
        const QString userId
            = exchangeCode(codeIn(first)).object().value("user").toObject().value("id").toString();
        QVERIFY(!userId.isEmpty());
        // The address is confirmed by now, so the page signs in at once with a 303 and sends no
        // mail.
        const Reply apple = submitPage(email, "provider-secret", QStringLiteral("apple"));
        QCOMPARE(apple.status, 303);
        const QJsonObject user = exchangeCode(codeIn(apple.header("Location"))).object().value("user").toObject();
        QCOMPARE(user.value("email").toString(), email);
        // Accounts go by address: another provider with the same address and secret reaches the
        // same user and does not make a second one.
        QCOMPARE(user.value("id").toString(), userId);
    }

    // The page stands in for outside providers: it never signs anyone in as an existing account
    // without that account's proof.
    void providerPageNeedsTheAccountsProof_data()
    {
        QTest::addColumn<QString>("account"); // "password" or "provider": how the account was made
        QTest::addColumn<QByteArray>("secret");
        QTest::addColumn<int>("status");
        // An empty secret is an incomplete form, a 400; a wrong one is a failed sign-in, a 401.
        QTest::newRow("password account, no secret") << "password" << QByteArray() << 400;
        QTest::newRow("password account, wrong password") << "password" << QByteArray("guessed-1") << 401;
        // The page takes the password of an ordinary account as its proof, so no separate secret
        // is needed for it.
        QTest::newRow("password account, its password") << "password" << QByteArray("correct horse") << 303;
        QTest::newRow("provider account, another secret") << "provider" << QByteArray("guessed-1") << 401;
        QTest::newRow("provider account, its secret") << "provider" << QByteArray("first-secret") << 303;
    }

    void providerPageNeedsTheAccountsProof()
    {
        QFETCH(QString, account);
        QFETCH(QByteArray, secret);
        QFETCH(int, status);
        QString email;
        QString userId;
        if (account == QLatin1String("password")) {
            const User user = signedInUser(QStringLiteral("page-victim"));
            email = user.email;
            userId = user.id;
        } else {
            // Made through the page itself, so the secret typed then becomes the account's proof
            // for later visits.
            email = uniqueEmail(QStringLiteral("page-provider"));
            userId = exchangeCode(codeIn(confirmedThroughMail(email, "first-secret")))
                         .object()
                         .value("user")
                         .toObject()
                         .value("id")
                         .toString();
        }
        const Reply attempt = submitPage(email, secret);
        QCOMPARE(attempt.status, status);
        // The refused rows end here, as their answers have no Location to take a code from.
        if (status != 303)
            return;
        const Reply session = exchangeCode(codeIn(attempt.header("Location")));
        // Being let in is not enough: the session must belong to the account made above and not to
        // a new one with the same address.
        QCOMPARE(session.object().value("user").toObject().value("id").toString(), userId);
    }

    // Past five failures an address's page asks for the human check, and the right secret with it
    // still signs in: guesses cannot lock the owner out.
    void pageAsksForTheHumanCheckAfterFailures()
    {
        const QString email = uniqueEmail(QStringLiteral("page-guessed"));
        // Finishes the first sign-in, which confirms the address and shows that the secret used
        // below is the right one.
        QCOMPARE(exchangeCode(codeIn(confirmedThroughMail(email, "the-real-secret"))).status, 200);
        // Each of the five wrong secrets still gets a plain 401. The attempt after them is the
        // first to be asked for the check.
        for (int i = 0; i < 5; ++i)
            QCOMPARE(submitPage(email, "guess-" + QByteArray::number(i)).status, 401);
        // The secret is right this time, yet without a check token the answer is a 400 with the
        // form and the check's script on it.
        const Reply asked = submitPage(email, "the-real-secret");
        QCOMPARE(asked.status, 400);
        QVERIFY(asked.body.contains("Complete the human check"));
        QVERIFY(asked.body.contains("/turnstile/v0/api.js"));
        const Reply checked = submitPage(email, "the-real-secret", QStringLiteral("google"),
                                         {{"captcha_token", LocalHumanCheck::token(info().url).toUtf8()}});
        QCOMPARE(checked.status, 303);
    }

    // A stranger's wrong passwords, on the page and the password grant together, make the account
    // ask for the human check, not wait: its owner signs in with the check at once, and a mailed
    // link still gets the owner in. Other accounts are not asked.
    void passwordGuessesAskForTheHumanCheckInsteadOfLocking()
    {
        const User user = signedInUser(QStringLiteral("grant-guessed"));
        const QString grant = auth(QStringLiteral("token?grant_type=password"));
        // Four failures on the grant and one on the page make five. Neither route would reach the
        // limit alone, so the next request is asked for the check only if both feed one count.
        for (int i = 0; i < 4; ++i)
            QCOMPARE(request("POST", grant, credentials(user.email, "guess-" + QString::number(i)), keyHeaders()).status,
                     400);
        QCOMPARE(submitPage(user.email, "guess-on-the-page").status, 401);
        // The right password, with the address in capitals: other spellings of an address must
        // share its count, or changing the case would get round the check.
        const Reply asked = request("POST", grant, credentials(user.email.toUpper(), "correct horse"), keyHeaders());
        QCOMPARE(asked.status, 400);
        QCOMPARE(asked.object().value("code").toString(), QStringLiteral("captcha_failed"));
        // A Retry-After header would tell the client to wait, while here it can go on at once by
        // passing the check.
        QVERIFY(asked.header("Retry-After").isEmpty());
        // Fetches a new token for every call, because a token is spent by its first use, as
        // humanVerificationTokensPassOnce shows.
        const auto withCheck = [&](const QString &password) {
            return json({{"email", user.email},
                         {"password", password},
                         {"gotrue_meta_security", QJsonObject{{"captcha_token", LocalHumanCheck::token(info().url)}}}});
        };
        // Passing the check does not excuse a wrong password, and the failure does not keep the
        // right one, sent next, from working.
        QCOMPARE(request("POST", grant, withCheck("another guess"), keyHeaders()).status, 400);
        QCOMPARE(request("POST", grant, withCheck("correct horse"), keyHeaders()).status, 200);
        // The success starts the count afresh.
        QCOMPARE(request("POST", grant, credentials(user.email, "correct horse"), keyHeaders()).status, 200);

        QCOMPARE(request("POST", auth(QStringLiteral("recover")),
                         json({{"email", user.email}, {"code_challenge", challengeFor(verifier)},
                               {"code_challenge_method", "s256"}}),
                         keyHeaders())
                     .status,
                 200);
        const QByteArray opened
            = request("GET", mailTo(user.email, QStringLiteral("recovery")).value("link").toString()).header("Location");
        QCOMPARE(exchangeCode(codeIn(opened)).status, 200);

        // This user signs in without a token, from the same machine as the guesses above, which
        // shows that the count belongs to the account.
        const User other = signedInUser(QStringLiteral("grant-bystander"));
        QCOMPARE(request("POST", grant, credentials(other.email, "correct horse"), keyHeaders()).status, 200);
    }

    // What cannot be an address (longer than 254 characters, no "@") is refused before any work,
    // by every route that names an account.
    void thingsThatAreNoAddressesAreRefused_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("email");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("code");
        // 245 letters and the 10 characters of "@olvar.tst" make 255, one more than the longest
        // address allowed.
        const QString tooLong = QString(255 - 10, u'a') + QStringLiteral("@olvar.tst");
        QTest::newRow("sign-up, 255 characters") << "signup" << tooLong << 400 << "validation_failed";
        QTest::newRow("recovery, 255 characters") << "recover" << tooLong << 400 << "validation_failed";
        // Signing in with something that is no address gives the ordinary wrong-credentials
        // answer, where the other two routes name the invalid value.
        QTest::newRow("sign-in, 255 characters") << "token?grant_type=password" << tooLong << 400
                                                 << "invalid_credentials";
        QTest::newRow("sign-in, no @") << "token?grant_type=password" << "nobody" << 400 << "invalid_credentials";
    }

    void thingsThatAreNoAddressesAreRefused()
    {
        QFETCH(QString, path);
        QFETCH(QString, email);
        QFETCH(int, status);
        QFETCH(QString, code);
        // Guards the rows themselves: each address but "nobody" must be exactly 255 characters
        // long, so an edit to the domain that shifts the length is noticed.
        QCOMPARE(email.size() == 255, email != QLatin1String("nobody"));
        const Reply refused = request("POST", auth(path), credentials(email, "secret-password"), keyHeaders());
        QCOMPARE(refused.status, status);
        QCOMPARE(refused.object().value("code").toString(), code);
        // The refusal must come before anything is stored, so no row may exist for the address.
        QCOMPARE(sql("SELECT count(*)::text FROM auth.users WHERE email = $1", {email.toLower().toUtf8()}).value(0).value(0),
                 QStringLiteral("0"));
    }

    // Whoever signed up with an address first, its owner's sign-up mails it: the earlier claim,
    // never confirmed, is replaced, and its link stops working. One mail a minute at most.
    void theOwnersSignUpIsMailedWhoeverStartedFirst()
    {
        const QString email = uniqueEmail(QStringLiteral("claimed-first"));
        // Counts every sign-up message to the address, where mailTo would return just the newest.
        // The count shows whether a refused request sent a mail all the same.
        const auto mailsTo = [&] {
            int count = 0;
            const QDir dir(info().mailDir);
            for (const QString &name : dir.entryList({QStringLiteral("*-signup-*.json")}, QDir::Files)) {
                QFile file(dir.filePath(name));
                if (file.open(QIODevice::ReadOnly) && QJsonDocument::fromJson(file.readAll()).object().value("to") == email)
                    ++count;
            }
            return count;
        };
        QCOMPARE(request("POST", auth(QStringLiteral("signup")), credentials(email, "strangers-password"), keyHeaders())
                     .status,
                 200);
        // Kept now, because after the second sign-up mailTo would return the owner's link instead.
        const QString strangersLink = mailTo(email, QStringLiteral("signup")).value("link").toString();
        QCOMPARE(mailsTo(), 1);
        // The limit holds for the address, whoever asks, so the owner's attempt is refused too,
        // with a time to wait, and sends nothing.
        const Reply tooSoon
            = request("POST", auth(QStringLiteral("signup")), credentials(email, "owners-password"), keyHeaders());
        QCOMPARE(tooSoon.status, 429);
        QVERIFY(tooSoon.header("Retry-After").toInt() > 0);
        QCOMPARE(mailsTo(), 1);

        // Moves the last mail two minutes back, past the limit of one a minute.
        sql("UPDATE auth.users SET confirmation_sent_at = now() - interval '2 minutes' WHERE email = $1",
            {email.toUtf8()});
        QCOMPARE(request("POST", auth(QStringLiteral("signup")), credentials(email, "owners-password"), keyHeaders())
                     .status,
                 200);
        QCOMPARE(mailsTo(), 2);
        // Tried before the owner's link, while the address is still unconfirmed, so the failure
        // comes from the link having been replaced and not from the address having been confirmed
        // already.
        QVERIFY(request("GET", strangersLink).header("Location").contains("error=access_denied"));
        QVERIFY(!request("GET", mailTo(email, QStringLiteral("signup")).value("link").toString())
                     .header("Location")
                     .contains("error"));
        const QString grant = auth(QStringLiteral("token?grant_type=password"));
        // The second sign-up replaced the password along with the link, so confirming the address
        // brings the owner's password into force and not the stranger's.
        QCOMPARE(request("POST", grant, credentials(email, "strangers-password"), keyHeaders()).status, 400);
        QCOMPARE(request("POST", grant, credentials(email, "owners-password"), keyHeaders()).status, 200);
    }

    // Two devices (or a double click) signing up one new address at once: each gets an answer about
    // the address, never a server failure, and the address has one account.
    void signUpsOfOneAddressAtOnceAllGetAnAnswer()
    {
        const QString email = uniqueEmail(QStringLiteral("at-once"));
        // The posts are started here without waiting, since the request helper returns only once
        // it has its reply. Qt opens up to six connections to one host at a time, so all six
        // sign-ups can be under way together.
        QNetworkAccessManager manager;
        QList<QNetworkReply *> replies;
        for (int i = 0; i < 6; ++i) {
            QNetworkRequest signUp(QUrl(auth(QStringLiteral("signup"))));
            signUp.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
            for (const auto &[name, value] : keyHeaders())
                signUp.setRawHeader(name, value);
            // Each attempt has its own password, as different devices might send; which of them
            // wins is left open.
            replies.append(manager.post(signUp, credentials(email, QStringLiteral("secret-%1").arg(i))));
        }
        for (QNetworkReply *reply : std::as_const(replies)) {
            // Waiting for one reply runs the event loop for them all, so later ones may have
            // finished by the time the loop gets to them.
            if (!reply->isFinished())
                QVERIFY(QTest::qWaitFor([reply] { return reply->isFinished(); }, 60000));
            // A connection that broke without an answer has no status and reads as 0, which fails
            // the check below as a server error would.
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            // The first is mailed; the others wait for the one-mail-a-minute limit.
            QVERIFY2(status == 200 || status == 429, reply->readAll().constData());
            reply->deleteLater();
        }
        // Whatever order the requests were handled in, just one of them may have made a row.
        QCOMPARE(sql("SELECT count(*)::text FROM auth.users WHERE email = $1", {email.toLower().toUtf8()}).value(0).value(0),
                 QStringLiteral("1"));
    }

    // Every local caller comes from 127.0.0.1: failures spread over many accounts lock nobody else
    // out of the page.
    void pageFailuresOnManyAccountsLockNobodyElseOut()
    {
        // 21 accounts with five failures each are 105 failures from one machine. Each must still
        // be a 401: if they were counted by caller, later accounts would be asked for the check on
        // their first guess.
        for (int account = 0; account < 21; ++account) {
            const User guessed = signedInUser(QStringLiteral("page-sprayed"));
            for (int i = 0; i < 5; ++i)
                QCOMPARE(submitPage(guessed.email, "guess-" + QByteArray::number(i)).status, 401);
        }
        const User bystander = signedInUser(QStringLiteral("page-bystander"));
        // An account with no failures of its own signs in on the page without a check, straight
        // after all the others.
        QCOMPARE(submitPage(bystander.email, "correct horse").status, 303);
    }

    // A new address through the page is only claimed once its mail is answered; until then it
    // signs nobody in, and a password reset by mail takes the claimant's secret away.
    void pageClaimsNewAddressesOnlyThroughTheirMail()
    {
        const QString email = uniqueEmail(QStringLiteral("page-claimed"));
        const Reply claimed = submitPage(email, "claimants-secret");
        QCOMPARE(claimed.status, 200);
        QVERIFY(claimed.body.contains("Check your e-mail"));
        // The row exists but is unconfirmed: the claim has been noted and gives no access yet.
        QCOMPARE(sql("SELECT (email_confirmed_at IS NULL)::text FROM auth.users WHERE email = $1", {email.toUtf8()})
                     .value(0)
                     .value(0),
                 QStringLiteral("true"));
        // The same secret again does not get in. The answer is a 403, which tells an address still
        // waiting for its mail from the 401 of a wrong secret.
        QCOMPARE(submitPage(email, "claimants-secret").status, 403);

        // The address's owner resets the password through the mail and chooses their own.
        request("POST", auth(QStringLiteral("recover")),
                json({{"email", email}, {"code_challenge", challengeFor(verifier)}, {"code_challenge_method", "s256"}}),
                keyHeaders());
        const QByteArray opened
            = request("GET", mailTo(email, QStringLiteral("recovery")).value("link").toString()).header("Location");
        // The code from the recovery mail gives the owner a session, and that session is what
        // permits setting a password below.
        const QByteArray token = exchangeCode(codeIn(opened)).object().value("access_token").toString().toUtf8();
        QCOMPARE(request("PUT", auth(QStringLiteral("user")), R"({"password":"owners password"})", keyHeaders(token))
                     .status,
                 200);
        // Now a 401: the address is confirmed, and the claimant's secret is simply wrong. The
        // password set through the API works on the page, so both go by one secret.
        QCOMPARE(submitPage(email, "claimants-secret").status, 401);
        QCOMPARE(submitPage(email, "owners password").status, 303);
    }

    // A stranger who claimed an address on the page first gains nothing when its owner follows a
    // mailed link: the stranger's confirmation (whose code never reaches the stranger) or a reset.
    void followingAMailedLinkVoidsAStrangersSecret_data()
    {
        // The value does double duty: it chooses the path through the test and names the type of
        // message that mailTo looks for.
        QTest::addColumn<QString>("link");
        QTest::newRow("the stranger's confirmation") << "signup";
        QTest::newRow("a password reset") << "recovery";
    }

    void followingAMailedLinkVoidsAStrangersSecret()
    {
        QFETCH(QString, link);
        const QString email = uniqueEmail(QStringLiteral("page-preclaimed"));
        QCOMPARE(submitPage(email, "strangers-secret").status, 200);
        // The owner's application starts the reset with a verifier of its own, so its code could
        // not be redeemed with the one the stranger's form was made with. The other row needs no
        // request, as the claim has already sent its mail.
        if (link == QLatin1String("recovery"))
            QCOMPARE(request("POST", auth(QStringLiteral("recover")),
                             json({{"email", email},
                                   {"code_challenge", challengeFor("another-verifier-of-the-owners-app-0123456789")},
                                   {"code_challenge_method", "s256"}}),
                             keyHeaders())
                         .status,
                     200);
        // The owner's browser follows the link; its code is of no use to anyone else.
        QCOMPARE(request("GET", mailTo(email, link).value("link").toString()).status, 303);
        // Either link proves that the reader owns the mailbox, so a reset confirms the address
        // just as the confirmation does.
        QCOMPARE(sql("SELECT (email_confirmed_at IS NOT NULL)::text FROM auth.users WHERE email = $1", {email.toUtf8()})
                     .value(0)
                     .value(0),
                 QStringLiteral("true"));
        // A 401 and not the 403 of an unconfirmed address: the secret chosen before the owner
        // answered the mail has stopped counting.
        QCOMPARE(submitPage(email, "strangers-secret").status, 401);
    }

    void pageAsksForTheHumanCheckWhenRequired()
    {
        // The check is switched on for a second server, because the fixture's own asks for it only
        // after failures and the other tests depend on that.
        ExtraServer server({QStringLiteral("--captcha"), QStringLiteral("on")});
        const QString page = server.url + QStringLiteral("/auth/v1/authorize");
        // The script is on the page from the first visit, before any address has been typed or any
        // guess has failed.
        QVERIFY(request("GET", page + QStringLiteral("?provider=google")).body.contains("/turnstile/v0/api.js"));
        // Uses a new address for each call, so that neither the mail limit nor earlier failures
        // can influence the answer and only the token differs.
        const auto submit = [&](const QByteArray &token) {
            const QByteArray form = "provider=google&redirect_to=olvarplanner%3A%2F%2Foauth-callback"
                                    "&code_challenge_method=s256&code_challenge="
                + challengeFor(verifier).toUtf8() + "&email=" + QUrl::toPercentEncoding(uniqueEmail("page-check"))
                + "&secret=page-secret&captcha_token=" + token;
            return request("POST", page, form, {{"Content-Type", "application/x-www-form-urlencoded"}});
        };
        QCOMPARE(submit({}).status, 400);
        QCOMPARE(submit("made-up").status, 400);
        // Fetched from the second server, the one that will be asked to accept it.
        const QByteArray token = LocalHumanCheck::token(server.url).toUtf8();
        // With the check passed, the new address gets the usual 200 page about the mail and not a
        // redirect, as it is not confirmed yet.
        QCOMPARE(submit(token).status, 200);
    }

    // Whether an address has an account is told neither by sign-up nor by the recovery limit.
    void knownAndUnknownAddressesAnswerAlike()
    {
        const User known = signedInUser(QStringLiteral("alike"));
        const Reply taken = request("POST", auth(QStringLiteral("signup")), credentials(known.email, "another-1"),
                                    keyHeaders());
        const QString fresh = uniqueEmail(QStringLiteral("alike-new"));
        const Reply free = request("POST", auth(QStringLiteral("signup")), credentials(fresh, "another-1"),
                                   keyHeaders());
        // Status and field names must match for a taken and a free address. The values may differ,
        // and the id returned for the taken one must not be the real account's.
        QCOMPARE(taken.status, free.status);
        QCOMPARE(taken.object().keys(), free.object().keys());
        QVERIFY(taken.object().value("id").toString() != known.id);
        QVERIFY(!taken.object().contains("access_token"));
        // The answer to the second sign-up looks like a success, but it must not have changed the
        // existing account's password.
        QCOMPARE(request("POST", auth(QStringLiteral("token?grant_type=password")), credentials(known.email, "another-1"),
                         keyHeaders())
                     .status,
                 400);

        // The limit has to count unknown addresses too. If only real accounts ever reached the
        // 429, asking twice would tell them apart.
        for (const QString &email : {known.email, uniqueEmail(QStringLiteral("alike-ghost"))}) {
            const QByteArray body = json({{"email", email}});
            QCOMPARE(request("POST", auth(QStringLiteral("recover")), body, keyHeaders()).status, 200);
            QCOMPARE(request("POST", auth(QStringLiteral("recover")), body, keyHeaders()).status, 429);
        }
    }

    void secretsAreKeptFromOtherUsers()
    {
        const QDir data(info().dataDir);
        for (const QString &name : {QStringLiteral("jwt-secret"), QStringLiteral("publishable-key")}) {
            const QFile::Permissions permissions = QFile::permissions(data.filePath(name));
            QVERIFY2(permissions & QFile::ReadOwner, qPrintable(name));
            // The owner may read the file, while group and others may neither read nor write it.
            // Any one of the four bits set fails the check.
            QVERIFY2(!(permissions & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther)),
                     qPrintable(name));
        }
        // The server's log lies next to the data folder, hence the step up.
        QFile log(info().dataDir + QStringLiteral("/../server.log"));
        QVERIFY(log.open(QIODevice::ReadOnly));
        QFile secret(data.filePath(QStringLiteral("jwt-secret")));
        QVERIFY(secret.open(QIODevice::ReadOnly));
        // The secret is trimmed before the search, since a line end in its file would keep it from
        // matching in the middle of a log line.
        QVERIFY(!log.readAll().contains(secret.readAll().trimmed()));
    }

    void humanVerificationTokensPassOnce()
    {
        // With confirmation by mail switched off as well, a sign-up answers with a session at
        // once, so the check is the only thing in the way.
        ExtraServer server({"--captcha", "on", "--confirm-email", "off"});
        // The address comes from the line the server prints when it is ready, so an empty one
        // means that it did not start.
        QVERIFY(!server.url.isEmpty());
        // This server has keys of its own, so the fixture's key headers would not do.
        const QList<QPair<QByteArray, QByteArray>> headers{{"apikey", server.key}};
        const QString email = uniqueEmail(QStringLiteral("captcha"));
        const auto withToken = [&](const QString &token) {
            return json({{"email", email},
                         {"password", "secret-1"},
                         {"gotrue_meta_security", QJsonObject{{"captcha_token", token}}}});
        };
        const Reply missing = request("POST", server.url + QStringLiteral("/auth/v1/signup"), withToken({}), headers);
        QCOMPARE(missing.status, 400);
        QCOMPARE(missing.object().value("code").toString(), QStringLiteral("captcha_failed"));
        // The reason in the parentheses depends on what was wrong with the token, so the
        // comparison stops before it.
        QVERIFY(missing.object().value("message").toString().startsWith(
            QStringLiteral("captcha protection: request disallowed (")));

        const QString token = LocalHumanCheck::token(server.url);
        const Reply signup = request("POST", server.url + QStringLiteral("/auth/v1/signup"), withToken(token), headers);
        QCOMPARE(signup.status, 200);
        QVERIFY(!signup.object().value("access_token").toString().isEmpty());
        // The credentials are right and only the token is old. It was spent on the sign-up route,
        // so its use is remembered across routes; the same request with a fresh token goes
        // through.
        const Reply reused = request("POST", server.url + QStringLiteral("/auth/v1/token?grant_type=password"),
                                     withToken(token), headers);
        QCOMPARE(reused.object().value("code").toString(), QStringLiteral("captcha_failed"));
        const QString fresh = LocalHumanCheck::token(server.url);
        QCOMPARE(request("POST", server.url + QStringLiteral("/auth/v1/token?grant_type=password"), withToken(fresh),
                         headers)
                     .status,
                 200);
    }
};

// Runs on a core application without a GUI, which still provides the event loop that network
// replies need. The include after it brings in the generated meta-object code, which a Q_OBJECT
// class defined in a source file requires.
QTEST_GUILESS_MAIN(AuthFlowsTest)
#include "tst_authflows.moc"
