#include "tests/LocalBackend/BackendFixture.h"
#include "tests/LocalBackend/ExtraServer.h"
#include "tests/LocalBackend/RawConnection.h"
#include "tests/Support/ProcessMemory.h"

#include <QScopeGuard>
#include <QTest>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

using namespace BackendFixture;

namespace {

// One board whose cards embed their board and its cards again: a few requests make answers of
// tens of megabytes. A second, small board for reads and writes that fit.
const QByteArray pressureTables = R"SQL(
SELECT pg_advisory_xact_lock(7345016);
CREATE TABLE IF NOT EXISTS public.pressure_boards (id integer PRIMARY KEY, note text);
CREATE TABLE IF NOT EXISTS public.pressure_cards (
  id       integer PRIMARY KEY,
  board_id integer NOT NULL REFERENCES public.pressure_boards (id),
  body     text
);
GRANT SELECT, UPDATE ON public.pressure_boards, public.pressure_cards TO anon, authenticated;
INSERT INTO public.pressure_boards VALUES (1, 'heavy'), (2, 'small') ON CONFLICT DO NOTHING;
INSERT INTO public.pressure_cards SELECT g, 1, repeat('x', 2000) FROM generate_series(1, 200) g ON CONFLICT DO NOTHING;
INSERT INTO public.pressure_cards SELECT g, 2, 'card ' || g FROM generate_series(201, 240) g ON CONFLICT DO NOTHING;
INSERT INTO public.pressure_boards VALUES (3, 'large') ON CONFLICT DO NOTHING;
INSERT INTO public.pressure_cards SELECT g, 3, 'card ' || g || ' ' || repeat('y', 900)
  FROM generate_series(1001, 6000) g ON CONFLICT DO NOTHING;
CREATE OR REPLACE FUNCTION public.pressure_sleep(seconds double precision) RETURNS integer LANGUAGE sql AS $$
  SELECT 1 FROM pg_sleep(seconds)
$$;
GRANT EXECUTE ON FUNCTION public.pressure_sleep(double precision) TO anon, authenticated;
)SQL";

// About 80 MB of answer: 200 cards, each with its board's 200 cards of 2 KB.
const QString heavyRead = QStringLiteral("/rest/v1/pressure_cards?board_id=eq.1&select=")
    + encoded(QStringLiteral("*,pressure_boards(*,pressure_cards(*,pressure_boards(*)))"));


// The sanitizer's quarantine holds freed blocks back for a while; a server measured for what it
// holds keeps that small, so that the figure is the server's own.
constexpr int measuredQuarantineMiB = 8;

QProcessEnvironment measuredEnvironment()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    QString asan = environment.value(QStringLiteral("ASAN_OPTIONS"));
    if (!asan.isEmpty())
        asan += u':';
    asan += QStringLiteral("quarantine_size_mb=%1").arg(measuredQuarantineMiB);
    environment.insert(QStringLiteral("ASAN_OPTIONS"), asan);
    return environment;
}

// A request sent without waiting for it, on a manager of its own so that each has its own connection.
struct Pending
{
    std::unique_ptr<QNetworkAccessManager> manager = std::make_unique<QNetworkAccessManager>();
    std::unique_ptr<QNetworkReply> reply;

    Pending(const QByteArray &method, const QString &url, const QByteArray &body,
            const QList<QPair<QByteArray, QByteArray>> &headers)
    {
        QNetworkRequest request{QUrl(url, QUrl::StrictMode)};
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        for (const auto &[name, value] : headers)
            request.setRawHeader(name, value);
        reply.reset(manager->sendCustomRequest(request, method, body));
    }
    bool done() const { return reply->isFinished(); }
    int status() const { return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(); }
};

QList<QPair<QByteArray, QByteArray>> headersFor(const QByteArray &key, const QByteArray &token = {})
{
    QList<QPair<QByteArray, QByteArray>> headers{{"apikey", key}};
    if (!token.isEmpty())
        headers.append(qMakePair(QByteArray("Authorization"), "Bearer " + token));
    return headers;
}

// A server for a flood of slow reads that must still be sleeping when looked at, however slow the
// machine: they sleep for ten minutes (floodSleep), and endFlood() ends them. Its database sessions
// carry a name of their own, so that they are told apart from any other.
const QByteArray floodApplication = "olvar-pressure-flood";

std::unique_ptr<ExtraServer> floodedServer()
{
    return std::make_unique<ExtraServer>(
        QStringList{QStringLiteral("--statement-timeout"), QStringLiteral("900"), QStringLiteral("--database"),
                    QString::fromUtf8(info().databaseUrl + "&application_name=" + floodApplication)},
        ExtraServer::Keys::Shared);
}
const QByteArray floodSleep = R"({"seconds":600})";

// The slow reads the flooded server's database sessions are running now.
int sleepingReads()
{
    return sql("SELECT count(*) FROM pg_stat_activity WHERE application_name = $1 AND query LIKE '%pressure_sleep%' "
               "AND state = 'active'",
               {floodApplication})
        .value(0)
        .value(0)
        .toInt();
}

// Without its server nothing starts another sleep; its database sessions end now, even one whose
// statement is still unread on its way to the database.
void endFlood(std::vector<std::unique_ptr<Pending>> &flood, std::unique_ptr<ExtraServer> &server)
{
    flood.clear();
    server.reset();
    const auto remaining = [] {
        return sql("SELECT count(pg_terminate_backend(pid)) FROM pg_stat_activity WHERE application_name = $1",
                   {floodApplication})
            .value(0)
            .value(0)
            .toInt();
    };
    QTRY_COMPARE_WITH_TIMEOUT(remaining(), 0, 30000);
}

} // namespace

class ServerPressureTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { sql(pressureTables); }

    // Everyone without a session comes from 127.0.0.1: a crowd of sign-ins with wrong passwords
    // (one request at a time per caller) does not hold back a signed-in user's refresh.
    void refreshesAreNotHeldBehindSignIns()
    {
        ExtraServer server({QStringLiteral("--requests-per-caller"), QStringLiteral("1")}, ExtraServer::Keys::Shared);
        QVERIFY(!server.url.isEmpty());
        const User user = signedInUser(QStringLiteral("pressure-refresh"));
        // Ten rounds of the workers a crowd may take: on a loaded machine the refresh, sent once the
        // first has been answered, must not be outrun by a crowd that is nearly through already.
        constexpr int crowd = 120;
        std::vector<std::unique_ptr<Pending>> signIns;
        for (int i = 0; i < crowd; ++i)
            signIns.push_back(std::make_unique<Pending>(
                "POST", server.url + QStringLiteral("/auth/v1/token?grant_type=password"),
                QJsonDocument(QJsonObject{{QStringLiteral("email"), uniqueEmail(QStringLiteral("pressure-guess"))},
                                          {QStringLiteral("password"), QStringLiteral("wrong password")}})
                    .toJson(QJsonDocument::Compact),
                headersFor(server.key)));
        // Once one has been answered, the others have all arrived and wait or run.
        QVERIFY(QTest::qWaitFor(
            [&] { return std::any_of(signIns.cbegin(), signIns.cend(), [](const auto &s) { return s->done(); }); },
            60000));
        const Pending refresh("POST", server.url + QStringLiteral("/auth/v1/token?grant_type=refresh_token"),
                              QJsonDocument(QJsonObject{{QStringLiteral("refresh_token"), user.refreshToken}})
                                  .toJson(QJsonDocument::Compact),
                              headersFor(server.key));
        QVERIFY(QTest::qWaitFor([&] { return refresh.done(); }, 60000));
        const auto signInsDone
            = std::count_if(signIns.cbegin(), signIns.cend(), [](const auto &signIn) { return signIn->done(); });
        QCOMPARE(refresh.status(), 200);
        QVERIFY2(signInsDone < crowd, "the refresh waited for every sign-in");
        QVERIFY(QTest::qWaitFor(
            [&] { return std::all_of(signIns.cbegin(), signIns.cend(), [](const auto &s) { return s->done(); }); },
            120000));
        for (const auto &signIn : signIns)
            QCOMPARE(signIn->status(), 400);
    }

    // Sixteen readers at once, each asking for more than an answer may hold, and every one of them
    // allowed to run (one lane each): the answers stop at their limit and at the server's budget,
    // the server's peak stays far below what the answers would take, and it answers its health
    // probe meanwhile.
    void parallelHeavyReadsStayWithinTheMemoryBound()
    {
        constexpr qint64 bound = 512LL * 1024 * 1024;
        ExtraServer server({QStringLiteral("--requests-per-caller"), QStringLiteral("16")}, ExtraServer::Keys::Own,
                           measuredEnvironment());
        QVERIFY(!server.url.isEmpty());
        std::vector<std::unique_ptr<Pending>> reads;
        for (int i = 0; i < 16; ++i)
            reads.push_back(std::make_unique<Pending>("GET", server.url + heavyRead, QByteArray(), headersFor(server.key)));
        int healthChecks = 0;
        const auto allDone = [&] {
            return std::all_of(reads.cbegin(), reads.cend(), [](const auto &read) { return read->done(); });
        };
        while (!allDone()) {
            const Reply health = request("GET", server.url + QStringLiteral("/health"));
            QCOMPARE(health.status, 200);
            ++healthChecks;
            QTest::qWait(50);
            QVERIFY2(healthChecks < 2000, "the heavy reads never ended");
        }
        for (const auto &read : reads) {
            const QJsonObject error = QJsonDocument::fromJson(read->reply->readAll()).object();
            QVERIFY2(read->status() >= 400, qPrintable(QString::number(read->status())));
            // Refused at a limit, or, on a loaded machine, cancelled at the statement time-out.
            QVERIFY2(QStringList({"answer_too_large", "server_busy", "57014"}).contains(error.value("code").toString()),
                     qPrintable(error.value("code").toString() + error.value("message").toString()));
        }
        const qint64 peak = ProcessMemory::peak(server.processId());
        qInfo("server peak: %lld MiB", peak >> 20);
        QVERIFY2(peak > 0 && peak < bound, qPrintable(QStringLiteral("peak %1 MiB").arg(peak >> 20)));
        // Still serving, and a read that fits is whole.
        const Reply small = request("GET", server.url + QStringLiteral("/rest/v1/pressure_cards?board_id=eq.2"), {},
                                    headersFor(server.key));
        QCOMPARE(small.status, 200);
        QCOMPARE(small.array().size(), 40);
    }

    // A board of 5,000 cards answers about 4.6 MiB, past the size from which an answer's buffer is
    // handed back to the system when freed. Read over and over, every answer is whole and in order,
    // and the server's peak stays near what one answer takes: nothing of the earlier ones is kept.
    void largeAnswersAreWholeAndLeaveNothingBehind()
    {
        constexpr int reads = 12;
        ExtraServer server({}, ExtraServer::Keys::Own, measuredEnvironment());
        QVERIFY(!server.url.isEmpty());
        const QString read = QStringLiteral("/rest/v1/pressure_cards?board_id=eq.3&order=id.asc");
        qint64 firstPeak = 0;
        qint64 answerBytes = 0;
        for (int i = 0; i < reads; ++i) {
            const Reply answer = request("GET", server.url + read, {}, headersFor(server.key));
            QCOMPARE(answer.status, 200);
            const QJsonArray cards = answer.array();
            QCOMPARE(cards.size(), 5000);
            for (qsizetype c = 0; c < cards.size(); c += 499) {
                const QJsonObject card = cards.at(c).toObject();
                QCOMPARE(card.value("id").toInt(), 1001 + int(c));
                QCOMPARE(card.value("body").toString().size(), QString::number(1001 + c).size() + 906);
            }
            if (i == 0) {
                firstPeak = ProcessMemory::peak(server.processId());
                answerBytes = answer.body.size();
            }
        }
        QVERIFY(answerBytes > 4 * 1024 * 1024);
        const qint64 lastPeak = ProcessMemory::peak(server.processId());
        qInfo("server peak: %lld MiB after one read, %lld MiB after %d", firstPeak >> 20, lastPeak >> 20, reads);
        // Freed answers the sanitizer's quarantine still holds count in the peak too: keeping every
        // answer would grow it by twelve.
        QVERIFY2(lastPeak - firstPeak < 3 * answerBytes + (qint64(measuredQuarantineMiB) << 20),
                 qPrintable(QStringLiteral("grew by %1 MiB").arg((lastPeak - firstPeak) >> 20)));
    }

    // A write is undone when its answer cannot be held, and says so; a read is simply refused.
    void answersPastTheirLimitsAreRefused_data()
    {
        QTest::addColumn<QStringList>("settings");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("code");
        const QStringList smallAnswers{QStringLiteral("--max-answer-bytes"), QStringLiteral("500")};
        const QStringList smallBudget{QStringLiteral("--answer-memory"), QStringLiteral("1000")};
        QTest::newRow("read past the answer limit") << smallAnswers << QByteArray("GET") << 400 << "answer_too_large";
        QTest::newRow("write past the answer limit") << smallAnswers << QByteArray("PATCH") << 400
                                                     << "answer_too_large";
        QTest::newRow("read past the budget") << smallBudget << QByteArray("GET") << 503 << "server_busy";
        QTest::newRow("write past the budget") << smallBudget << QByteArray("PATCH") << 503 << "server_busy";
    }

    void answersPastTheirLimitsAreRefused()
    {
        QFETCH(QStringList, settings);
        QFETCH(QByteArray, method);
        QFETCH(int, status);
        QFETCH(QString, code);
        ExtraServer server(settings);
        QList<QPair<QByteArray, QByteArray>> headers = headersFor(server.key);
        headers.append(qMakePair(QByteArray("Prefer"), QByteArray("return=representation")));
        const QByteArray body = method == "PATCH" ? QByteArray(R"({"body":"changed"})") : QByteArray();
        const Reply refused
            = request(method, server.url + QStringLiteral("/rest/v1/pressure_cards?board_id=eq.2"), body, headers);
        QCOMPARE(refused.status, status);
        QCOMPARE(refused.object().value("code").toString(), code);
        QCOMPARE(refused.object().value("message").toString().contains("nothing was written"), method == "PATCH");
        QCOMPARE(sql("SELECT count(*)::text FROM public.pressure_cards WHERE body = 'changed'").value(0).value(0),
                 QStringLiteral("0"));
        // One row fits both limits.
        const Reply one = request(
            method, server.url + QStringLiteral("/rest/v1/pressure_cards?id=eq.201"),
            method == "PATCH" ? QByteArray(R"({"body":"card 201"})") : QByteArray(), headers);
        QCOMPARE(one.status, 200);
        QCOMPARE(one.array().first().toObject().value("body").toString(), QStringLiteral("card 201"));
    }

    // One user floods the server with slow reads. Only a few of them run at once; another user's
    // read and the health probe are answered while every one of the flood is still waiting.
    void oneCallersFloodLeavesOthersServed()
    {
        const User flooder = signedInUser(QStringLiteral("flood"));
        const User other = signedInUser(QStringLiteral("bystander"));
        auto server = floodedServer();
        std::vector<std::unique_ptr<Pending>> flood;
        const auto ended = qScopeGuard([&] { endFlood(flood, server); });
        for (int i = 0; i < 40; ++i)
            flood.push_back(std::make_unique<Pending>("POST",
                                                      server->url + QStringLiteral("/rest/v1/rpc/pressure_sleep"),
                                                      floodSleep, headersFor(server->key, flooder.accessToken)));
        QTRY_COMPARE_WITH_TIMEOUT(sleepingReads(), 4, 30000);
        const Reply read = request("GET", server->url + QStringLiteral("/rest/v1/pressure_cards?id=eq.202"), {},
                                   headersFor(server->key, other.accessToken));
        QCOMPARE(read.status, 200);
        QCOMPARE(read.array().size(), 1);
        QCOMPARE(request("GET", server->url + QStringLiteral("/health")).status, 200);
        QVERIFY(std::none_of(flood.cbegin(), flood.cend(), [](const auto &slow) { return slow->done(); }));
        QCOMPARE(sleepingReads(), 4);
    }

    // One user signed in six times floods from every session. The user is one caller however many
    // sessions it has: together they run as many requests as one session would, and another user's
    // read and the health probe are answered while the flood still sleeps.
    void manySessionsOfOneUserLeaveWorkersForOthers()
    {
        const User flooder = signedInUser(QStringLiteral("flood-sessions"));
        const User other = signedInUser(QStringLiteral("bystander-sessions"));
        auto server = floodedServer();
        const QByteArray credentials = QJsonDocument(QJsonObject{{QStringLiteral("email"), flooder.email},
                                                                 {QStringLiteral("password"), "correct horse"}})
                                           .toJson(QJsonDocument::Compact);
        QList<QByteArray> sessions{flooder.accessToken};
        while (sessions.size() < 6) {
            const Reply signIn = request("POST", server->url + QStringLiteral("/auth/v1/token?grant_type=password"),
                                         credentials, headersFor(server->key));
            QCOMPARE(signIn.status, 200);
            sessions.append(signIn.object().value("access_token").toString().toUtf8());
        }
        std::vector<std::unique_ptr<Pending>> flood;
        for (int i = 0; i < 48; ++i)
            flood.push_back(std::make_unique<Pending>(
                "POST", server->url + QStringLiteral("/rest/v1/rpc/pressure_sleep"), floodSleep,
                headersFor(server->key, sessions[i % sessions.size()])));
        const auto ended = qScopeGuard([&] { endFlood(flood, server); });
        QTRY_COMPARE_WITH_TIMEOUT(sleepingReads(), 4, 30000);
        for (int i = 0; i < 3; ++i) {
            const Reply read = request("GET", server->url + QStringLiteral("/rest/v1/pressure_cards?id=eq.204"), {},
                                       headersFor(server->key, other.accessToken));
            QCOMPARE(read.status, 200);
            QCOMPARE(read.array().size(), 1);
        }
        QCOMPARE(request("GET", server->url + QStringLiteral("/health")).status, 200);
        QVERIFY(std::none_of(flood.cbegin(), flood.cend(), [](const auto &slow) { return slow->done(); }));
        QCOMPARE(sleepingReads(), 4);
    }

    // Every pooled connection dies at once, as when the database restarts: the server finds that
    // out before using them, and no request fails for it.
    void deadPooledConnectionsCostNoRequest()
    {
        const QString name = QStringLiteral("olvar-pressure-restart");
        ExtraServer server({QStringLiteral("--database"),
                            QString::fromUtf8(info().databaseUrl) + QStringLiteral("&application_name=") + name});
        const auto connections = [&] {
            return sql("SELECT count(*) FROM pg_stat_activity WHERE application_name = $1", {name.toUtf8()})
                .value(0)
                .value(0)
                .toInt();
        };
        QTRY_VERIFY_WITH_TIMEOUT(connections() >= 8, 30000);
        // The server's change listener rightly connects again a second later, so what is waited for
        // is the end of the sessions killed here, not an empty list.
        const QByteArray killed = sql("WITH victims AS MATERIALIZED (SELECT pid FROM pg_stat_activity WHERE application_name = $1) "
                                      "SELECT array_agg(pid)::text FROM victims WHERE pg_terminate_backend(pid)",
                                      {name.toUtf8()})
                                      .value(0)
                                      .value(0)
                                      .toUtf8();
        const auto stillAlive = [&] {
            return sql("SELECT count(*) FROM pg_stat_activity WHERE pid = ANY($1::int[])", {killed})
                .value(0)
                .value(0)
                .toInt();
        };
        QVERIFY2(killed.count(',') >= 7, killed.constData());
        QTRY_COMPARE_WITH_TIMEOUT(stillAlive(), 0, 30000);
        for (int i = 0; i < 24; ++i) {
            const Reply read = request("GET", server.url + QStringLiteral("/rest/v1/pressure_cards?id=eq.203"), {},
                                       headersFor(server.key));
            QCOMPARE(read.status, 200);
        }
    }

    // The web API takes no body from someone it would refuse, and each route reads only as much as
    // it takes: the refusal comes while the body is still on its way.
    void webApiBodiesAreJudgedBeforeTheyAreRead_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<qint64>("length");
        QTest::addColumn<int>("status");
        const QString card = QStringLiteral("/api/planner/cards/8a3f2c1e-4b5d-4e6f-8a9b-0c1d2e3f4a5b");
        QTest::newRow("no token, a recording") << "/api/planner/voice/upload" << false << (64LL << 20) << 401;
        QTest::newRow("no token, a comment") << card + "/comments" << false << (1LL << 20) << 401;
        QTest::newRow("recording over 25 MiB") << "/api/planner/voice/upload" << true << (26LL << 20) << 413;
        QTest::newRow("picture over 4 MiB") << card + "/images" << true << (5LL << 20) << 413;
        QTest::newRow("comment over 1 MiB") << card + "/comments" << true << (2LL << 20) << 413;
    }

    void webApiBodiesAreJudgedBeforeTheyAreRead()
    {
        QFETCH(QString, path);
        QFETCH(bool, signedIn);
        QFETCH(qint64, length);
        QFETCH(int, status);
        static const User user = signedInUser(QStringLiteral("api-body"));
        ExtraServer server({}, ExtraServer::Keys::Shared, measuredEnvironment());
        const qint64 before = ProcessMemory::peak(server.processId());
        RawConnection raw{QUrl(server.url)};
        QByteArray head = "POST " + path.toUtf8() + " HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                        + "Content-Type: multipart/form-data; boundary=x\r\nContent-Length: " + QByteArray::number(length)
                        + "\r\n";
        if (signedIn)
            head += "Authorization: Bearer " + user.accessToken + "\r\n";
        raw.write(head + "\r\n" + QByteArray(64 * 1024, 'x'));
        const QByteArray answer = raw.readToClose(10000);
        QCOMPARE(statusOf(answer), status);
        QVERIFY(ProcessMemory::peak(server.processId()) - before < 16LL * 1024 * 1024);
    }

    // Large bodies share room the server sets aside before reading them (256 MiB): while ten
    // recordings are on their way, an eleventh is refused from its header, a small body still goes
    // through, and once one of the ten is gone its room is free again.
    void largeBodiesWaitForRoom()
    {
        static const User user = signedInUser(QStringLiteral("body-room"));
        ExtraServer server({}, ExtraServer::Keys::Shared, measuredEnvironment());
        const qint64 recording = 25LL << 20;
        const QByteArray head = "POST /api/planner/voice/upload HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n"
                                "Content-Type: multipart/form-data; boundary=x\r\nContent-Length: "
            + QByteArray::number(recording) + "\r\nAuthorization: Bearer " + user.accessToken + "\r\n";
        const QByteArray upload = head + "\r\n";
        // Each of the ten asks to go on first: the server says so only once their room is taken,
        // whichever network thread reads them and in whatever order.
        const QByteArray askFirst = head + "Expect: 100-continue\r\n\r\n";
        std::vector<std::unique_ptr<RawConnection>> onTheirWay;
        for (int i = 0; i < 10; ++i) {
            onTheirWay.push_back(std::make_unique<RawConnection>(QUrl(server.url)));
            RawConnection &connection = *onTheirWay.back();
            connection.write(askFirst);
            QVERIFY(connection.socket.waitForReadyRead(10000));
            QVERIFY(connection.socket.readAll().startsWith("HTTP/1.1 100"));
            connection.write(QByteArray(64 * 1024, 'x'));
        }
        RawConnection eleventh{QUrl(server.url)};
        eleventh.write(upload);
        const QByteArray refusal = eleventh.readToClose(10000);
        QCOMPARE(statusOf(refusal), 503);
        QVERIFY(refusal.contains("Retry-After: 1"));
        const Reply small = request("POST", server.url + QStringLiteral("/rest/v1/rpc/pressure_sleep"),
                                    R"({"seconds":0})", headersFor(server.key));
        QCOMPARE(small.status, 200);
        onTheirWay.pop_back();
        // Whole, and judged by its route: the room was given back.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                RawConnection another{QUrl(server.url)};
                another.write(upload + QByteArray(int(recording), 'x'));
                const int status = statusOf(another.readToClose(10000));
                return status != 0 && status != 503;
            }(),
            // Each try sends 25 MB to the sanitizer build's server, which takes seconds on a busy
            // machine: the wait is for the room coming back, not a time the upload must keep.
            120000);
    }
    // Failed sign-ins naming long unknown addresses, ten thousand of them: those longer than an
    // address may be are refused before any work, the rest are counted in a table of fixed size,
    // and the server's memory stays where the first few hundred left it.
    void failedSignInsOfLongUnknownAddressesLeaveMemoryFlat()
    {
        ExtraServer server({}, ExtraServer::Keys::Own, measuredEnvironment());
        QVERIFY(!server.url.isEmpty());
        QNetworkRequest grant{QUrl(server.url + QStringLiteral("/auth/v1/token?grant_type=password"))};
        grant.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        grant.setRawHeader("apikey", server.key);
        // One in fifty is as long as an address may be, and is hashed and counted as a real guess.
        const auto guess = [](int i) {
            const QByteArray tag = "-" + QByteArray::number(i) + "@olvar.test";
            const qsizetype length = i % 50 == 0 ? 254 : 60 * 1024;
            return "{\"email\":\"" + QByteArray(length - tag.size(), 'a') + tag + "\",\"password\":\"wrong password\"}";
        };
        constexpr int total = 10000;
        constexpr int atOnce = 32;
        constexpr int warmUp = 500;
        qint64 afterWarmUp = 0;
        int sent = 0;
        int answered = 0;
        int refused = 0;
        QNetworkAccessManager network;
        const std::function<void()> sendNext = [&] {
            QNetworkReply *reply = network.post(grant, guess(sent++));
            QObject::connect(reply, &QNetworkReply::finished, reply, [&, reply] {
                refused += reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 400 ? 1 : 0;
                ++answered;
                reply->deleteLater();
                if (afterWarmUp == 0 && answered >= warmUp)
                    afterWarmUp = ProcessMemory::peak(server.processId());
                if (sent < total)
                    sendNext();
            });
        };
        while (sent < atOnce)
            sendNext();
        QVERIFY(QTest::qWaitFor([&] { return answered == total; }, 800000));
        QCOMPARE(refused, total);
        const qint64 last = ProcessMemory::peak(server.processId());
        qInfo("server peak: %lld MiB after %d failures, %lld MiB after %d", afterWarmUp >> 20, warmUp, last >> 20, total);
        // Kept per failure, the 9,500 guesses after the warm-up would be more than 500 MiB; flat,
        // the peak still moves by up to some 80 MiB with how many of the server's threads the
        // sanitizer's allocator caches memory for, which depends on what else the machine runs.
        QVERIFY2(last - afterWarmUp < (qint64(measuredQuarantineMiB) + 128) << 20,
                 qPrintable(QStringLiteral("grew by %1 MiB").arg((last - afterWarmUp) >> 20)));
    }

    // Strangers' sign-ups naming an address, three hundred at once, each costing a password hash:
    // its owner's sign-in with the right password is answered while they are still coming.
    void aSignUpFloodNamingAnAddressLeavesItsOwnerSigningIn()
    {
        const User owner = signedInUser(QStringLiteral("flooded-address"));
        ExtraServer server({}, ExtraServer::Keys::Shared);
        QVERIFY(!server.url.isEmpty());
        constexpr int crowd = 300;
        std::vector<std::unique_ptr<Pending>> signUps;
        for (int i = 0; i < crowd; ++i)
            signUps.push_back(std::make_unique<Pending>(
                "POST", server.url + QStringLiteral("/auth/v1/signup"),
                QJsonDocument(QJsonObject{{QStringLiteral("email"), owner.email},
                                          {QStringLiteral("password"), QStringLiteral("strangers-%1").arg(i)}})
                    .toJson(QJsonDocument::Compact),
                headersFor(server.key)));
        const auto done = [&] {
            return std::count_if(signUps.cbegin(), signUps.cend(), [](const auto &s) { return s->done(); });
        };
        QVERIFY(QTest::qWaitFor([&] { return done() > 0; }, 60000));
        const Pending signIn("POST", server.url + QStringLiteral("/auth/v1/token?grant_type=password"),
                             QJsonDocument(QJsonObject{{QStringLiteral("email"), owner.email},
                                                       {QStringLiteral("password"), QStringLiteral("correct horse")}})
                                 .toJson(QJsonDocument::Compact),
                             headersFor(server.key));
        QVERIFY(QTest::qWaitFor([&] { return signIn.done(); }, 120000));
        const auto signUpsDone = done();
        QCOMPARE(signIn.status(), 200);
        QVERIFY2(signUpsDone < crowd, "the sign-in waited for every sign-up");
        QVERIFY(QTest::qWaitFor([&] { return done() == crowd; }, 300000));
    }
};

QTEST_GUILESS_MAIN(ServerPressureTest)
#include "tst_serverpressure.moc"
