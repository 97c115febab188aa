/*
 * Runs a BackendClient against a PrivateServer that each test starts for itself, so that the
 * server can be given its own switches, stopped, restarted or frozen without disturbing the
 * fixture's. An account is made first through signedInClient, which hands back the email. A second
 * client then signs in to the private server with the same credentials, which works because both
 * servers share one database. The later tests put a realtime channel on a new board, upset the
 * server, and add a card at the end to show that changes flow again.
 */
#include "CardHelpers.h"
#include "PrivateServer.h"
#include "tests/Support/LocalHumanCheck.h"

#include <QSignalSpy>

using namespace Harness;

namespace {
// Has to equal the password signedInClient uses when none is passed, because the tests that leave
// it out sign in again with this constant.
const QString kPassword = QStringLiteral("correct horse 1");
}

// Suites with a server of their own over the fixture's database. They run alone: a second
// server takes its share of the database's change notices.
class TestClientOwnServer : public QObject
{
    Q_OBJECT

private slots:
    // Three sign-ins with the same correct password differ only in the token: none, a fresh one,
    // and that same one again. Only the second may succeed.
    void humanVerificationTokenIsRequiredAndSingleUse()
    {
        QString email;
        // The client itself is not used again; the call is made for the account and for the email
        // it writes.
        auto owner = signedInClient(QStringLiteral("captcha"), &email);
        PrivateServer server({QStringLiteral("--captcha"), QStringLiteral("on")});
        QVERIFY(server.start());
        BackendClient client(server.clientSettings());

        const std::optional<BackendError> missing = awaitError(client.auth()->signInWithPassword(email, kPassword));
        QVERIFY(missing);
        QCOMPARE(missing->code(), QStringLiteral("captcha_failed"));

        // The helper gets the server's address with the path stripped, leaving scheme, host and
        // port.
        const QString token = LocalHumanCheck::token(server.url.toString(QUrl::RemovePath));
        QVERIFY(!token.isEmpty());
        // The account comes back with its address in lower case, so the expected value is lowered
        // as well.
        QCOMPARE(await(client.auth()->signInWithPassword(email, kPassword, token)).user.email, email.toLower());

        // A new client holds no session from the sign-in above, so the refusal can only come from
        // the spent token.
        BackendClient again(server.clientSettings());
        const std::optional<BackendError> reused
            = awaitError(again.auth()->signInWithPassword(email, kPassword, token));
        QVERIFY(reused);
        QCOMPARE(reused->code(), QStringLiteral("captcha_failed"));
        // The error text must not repeat the token, or it would spread to wherever the error is
        // printed.
        QVERIFY(!QString::fromUtf8(reused->what()).contains(token));
    }

    // The numbers depend on the row size: eight full cards must exceed 3000 bytes, about 375 a
    // card, while one full card or eight bare titles must stay below. A change to the table's
    // columns can upset that balance.
    void aReadPastTheAnswerLimitIsRefusedAndASmallerOneIsServed()
    {
        QString email;
        auto owner = signedInClient(QStringLiteral("answer-cap"), &email);
        PrivateServer server({QStringLiteral("--max-answer-bytes"), QStringLiteral("3000")});
        QVERIFY(server.start());
        BackendClient client(server.clientSettings());
        await(client.auth()->signInWithPassword(email, kPassword));
        const QString board = createBoard(client, QStringLiteral("Many cards"));
        for (int i = 0; i < 8; ++i)
            addCard(client, board, QStringLiteral("Card %1").arg(i));

        const std::optional<BackendError> refused = awaitError(
            client.from(QStringLiteral("planner_cards")).select().eq(QStringLiteral("board_id"), board).execute());
        QVERIFY(refused);
        QCOMPARE(refused->code(), QStringLiteral("answer_too_large"));
        // The message has to name the configured limit, so the switch given above is what took
        // effect.
        QVERIFY(QString::fromUtf8(refused->what()).contains(QStringLiteral("3000 bytes")));

        // Fewer rows, or fewer columns, fit.
        const RestResponse one = await(client.from(QStringLiteral("planner_cards"))
                                           .select()
                                           .eq(QStringLiteral("board_id"), board)
                                           .limit(1)
                                           .execute());
        QCOMPARE(one.json().toArray().size(), 1);
        const RestResponse titles = await(client.from(QStringLiteral("planner_cards"))
                                              .select(QStringLiteral("title"))
                                              .eq(QStringLiteral("board_id"), board)
                                              .execute());
        QCOMPARE(titles.json().toArray().size(), 8);
    }

    void channelsComeBackAfterTheServerRestarts()
    {
        QString email;
        const QString password = QStringLiteral("restart password");
        auto owner = signedInClient(QStringLiteral("rt-restart"), &email, password);
        PrivateServer server;
        QVERIFY(server.start());
        // Read before the stop: the client keeps the address it was built with, so the second
        // start must take the same port or the client would never find the server.
        const quint16 port = quint16(server.url.port());

        BackendClient client(server.clientSettings());
        await(client.auth()->signInWithPassword(email, password));
        const QString board = createBoard(client, QStringLiteral("Restart"));
        Received seen;
        RealtimeChannel *channel = listen(client, QStringLiteral("restart"), cardsOfBoard(board), seen);
        // Whoever reads what the channel covers hears of each join, the one after the restart too.
        QSignalSpy joins(channel, &RealtimeChannel::joined);

        server.stop();
        QTRY_COMPARE_WITH_TIMEOUT(client.realtime()->connectionState(), RealtimeClient::ConnectionState::Disconnected,
                                  10'000);
        // A lost connection leaves the channel errored but still known to the client, which joins
        // it again without a new subscribe call.
        QCOMPARE(channel->state(), RealtimeChannel::State::Errored);
        QVERIFY(server.start(port));
        QTRY_COMPARE_WITH_TIMEOUT(channel->state(), RealtimeChannel::State::Joined, 20'000);
        // The spy was attached after listen had finished the first join, so the count of one is
        // the rejoin alone.
        QCOMPARE(joins.size(), 1);

        addCard(client, board, QStringLiteral("back again"));
        // Comparing the whole list, not just looking for the line, also shows that the rejoin did
        // not leave two subscriptions that deliver the card twice.
        QTRY_COMPARE_WITH_TIMEOUT(seen.summary(), QStringList{"INSERT back again"}, 10'000);
    }

    void aSilentServerIsNoticedAndLeftForANewConnection()
    {
        QString email;
        const QString password = QStringLiteral("frozen password");
        auto owner = signedInClient(QStringLiteral("rt-frozen"), &email, password);
        PrivateServer server;
        QVERIFY(server.start());

        BackendClientSettings s = server.clientSettings();
        // Short intervals keep the test brief: a heartbeat goes out every 300 ms and a request is
        // given up after one second.
        s.realtime.heartbeatInterval = std::chrono::milliseconds(300);
        s.realtime.requestTimeout = std::chrono::seconds(1);
        s.realtime.reconnectDelay = std::chrono::milliseconds(300);
        BackendClient client(s);
        await(client.auth()->signInWithPassword(email, password));
        const QString board = createBoard(client, QStringLiteral("Frozen"));
        Received seen;
        RealtimeChannel *channel = listen(client, QStringLiteral("frozen"), cardsOfBoard(board), seen);
        // Attached once the connection is up, so it records only what happens from the freeze on.
        QSignalSpy states(client.realtime(), &RealtimeClient::connectionStateChanged);

        // Unanswered heartbeats drop the connection; attempts that hang while the server is
        // silent are given up and tried again.
        server.freeze();
        // Waiting for four changes and not for one carries the test past the first loss into the
        // attempts that follow it.
        QTRY_VERIFY_WITH_TIMEOUT(states.size() >= 4, 20'000);
        QVERIFY(states.contains({QVariant::fromValue(RealtimeClient::ConnectionState::Disconnected)}));
        QCOMPARE(channel->state(), RealtimeChannel::State::Errored);

        server.thaw();
        QTRY_COMPARE_WITH_TIMEOUT(channel->state(), RealtimeChannel::State::Joined, 20'000);
        addCard(client, board, QStringLiteral("thawed"));
        QTRY_VERIFY_WITH_TIMEOUT(seen.contains(QStringLiteral("INSERT thawed")), 10'000);
    }

    // A join answered after its caller stopped waiting, the connection up all along: the channel
    // joins all the same and hears the changes that follow.
    void aJoinAnsweredLateStillJoins()
    {
        QString email;
        const QString password = QStringLiteral("slow join password");
        auto owner = signedInClient(QStringLiteral("rt-late-join"), &email, password);
        PrivateServer server;
        QVERIFY(server.start());

        BackendClientSettings s = server.clientSettings();
        // The heartbeat interval is left alone here, unlike in the frozen server test: the
        // connection has to outlive the freeze, and frequent unanswered heartbeats would drop it.
        s.realtime.requestTimeout = std::chrono::seconds(1);
        s.realtime.reconnectDelay = std::chrono::milliseconds(300);
        BackendClient client(s);
        await(client.auth()->signInWithPassword(email, password));
        const QString board = createBoard(client, QStringLiteral("Slow join"));
        // Connecting before the freeze leaves the join as the only thing that waits for an answer;
        // otherwise subscribe would also have to open the socket to a silent server.
        client.realtime()->connectSocket();
        QTRY_COMPARE(client.realtime()->connectionState(), RealtimeClient::ConnectionState::Connected);

        Received seen;
        RealtimeChannel *channel = client.realtime()->channel(QStringLiteral("slow-join"));
        channel->onPostgresChanges(cardsOfBoard(board), [&seen](const PostgresChange &c) { seen.changes.append(c); });
        server.freeze();
        // The frozen server cannot answer within the one second allowed, so the caller gets an
        // error although the join request is still pending on the server's side.
        QVERIFY(awaitError(channel->subscribe()));
        server.thaw();
        QTRY_COMPARE_WITH_TIMEOUT(channel->state(), RealtimeChannel::State::Joined, 20'000);
        QCOMPARE(client.realtime()->connectionState(), RealtimeClient::ConnectionState::Connected);
        addCard(client, board, QStringLiteral("after the late join"));
        QTRY_VERIFY_WITH_TIMEOUT(seen.contains(QStringLiteral("INSERT after the late join")), 10'000);
    }
};

// Runs the slots under a QCoreApplication, so no display is needed. The moc include after it is
// required because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestClientOwnServer)
#include "tst_clientownserver.moc"
