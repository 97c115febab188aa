// The web API on its own (--web-api-only) in front of the hosted deployment's database. The test
// plays the hosted auth service: it keeps users and sessions in the auth schema and signs their
// access tokens with an issuer secret of its own, which the web API is given as a file. The hosted
// database stands where the local backend's would (OLVAR_LOCAL_BACKEND_INFO names it).

#include "tests/HostedDeployment/StandaloneWebApi.h"
#include "tests/LocalBackend/BackendFixture.h"
#include "tests/Support/ClaimedPng.h"
#include "tests/Support/RecordedAudio.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUuid>

using BackendFixture::Reply;

namespace {

// The tests only compare against this address; their requests go to the server's own url.
const QString publicUrl = QStringLiteral("https://media.olvar.test");

QByteArray hostedDatabaseUrl()
{
    return BackendFixture::info().databaseUrl;
}

// One statement on the hosted database as its owner: the first column of its first row.
QString sql(const QByteArray &statement, const QList<QByteArray> &params = {})
{
    const QList<QStringList> rows = BackendFixture::sql(statement, params);
    // A statement that returns no row gives a null string. An SQL error does not get this far,
    // since BackendFixture::sql() aborts the run.
    return rows.isEmpty() ? QString() : rows.first().value(0);
}

QByteArray randomSecret()
{
    // The size must stay a multiple of 4, as the fill writes whole quint32 values: 48 bytes are 12
    // of them. Base64 makes 64 characters of that, and this text, not the raw bytes, is the
    // signing key.
    QByteArray bytes(48, '\0');
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

// The parts of a user that claimsOf() writes into a token. The id and sessionId must match rows in
// the auth schema for the token to count as live.
struct HostedUser
{
    QString id;
    QString email;
    QString sessionId;
};

// A signed-up user with a live session, as the hosted auth service keeps them.
HostedUser hostedUser(const QString &tag)
{
    HostedUser user;
    user.email = BackendFixture::uniqueEmail(tag);
    user.id = sql("INSERT INTO auth.users (aud, role, email, email_confirmed_at) "
                  "VALUES ('authenticated', 'authenticated', $1, now()) RETURNING id",
                  {user.email.toUtf8()});
    // Made here so that the same text goes into the session row and later into the session_id
    // claim.
    user.sessionId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    sql("INSERT INTO auth.sessions (id, user_id) VALUES ($1, $2)", {user.sessionId.toUtf8(), user.id.toUtf8()});
    return user;
}

// A negative lifetime gives a token that has already expired: with -60 and a current time of 1000,
// iat is 1000 and exp is 940.
QJsonObject claimsOf(const HostedUser &user, qint64 lifetimeSeconds = 3600)
{
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    return {{"sub", user.id},
            {"aud", "authenticated"},
            {"role", "authenticated"},
            {"email", user.email},
            {"session_id", user.sessionId},
            {"iat", now},
            {"exp", now + lifetimeSeconds}};
}

// A multipart body with one part named "file". The boundary is fixed, so callers must send a
// Content-Type header with boundary=b-1; without one, BackendFixture::request() would label the
// body as JSON. The arguments are inserted as they are, so the data must not contain the boundary
// line.
QByteArray form(const QByteArray &filename, const QByteArray &type, const QByteArray &data)
{
    return "--b-1\r\nContent-Disposition: form-data; name=\"file\"; filename=\"" + filename + "\"\r\nContent-Type: "
        + type + "\r\n\r\n" + data + "\r\n--b-1--\r\n";
}

} // namespace

// One server process answers the requests of the whole suite. initTestCase() starts it and stores
// an organization with an owner, an editor and one planner card, which the later tests share. The
// tests about starting up launch processes of their own but reuse the secret file and folders made
// there. Qt Test runs the slots in the order they are declared, which matters where a test counts
// what has been stored so far.
class StandaloneWebApiTest : public QObject
{
    Q_OBJECT

    QByteArray m_secret = randomSecret();
    // Declared before m_api and so destroyed after it: the server has ended by the time its
    // folders are removed.
    QTemporaryDir m_dir;
    std::unique_ptr<StandaloneWebApi> m_api;
    HostedUser m_owner;
    HostedUser m_editor;
    QString m_org;
    QString m_card;

    QString mediaDir() const { return m_dir.filePath("media"); }
    QString mailDir() const { return m_dir.filePath("mail"); }
    // Signed anew on each call, so a long run does not outlive the hour a token lasts.
    QByteArray token(const HostedUser &user) const { return BackendFixture::signToken(claimsOf(user), m_secret); }

private slots:
    void initTestCase()
    {
        QFile secretFile(m_dir.filePath("jwt-secret"));
        QVERIFY(secretFile.open(QIODevice::WriteOnly));
        // Narrowed to its owner while the file is still empty, so others cannot read the secret at
        // any moment.
        secretFile.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        // Tokens are signed with m_secret without this newline, so they verify only if the server
        // leaves it out of the key.
        secretFile.write(m_secret + '\n');
        secretFile.close();
        QVERIFY(QDir(m_dir.path()).mkpath("media") && QDir(m_dir.path()).mkpath("mail"));
        // A trailing slash on the public address is the server's to drop.
        m_api = std::make_unique<StandaloneWebApi>(StandaloneWebApi::Settings{
            hostedDatabaseUrl(), secretFile.fileName(), mediaDir(), mailDir(), publicUrl + u'/'});
        // A failure here keeps Qt Test from running the test functions, which would otherwise each
        // fail against an empty address.
        QVERIFY2(!m_api->url.isEmpty(), "the web API did not start");
        QCOMPARE(m_api->ready.value("mediaUrl").toString(), publicUrl);
        m_owner = hostedUser("standalone-owner");
        m_editor = hostedUser("standalone-editor");
        // Only owner_id names the owner, and no member row is written for it here, yet
        // teamRoutesAnswer() expects an "owner" among the members.
        m_org = sql("INSERT INTO public.organizations (name, owner_id) VALUES ('Studio', $1) RETURNING id",
                    {m_owner.id.toUtf8()});
        sql("INSERT INTO public.organization_members (organization_id, user_id, role, status) "
            "VALUES ($1, $2, 'editor', 'active')",
            {m_org.toUtf8(), m_editor.id.toUtf8()});
        const QString board = sql("INSERT INTO public.planner_boards (user_id, organization_id, title) "
                                  "VALUES ($1, $2, 'Shoots') RETURNING id",
                                  {m_owner.id.toUtf8(), m_org.toUtf8()});
        // The insert names only a board; it is the board that ties the card to the organization,
        // and so to the editor.
        m_card = sql("INSERT INTO public.planner_cards (board_id, user_id, title) VALUES ($1, $2, 'Intro') RETURNING id",
                     {board.toUtf8(), m_owner.id.toUtf8()});
    }

    void cleanupTestCase()
    {
        // Stopped before the check, so that what the server writes while shutting down is searched
        // too. This covers the shared process only, not those that single tests start.
        const QByteArray output = m_api->stop();
        QVERIFY2(!output.contains(m_secret), "the signing secret reached the log");
    }

    void teamRoutesAnswer()
    {
        const Reply members = m_api->call("GET", "/api/team/members", token(m_owner));
        QCOMPARE(members.status, 200);
        const QJsonObject team = members.object().value("data").toObject();
        QStringList roles;
        for (const QJsonValue &member : team.value("members").toArray())
            roles.append(member.toObject().value("role").toString());
        // Sorted so that the check does not depend on the order in which the server lists the
        // members.
        roles.sort();
        QCOMPARE(roles, QStringList({"editor", "owner"}));

        const QByteArray invitation = R"({"email":"guest@olvar.test","role":"viewer"})";
        const Reply invited = m_api->call("POST", "/api/team/invite", token(m_owner), invitation);
        QCOMPARE(invited.status, 200);
        const QString link = invited.object().value("data").toObject().value("invite_link").toString();
        QVERIFY2(link.startsWith(publicUrl + "/invite/"), qPrintable(link));
        // This counts each mail since the server started, so a test placed earlier that sends an
        // invitation would change the number.
        QCOMPARE(QDir(mailDir()).entryList({"*.json"}, QDir::Files).size(), 1);
        // The link's page is served here too; signing up belongs to the hosted service.
        const Reply page = m_api->call("GET", QUrl(link).path(), {});
        // Only the path of the link was used, because its host is the public address and not the
        // server's own. The request carried no token, as a guest has none yet.
        QCOMPARE(page.status, 200);
        QVERIFY2(page.body.contains(m_owner.email.toUtf8() + " invited guest@olvar.test to join Studio as Viewer."),
                 page.body.constData());
        QVERIFY(!page.body.contains("Create account"));
        // An editor does not manage the team, as inside the local backend.
        QCOMPARE(m_api->call("POST", "/api/team/invite", token(m_editor), invitation).status, 403);
    }

    void commentsAnswer()
    {
        // The editor comments on a card that the owner created, so access has to come from
        // membership of the organization.
        const Reply posted = m_api->call("POST", "/api/planner/cards/" + m_card + "/comments", token(m_editor),
                                         R"({"body":"Tighten the intro"})");
        QCOMPARE(posted.status, 200);
        const QJsonObject comment = posted.object().value("data").toObject();
        QCOMPARE(comment.value("body").toString(), QStringLiteral("Tighten the intro"));
        // The request body held only the text, so the server has to find the author through the
        // token.
        QCOMPARE(comment.value("author_user_id").toString(), m_editor.id);
        QCOMPARE(comment.value("author_email").toString(), m_editor.email);

        // The stranger has a valid token and a live session but no membership, hence 403 and not
        // the 401 of a refused token.
        const HostedUser stranger = hostedUser("standalone-stranger");
        QCOMPARE(m_api
                     ->call("POST", "/api/planner/cards/" + m_card + "/comments", token(stranger),
                            R"({"body":"Hello"})")
                     .status,
                 403);
    }

    void voiceNotesAnswer()
    {
        // A recording is kept only for a card its uploader may edit.
        QCOMPARE(m_api
                     ->call("POST", "/api/planner/voice/upload", token(m_owner),
                            form("voice.m4a", "audio/mp4", TestAudio::m4a("recording")),
                            {{"Content-Type", "multipart/form-data; boundary=b-1"}})
                     .status,
                 400);
        // The same form as above with card_id as the only addition, which pins the 400 on the
        // missing card.
        const Reply uploaded = m_api->call("POST", "/api/planner/voice/upload?card_id=" + m_card, token(m_owner),
                                           form("voice.m4a", "audio/mp4", TestAudio::m4a("recording")),
                                           {{"Content-Type", "multipart/form-data; boundary=b-1"}});
        QCOMPARE(uploaded.status, 200);
        const QString url = uploaded.object().value("data").toObject().value("url").toString();
        QVERIFY2(url.startsWith(publicUrl + "/planner/"), qPrintable(url));
        // What follows the last slash is the file's name in the media folder: an address ending in
        // /planner/abc.m4a is looked up as media/abc.m4a.
        const QString stored = QDir(mediaDir()).filePath(url.mid(url.lastIndexOf(u'/') + 1));
        QVERIFY(QFile::exists(stored));

        // The note is inserted directly, with its board and user copied from the card, so that the
        // DELETE below has a row pointing at the uploaded recording.
        const QString note = sql("INSERT INTO public.planner_card_voice_notes (card_id, board_id, user_id, url) "
                                 "SELECT id, board_id, user_id, $2 FROM public.planner_cards WHERE id = $1 RETURNING id",
                                 {m_card.toUtf8(), url.toUtf8()});
        const QString notes = "/api/planner/cards/" + m_card + "/voice-notes/";
        // The card and the token are good and only the note id is unknown, so the 404 can concern
        // nothing else.
        const Reply missing
            = m_api->call("DELETE", notes + QUuid::createUuid().toString(QUuid::WithoutBraces), token(m_owner));
        QCOMPARE(missing.status, 404);
        QCOMPARE(missing.object().value("error").toString(), QStringLiteral("voice_note_not_found"));
        QCOMPARE(m_api->call("DELETE", notes + note, token(m_owner)).status, 200);
        QVERIFY2(!QFile::exists(stored), "the recording outlived its last note");
    }

    void imagesAnswer()
    {
        const QByteArray png = TestImages::claimedPng(40, 30);
        // All three uploads below share this key. The first stores the picture, the same bytes
        // again must return the first one's id, and different bytes, 41 pixels wide instead of 40,
        // must be refused with 409.
        const QList<QPair<QByteArray, QByteArray>> headers{{"Content-Type", "multipart/form-data; boundary=b-1"},
                                                           {"Idempotency-Key", "standalone-1"}};
        const QString images = "/api/planner/cards/" + m_card + "/images";
        const Reply first = m_api->call("POST", images, token(m_owner), form("p.png", "image/png", png), headers);
        QCOMPARE(first.status, 200);
        const QJsonObject picture = first.object().value("data").toObject();
        QCOMPARE(picture.value("width").toInt(), 40);
        QCOMPARE(picture.value("height").toInt(), 30);
        QVERIFY(picture.value("url").toString().startsWith(publicUrl + "/planner/"));

        const Reply again = m_api->call("POST", images, token(m_owner), form("p.png", "image/png", png), headers);
        QCOMPARE(again.object().value("data").toObject().value("id"), picture.value("id"));
        const QByteArray other = TestImages::claimedPng(41, 30);
        QCOMPARE(m_api->call("POST", images, token(m_owner), form("p.png", "image/png", other), headers).status, 409);
    }

    void onlyTheIssuersLiveTokensAreTaken_data()
    {
        // The word picks the branch that spoils the token in the test below; an empty one means
        // that no token is sent.
        QTest::addColumn<QByteArray>("which");
        QTest::newRow("another secret") << QByteArray("other");
        QTest::newRow("expired") << QByteArray("expired");
        QTest::newRow("session ended") << QByteArray("ended");
        QTest::newRow("anonymous role") << QByteArray("anon");
        QTest::newRow("none") << QByteArray();
    }

    void onlyTheIssuersLiveTokensAreTaken()
    {
        QFETCH(QByteArray, which);
        // A new user for each row, so ending a session here does not touch the owner or the editor
        // that other tests use.
        const HostedUser user = hostedUser("standalone-token");
        QJsonObject claims = claimsOf(user);
        QByteArray secret = m_secret;
        // Each branch changes one thing about a token that would otherwise be good. In the "ended"
        // row the signature and the expiry still hold, so the server can refuse it only by looking
        // for the session in the database.
        if (which == "other")
            secret = randomSecret();
        else if (which == "expired")
            claims = claimsOf(user, -60);
        else if (which == "ended")
            sql("DELETE FROM auth.sessions WHERE id = $1", {user.sessionId.toUtf8()});
        else if (which == "anon")
            claims.insert("role", "anon");
        const QByteArray bearer = which.isEmpty() ? QByteArray() : BackendFixture::signToken(claims, secret);
        QCOMPARE(m_api->call("GET", "/api/team/members", bearer).status, 401);
        // Uploads are refused from the header, before their body is read.
        QCOMPARE(m_api
                     ->call("POST", "/api/planner/voice/upload", bearer, form("v.m4a", "audio/mp4", "x"),
                            {{"Content-Type", "multipart/form-data; boundary=b-1"}})
                     .status,
                 401);
    }

    // REST, auth and realtime are the hosted service's.
    void servesNothingButTheWebApi_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("rest") << "/rest/v1/planner_boards?select=id";
        QTest::newRow("auth") << "/auth/v1/user";
        QTest::newRow("realtime") << "/realtime/v1/websocket?vsn=1.0.0";
        QTest::newRow("updates") << "/updates/feed.json";
    }

    void servesNothingButTheWebApi()
    {
        QFETCH(QString, path);
        // The owner's token is valid, so a 404 means that the path is not served, not that the
        // caller was turned away.
        QCOMPARE(m_api->call("GET", path, token(m_owner)).status, 404);
    }

    void startsOnlyWithWhatItNeeds_data()
    {
        // Each row gives the arguments, the database for the environment, the expected exit code
        // and a piece of text that the error output must contain.
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("database"); // in the environment
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        const QString database = QString::fromUtf8(hostedDatabaseUrl());
        const QString secret = m_dir.filePath("jwt-secret");
        // The test does not create the folder m. Each row expects the message about its own cause,
        // so a complaint about the folders would fail it.
        const QStringList folders{"--web-api-only", "--media-dir", "m", "--mail-dir", "m"};
        const QStringList media{"--public-url", publicUrl};
        QTest::newRow("no secret file") << folders + media << database << 2 << "--jwt-secret-file";
        QTest::newRow("plain http media")
            << folders + QStringList{"--jwt-secret-file", "s", "--public-url", "http://media.olvar.test"} << database
            << 2 << "--public-url";
        QTest::newRow("unreadable secret") << folders + media + QStringList{"--jwt-secret-file", "/nonexistent/secret"}
                                           << database << 1 << "cannot read the signing secret file";
        // The connection string holds the deployment's password: not where `ps` shows it.
        QTest::newRow("database on the command line")
            << folders + media + QStringList{"--jwt-secret-file", secret, "--database", database} << QString() << 2
            << "not from the command line";
        QTest::newRow("unreadable database file")
            << folders + media + QStringList{"--jwt-secret-file", secret, "--database-file", "/nonexistent/database"}
            << QString() << 2 << "cannot read the --database-file";
        // A database of the same cluster that never had the schema deployed.
        QString undeployed = database;
        // The pattern is tied to the end of the address, so a user called postgres stays as it is:
        // postgres@host/postgres becomes postgres@host/template1. An address that ends in another
        // way is left unchanged and would still name the deployed database.
        undeployed.replace(QRegularExpression("/postgres$"), "/template1");
        QTest::newRow("no schema") << folders + media + QStringList{"--jwt-secret-file", secret} << undeployed << 1
                                   << "deploy the schema with scripts/deploy-schema.sh first";
    }

    void startsOnlyWithWhatItNeeds()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, database);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("OLVAR_LOCAL_BACKEND_DATABASE", database);
        process.setProcessEnvironment(environment);
        process.start(qEnvironmentVariable("OLVAR_LOCAL_BACKEND_PROGRAM"), arguments);
        // A server that accepts the arguments would keep running, so this limit turns a wrongly
        // successful start into a failure instead of a hang.
        QVERIFY(process.waitForFinished(30000));
        QCOMPARE(process.exitCode(), exitCode);
        const QString error = QString::fromUtf8(process.readAllStandardError());
        // Only a part of the output is compared, which leaves the server free to word the rest or
        // log more.
        QVERIFY2(error.contains(message), qPrintable(error));
    }

    // The database may come from a file only its user reads.
    void readsTheDatabaseFromAFile()
    {
        QFile file(m_dir.filePath("database"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(hostedDatabaseUrl() + "\n");
        file.close();
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The variable may be inherited from the environment of the test run. With it gone, the
        // file is the only source of the address.
        environment.remove("OLVAR_LOCAL_BACKEND_DATABASE");
        process.setProcessEnvironment(environment);
        // Started by hand because StandaloneWebApi puts the database into the environment. The
        // shared server is still running, and port 0 keeps the two from competing for one port.
        process.start(qEnvironmentVariable("OLVAR_LOCAL_BACKEND_PROGRAM"),
                      {"--web-api-only", "--database-file", file.fileName(), "--jwt-secret-file",
                       m_dir.filePath("jwt-secret"), "--media-dir", m_dir.filePath("media"), "--mail-dir",
                       m_dir.filePath("mail"), "--public-url", publicUrl, "--port", "0"});
        QVERIFY(process.waitForStarted());
        // An early exit ends the wait as well; the line is then empty, and the last check reports
        // it along with the error output.
        QVERIFY(QTest::qWaitFor([&] { return process.canReadLine() || process.state() != QProcess::Running; }, 30000));
        const QByteArray line = process.readLine();
        // Ended before the line is checked, so a failing check leaves no server behind and the
        // error output is complete.
        process.terminate();
        process.waitForFinished();
        const QJsonObject ready = QJsonDocument::fromJson(line).object();
        // The port is left out of the comparison because it differs from run to run.
        QVERIFY2(ready.value("webApiUrl").toString().startsWith("http://127.0.0.1:"),
                 (line + process.readAllStandardError()).constData());
    }
};

// Gives the suite a QCoreApplication, which the event loops in request() and qWaitFor() need,
// without requiring a display.
QTEST_GUILESS_MAIN(StandaloneWebApiTest)
#include "tst_standalonewebapi.moc"
