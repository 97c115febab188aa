/*
 * Plays the parties to a human verification over HTTP against the backend at info().url: a client
 * that gets a challenge, answers it for a token and hands that token in, and a server that redeems
 * it with the secret from the fixture's data folder. A token is good for one use, whether at the
 * siteverify route or at an auth route, so each case meant to succeed fetches its own. The last
 * test leaves tokens aside and ages a session in the database instead, to reach the recent-sign-in
 * rule.
 */
#include "tests/LocalBackend/BackendFixture.h"
#include "tests/Support/LocalHumanCheck.h"

#include <QFile>

using namespace BackendFixture;

// The local stand-in for the human-verification service: its widget answers per site key, its
// server-side check, the auth routes' use of that check, and the recent-sign-in rule of the
// password change and the account deletion.
class HumanVerificationTest : public QObject
{
    Q_OBJECT

    static QString secret()
    {
        QFile file(info().dataDir + QStringLiteral("/captcha-secret"));
        // qFatal ends the run here because the QVERIFY macros return without a value and so cannot
        // be used in a function that returns a string.
        if (!file.open(QIODevice::ReadOnly))
            qFatal("no verification secret in the fixture's data folder");
        // Trimmed, since a line break at the end of the file would otherwise be sent as part of
        // the secret.
        return QString::fromLatin1(file.readAll().trimmed());
    }
    // Gives back the whole answer object, so that a test can tell a token, an error and no answer
    // (an empty object) apart.
    static QJsonObject answerFor(const QString &siteKey) { return LocalHumanCheck::solve(info().url, siteKey); }
    static QString freshToken() { return LocalHumanCheck::token(info().url); }
    static Reply siteverify(const QString &secretText, const QString &token)
    {
        return request("POST", info().url + QStringLiteral("/turnstile/v0/siteverify"),
                       QJsonDocument(QJsonObject{{"secret", secretText}, {"response", token}}).toJson());
    }
    static QByteArray withToken(const QString &email, const QString &password, const QString &token)
    {
        QJsonObject body{{"email", email}, {"password", password}};
        // Null and empty differ here: a null token leaves the security member out of the body,
        // while an empty string that is not null is still sent as a token.
        if (!token.isNull())
            body.insert("gotrue_meta_security", QJsonObject{{"captcha_token", token}});
        return QJsonDocument(body).toJson(QJsonDocument::Compact);
    }

private slots:
    void widgetScriptIsServedWithTheRenderSurface()
    {
        const Reply script = request("GET", info().url + QStringLiteral("/turnstile/v0/api.js"));
        QCOMPARE(script.status, 200);
        // A prefix match leaves room for a parameter after the type, such as a charset.
        QVERIFY(script.header("Content-Type").startsWith("text/javascript"));
        QVERIFY(script.body.contains("window.turnstile"));
        // The script is searched as text and not run, so even a change of spacing in this
        // signature fails the test.
        QVERIFY(script.body.contains("render: function (container, options)"));
        QVERIFY(script.body.contains("\"error-callback\""));
    }

    void siteKeyChoosesTheBehaviour_data()
    {
        // The member column names the one key the answer may hold; left empty, it means that no
        // answer comes at all. The error column is filled only for rows whose member is "error".
        QTest::addColumn<QString>("siteKey");
        QTest::addColumn<QString>("member");
        QTest::addColumn<QString>("error");
        QTest::newRow("always passes") << "1x00000000000000000000AA"
                                       << "token"
                                       << "";
        QTest::newRow("always fails") << "2x00000000000000000000AB"
                                      << "error"
                                      << "challenge-failed";
        QTest::newRow("never answers") << "3x00000000000000000000FF"
                                       << ""
                                       << "";
        QTest::newRow("unknown key") << "0x4AAAAAAAWq7Hn2Ls9Kd4Rz6"
                                     << "error"
                                     << "invalid-sitekey";
    }
    void siteKeyChoosesTheBehaviour()
    {
        QFETCH(QString, siteKey);
        QFETCH(QString, member);
        QFETCH(QString, error);
        const QJsonObject answer = answerFor(siteKey);
        // Compares the full key list, so an answer carrying both a token and an error fails. For
        // "never answers" the expected list is empty, which an empty object meets.
        QCOMPARE(answer.keys(), member.isEmpty() ? QStringList() : QStringList{member});
        if (member == QLatin1String("token"))
            QVERIFY(answer.value("token").toString().size() >= 32);
        if (!error.isEmpty())
            QCOMPARE(answer.value("error").toString(), error);
    }

    // A token comes only out of a challenge the server gave for the same site key, answered once
    // and in time; nothing hands one out for the asking.
    void tokensComeOnlyOutOfAChallenge()
    {
        const QString pass = LocalHumanCheck::passKey;
        // This challenge stays unanswered through the refused attempts below, so its later success
        // also shows that they did not use it up.
        const QString challenge = LocalHumanCheck::challenge(info().url, pass).value("challenge").toString();
        QVERIFY(challenge.size() >= 32);
        const auto invalid = QJsonObject{{"error", "invalid-challenge"}};
        QCOMPARE(LocalHumanCheck::answer(info().url, pass, QString()), invalid);
        QCOMPARE(LocalHumanCheck::answer(info().url, pass, QStringLiteral("made-up")), invalid);
        // A challenge given for one key is no challenge of another.
        const QString failing = LocalHumanCheck::challenge(info().url, QStringLiteral("2x00000000000000000000AB"))
                                    .value("challenge")
                                    .toString();
        QCOMPARE(LocalHumanCheck::answer(info().url, pass, failing), invalid);

        // The order matters: this first answer spends the challenge, and the same call repeated on
        // the next line must then be refused like a made-up one.
        QVERIFY(LocalHumanCheck::answer(info().url, pass, challenge).value("token").isString());
        QCOMPARE(LocalHumanCheck::answer(info().url, pass, challenge), invalid);

        // The old ways of asking hand nothing out.
        QCOMPARE(request("GET", info().url + "/turnstile/v0/local/answer?sitekey=" + pass).status, 404);
        QCOMPARE(request("GET", info().url + "/captcha/v1/token").status, 404);
        const auto unknownKey = QJsonObject{{"error", "invalid-sitekey"}};
        QCOMPARE(LocalHumanCheck::challenge(info().url, QString()), unknownKey);
    }

    void siteverifyPassesATokenOnceAndOnlyWithTheSecret()
    {
        const QString token = freshToken();
        // Checked first, because an empty token would make the later checks fail for a reason that
        // has nothing to do with the secret.
        QVERIFY(!token.isEmpty());
        // Tried before the right secret and with the same token: as that token still passes below,
        // a refused secret must not spend it.
        const Reply wrongSecret = siteverify(QStringLiteral("0xnot-the-secret"), token);
        QCOMPARE(wrongSecret.object().value("success").toBool(), false);
        // The code is needed besides the flag, since toBool() also gives false when the reply has
        // no "success" member.
        QCOMPARE(wrongSecret.object().value("error-codes").toArray().first().toString(),
                 QStringLiteral("invalid-input-secret"));

        const Reply first = siteverify(secret(), token);
        QCOMPARE(first.status, 200);
        QCOMPARE(first.object().value("success").toBool(), true);
        const Reply again = siteverify(secret(), token);
        QCOMPARE(again.object().value("success").toBool(), false);
        QCOMPARE(again.object().value("error-codes").toArray().first().toString(),
                 QStringLiteral("timeout-or-duplicate"));

        // The service's form encoding works as well.
        const QString another = freshToken();
        // Needs a token of its own, as the first one is already spent. The content type is given
        // explicitly because the body is not JSON here.
        const Reply form = request(
            "POST", info().url + QStringLiteral("/turnstile/v0/siteverify"),
            (QStringLiteral("secret=") + encoded(secret()) + QStringLiteral("&response=") + encoded(another)).toUtf8(),
            {{"Content-Type", "application/x-www-form-urlencoded"}});
        QCOMPARE(form.object().value("success").toBool(), true);
        // A null QString becomes an empty JSON string, so the "response" member is sent but empty,
        // and the service has to report that as missing.
        QCOMPARE(siteverify(secret(), QString()).object().value("error-codes").toArray().first().toString(),
                 QStringLiteral("missing-input-response"));
    }

    void authRoutesCheckEveryTokenTheyAreGiven()
    {
        const User user = signedInUser(QStringLiteral("verified"));
        const QString signIn = info().url + QStringLiteral("/auth/v1/token?grant_type=password");
        // Has to be the password signedInUser gave the account. With correct credentials, the
        // refusal of the forged token can come only from the token, and the later 200 confirms
        // that the credentials were right.
        const QString password = QStringLiteral("correct horse");

        const Reply forged
            = request("POST", signIn, withToken(user.email, password, QStringLiteral("forged")), keyHeaders());
        QCOMPARE(forged.status, 400);
        QCOMPARE(forged.object().value("code").toString(), QStringLiteral("captcha_failed"));
        // The words the screens' message tables key on.
        const QString message = forged.object().value("message").toString().toLower();
        QVERIFY2(message.contains("captcha") && message.contains("verification"), qPrintable(message));
        QVERIFY(!message.contains("credential") && !message.contains("connection") && !message.contains("confirm"));

        const QString token = freshToken();
        QCOMPARE(request("POST", signIn, withToken(user.email, password, token), keyHeaders()).status, 200);
        // A token is spent by its first use, whatever that use was.
        QCOMPARE(request("POST", signIn, withToken(user.email, password, token), keyHeaders()).status, 400);

        // The password goes out as an empty string, which this route has no use for; the error
        // code shows that the token was what got refused.
        const Reply recover = request("POST", info().url + QStringLiteral("/auth/v1/recover"),
                                      withToken(user.email, QString(), QStringLiteral("forged")), keyHeaders());
        QCOMPARE(recover.object().value("code").toString(), QStringLiteral("captcha_failed"));
        // Uses a new address, so that the refusal cannot be put down to an account that already
        // exists.
        const Reply signUp = request("POST", info().url + QStringLiteral("/auth/v1/signup"),
                                     withToken(uniqueEmail("forged"), password, QStringLiteral("x")), keyHeaders());
        QCOMPARE(signUp.object().value("code").toString(), QStringLiteral("captcha_failed"));
    }

    void passwordChangeAndDeletionNeedARecentSignIn()
    {
        const User user = signedInUser(QStringLiteral("stale"));
        // Moves the start of all the user's sessions two days back instead of waiting. The access
        // token is left as it was, so the refusals below come from the age of the session and not
        // from an expired token.
        sql("UPDATE auth.sessions SET created_at = now() - interval '2 days' WHERE user_id = $1::uuid",
            {user.id.toUtf8()});
        const Reply change = request("PUT", info().url + QStringLiteral("/auth/v1/user"),
                                     QJsonDocument(QJsonObject{{"password", "a new password"}}).toJson(),
                                     keyHeaders(user.accessToken));
        QCOMPARE(change.status, 400);
        QCOMPARE(change.object().value("code").toString(), QStringLiteral("reauthentication_needed"));
        QVERIFY(change.object().value("message").toString().toLower().contains("reauth"));

        // The confirmation word is supplied, which leaves the old sign-in as the reason for the
        // refusal. Unlike the password change, this route answers 403 and puts its text under
        // "error".
        const Reply deletion = request("POST", info().url + QStringLiteral("/api/account/delete"),
                                       QJsonDocument(QJsonObject{{"confirm", "DELETE"}}).toJson(),
                                       {{"Authorization", "Bearer " + user.accessToken}});
        QCOMPARE(deletion.status, 403);
        QVERIFY(deletion.object().value("error").toString().contains("recent sign-in"));
        // Asks the database itself, because a 403 alone would not prove that the account is still
        // there.
        QCOMPARE(sql("SELECT count(*) FROM auth.users WHERE id = $1::uuid", {user.id.toUtf8()}).first().first(),
                 QStringLiteral("1"));

        // A fresh sign-in may do both.
        const User fresh = signedInUser(QStringLiteral("fresh"));
        // The same request as the refused one, sent by a second user whose session was not aged;
        // the 200 ties the earlier refusal to the session's age.
        QCOMPARE(request("PUT", info().url + QStringLiteral("/auth/v1/user"),
                         QJsonDocument(QJsonObject{{"password", "a new password"}}).toJson(),
                         keyHeaders(fresh.accessToken))
                     .status,
                 200);
    }
};

// Runs on a QCoreApplication without a display, which is enough because the widget's exchange is
// made with plain requests and no page is shown.
QTEST_GUILESS_MAIN(HumanVerificationTest)
#include "tst_humanverification.moc"
