/*
 * Exercises realtime change delivery from end to end: rows are written through the REST side of a
 * client, and the resulting events are awaited on a channel. The free functions create, rename and
 * delete rows, while listen joins a channel whose handler appends to a Received, and the tests
 * compare its summary with the expected lines. Events arrive through the event loop, so the checks
 * poll with a time limit. That something was not delivered is shown by waiting for a later or
 * parallel event that must arrive.
 */
#include "LocalBackendHarness.h"
#include "PrivateServer.h"

#include <QJsonArray>

using namespace Harness;

namespace {

// Collects what a channel handler is given, in order of arrival, and renders it as short lines
// that a test can compare.
struct Received
{
    QList<PostgresChange> changes;

    // Gives one line for each change, the event name and the card's title: inserting a card called
    // first yields "INSERT first".
    QStringList summary() const
    {
        QStringList lines;
        for (const PostgresChange &c : changes) {
            // A deleted row has no new version, so its values can only come from the old record.
            const QJsonObject row = c.type == PostgresChangeEvent::Delete ? c.oldRecord : c.record;
            // A title that is absent from the record becomes an empty string, which leaves the
            // line ending in a space, as in "DELETE ".
            lines.append(postgresChangeEventName(c.type) + QLatin1Char(' ')
                         + row.value(QStringLiteral("title")).toString());
        }
        return lines;
    }
    // Matches a whole line, not part of one, and rebuilds the summary on each call, so it can be
    // polled while changes are still coming in.
    bool contains(const QString &line) const { return summary().contains(line); }
};

// Describes changes to the cards of one board; unless an event is named, inserts, updates and
// deletes all match. The braces fill the filter by position: event, schema, table, row condition.
PostgresChangeFilter cardsOfBoard(const QString &boardId, PostgresChangeEvent event = PostgresChangeEvent::All)
{
    return { event, QStringLiteral("public"), QStringLiteral("planner_cards"),
             PostgresChangeFilter::eqFilter(QStringLiteral("board_id"), boardId) };
}

// The client must be signed in, since the session is dereferenced without a check.
QString userOf(BackendClient &client)
{
    return client.auth()->currentSession()->user.id;
}

// Inserts a board owned by the client's user and returns its id. Asking for the representation
// makes the server send the stored row, select cuts it down to the id, and single makes it an
// object and not an array of one. A refused insert leaves through await as an exception.
QString createBoard(BackendClient &client, const QString &title)
{
    return await(client.from(QStringLiteral("planner_boards"))
                     .insert(QJsonObject { { QStringLiteral("title"), title },
                                           { QStringLiteral("user_id"), userOf(client) } })
                     .returning(Returning::Representation)
                     .select(QStringLiteral("id"))
                     .single()
                     .execute())
        .json()
        .toObject()
        .value(QStringLiteral("id"))
        .toString();
}

// Works like createBoard, with the client's own user as the card's owner. The returned id is what
// renameCard and deleteCard need.
QString addCard(BackendClient &client, const QString &boardId, const QString &title)
{
    return await(client.from(QStringLiteral("planner_cards"))
                     .insert(QJsonObject { { QStringLiteral("board_id"), boardId },
                                           { QStringLiteral("user_id"), userOf(client) },
                                           { QStringLiteral("title"), title } })
                     .returning(Returning::Representation)
                     .select(QStringLiteral("id"))
                     .single()
                     .execute())
        .json()
        .toObject()
        .value(QStringLiteral("id"))
        .toString();
}

// Asks for no representation, so nothing is returned; the tests see the effect through the
// channel.
void renameCard(BackendClient &client, const QString &cardId, const QString &title)
{
    await(client.from(QStringLiteral("planner_cards"))
              .update({ { QStringLiteral("title"), title } })
              .eq(QStringLiteral("id"), cardId)
              .execute());
}

// The filter on the id is what confines the delete to one card.
void deleteCard(BackendClient &client, const QString &cardId)
{
    await(client.from(QStringLiteral("planner_cards")).remove().eq(QStringLiteral("id"), cardId).execute());
}

// The handler is registered before subscribing, so that the join request covers it, and the
// function returns only once the join is answered. The handler keeps a reference to the collector,
// which must therefore exist for as long as changes can be delivered.
RealtimeChannel *listen(BackendClient &client, const QString &name, const PostgresChangeFilter &filter, Received &into)
{
    RealtimeChannel *channel = client.realtime()->channel(name);
    channel->onPostgresChanges(filter, [&into](const PostgresChange &c) { into.changes.append(c); });
    await(channel->subscribe());
    return channel;
}

} // namespace

class TestRealtimeChanges : public QObject
{
    Q_OBJECT

private slots:
    // Two handlers share one channel, one for every event and one for inserts alone, so the test
    // also covers how events are handed out among them.
    void insertUpdateDeleteReachTheSubscriber()
    {
        auto alice = signedInClient(QStringLiteral("rt-alice"));
        const QString board = createBoard(*alice, QStringLiteral("Live"));
        const QString otherBoard = createBoard(*alice, QStringLiteral("Elsewhere"));

        Received all;
        Received insertsOnly;
        RealtimeChannel *channel = alice->realtime()->channel(QStringLiteral("board-") + board);
        channel->onPostgresChanges(cardsOfBoard(board), [&all](const PostgresChange &c) { all.changes.append(c); });
        channel->onPostgresChanges(cardsOfBoard(board, PostgresChangeEvent::Insert),
                                   [&insertsOnly](const PostgresChange &c) { insertsOnly.changes.append(c); });
        await(channel->subscribe());
        QCOMPARE(channel->state(), RealtimeChannel::State::Joined);
        QCOMPARE(alice->realtime()->connectionState(), RealtimeClient::ConnectionState::Connected);

        // A change on another board does not pass the filter; the later one proves it was sent
        // after and would have arrived first.
        addCard(*alice, otherBoard, QStringLiteral("filtered out"));
        const QString card = addCard(*alice, board, QStringLiteral("first"));
        renameCard(*alice, card, QStringLiteral("second"));
        deleteCard(*alice, card);
        // The last line has no title because the old record of the deleted card does not carry
        // one; the id, checked next, is there.
        QTRY_COMPARE_WITH_TIMEOUT(all.summary(), (QStringList { "INSERT first", "UPDATE second", "DELETE " }), 10'000);
        QCOMPARE(all.changes.at(2).oldRecord.value(QStringLiteral("id")).toString(), card);
        QCOMPARE(all.changes.at(0).table, QStringLiteral("planner_cards"));
        // Needs no wait of its own: the insert came before the delete that has already been seen
        // on the same channel.
        QCOMPARE(insertsOnly.summary(), QStringList { "INSERT first" });

        // After a refresh the channel carries the new token and keeps delivering.
        await(alice->auth()->refreshSession());
        // This insert takes place under the refreshed session, and the channel is expected to
        // deliver it without being subscribed again.
        addCard(*alice, board, QStringLiteral("after refresh"));
        QTRY_VERIFY_WITH_TIMEOUT(all.contains(QStringLiteral("INSERT after refresh")), 10'000);
        QCOMPARE(channel->state(), RealtimeChannel::State::Joined);
    }

    void unreadableRowsAreNotDelivered()
    {
        auto alice = signedInClient(QStringLiteral("rt-owner"));
        auto bob = signedInClient(QStringLiteral("rt-snoop"));
        const QString aliceBoard = createBoard(*alice, QStringLiteral("Private"));
        const QString bobBoard = createBoard(*bob, QStringLiteral("Own"));

        Received aliceSees;
        Received bobSees;
        listen(*alice, QStringLiteral("a"), cardsOfBoard(aliceBoard), aliceSees);
        // Bob asks for Alice's board by its id, and for his own.
        RealtimeChannel *snoop = bob->realtime()->channel(QStringLiteral("snoop"));
        snoop->onPostgresChanges(cardsOfBoard(aliceBoard),
                                 [&bobSees](const PostgresChange &c) { bobSees.changes.append(c); });
        snoop->onPostgresChanges(cardsOfBoard(bobBoard),
                                 [&bobSees](const PostgresChange &c) { bobSees.changes.append(c); });
        // The join succeeds even though it names a board Bob cannot read; the protection shows in
        // what is delivered, not in a refusal.
        await(snoop->subscribe());

        addCard(*alice, aliceBoard, QStringLiteral("secret plan"));
        // Waiting until Alice has her event proves that the change was really published before
        // Bob's list is examined.
        QTRY_VERIFY_WITH_TIMEOUT(aliceSees.contains(QStringLiteral("INSERT secret plan")), 10'000);
        // A row Bob may read serves as an end mark. Once it arrives, his channel is known to work,
        // and an empty list could not be mistaken for success.
        addCard(*bob, bobBoard, QStringLiteral("sentinel"));
        QTRY_VERIFY_WITH_TIMEOUT(bobSees.contains(QStringLiteral("INSERT sentinel")), 10'000);
        // The exact comparison fails if Alice's card reached Bob beside his own.
        QCOMPARE(bobSees.summary(), QStringList { "INSERT sentinel" });
    }

    void leftAndRemovedChannelsGoQuiet()
    {
        auto alice = signedInClient(QStringLiteral("rt-leave"));
        const QString board = createBoard(*alice, QStringLiteral("Quiet"));
        Received left;
        Received stays;
        // Both channels use the same filter, so any difference in what they receive comes from the
        // removal alone.
        RealtimeChannel *leaving = listen(*alice, QStringLiteral("leaving"), cardsOfBoard(board), left);
        RealtimeChannel *staying = listen(*alice, QStringLiteral("staying"), cardsOfBoard(board), stays);

        await(alice->realtime()->removeChannel(leaving));
        QCOMPARE(alice->realtime()->channels(), QList<RealtimeChannel *> { staying });
        addCard(*alice, board, QStringLiteral("after leave"));
        QTRY_VERIFY_WITH_TIMEOUT(stays.contains(QStringLiteral("INSERT after leave")), 10'000);
        // The event on the other channel shows the insert was published, so the empty list here
        // means the removed channel was left out.
        QVERIFY(left.changes.isEmpty());

        // With the last channel gone the connection closes after the idle delay.
        await(alice->realtime()->removeChannel(staying));
        QTRY_COMPARE_WITH_TIMEOUT(alice->realtime()->connectionState(), RealtimeClient::ConnectionState::Disconnected,
                                  10'000);
    }

    void signOutClosesRealtime()
    {
        auto alice = signedInClient(QStringLiteral("rt-signout"));
        const QString board = createBoard(*alice, QStringLiteral("Gone"));
        Received seen;
        listen(*alice, QStringLiteral("b"), cardsOfBoard(board), seen);
        // The channel is deliberately not removed first; signing out has to take care of both the
        // connection and the channel.
        await(alice->auth()->signOut());
        QTRY_COMPARE_WITH_TIMEOUT(alice->realtime()->connectionState(), RealtimeClient::ConnectionState::Disconnected,
                                  10'000);
        // Polled because the channels may go a little after the connection has closed.
        QTRY_VERIFY_WITH_TIMEOUT(alice->realtime()->channels().isEmpty(), 10'000);
    }

    void channelsComeBackAfterTheServerRestarts()
    {
        QString email;
        const QString password = QStringLiteral("restart password");
        auto owner = signedInClient(QStringLiteral("rt-restart"), &email, password);
        PrivateServer server;
        QVERIFY(server.start());
        // Saved before the stop so that the server can return at the address the client already
        // has.
        const quint16 port = quint16(server.url.port());

        BackendClient client(server.clientSettings());
        await(client.auth()->signInWithPassword(email, password));
        const QString board = createBoard(client, QStringLiteral("Restart"));
        Received seen;
        RealtimeChannel *channel = listen(client, QStringLiteral("restart"), cardsOfBoard(board), seen);

        server.stop();
        QTRY_COMPARE_WITH_TIMEOUT(client.realtime()->connectionState(), RealtimeClient::ConnectionState::Disconnected,
                                  10'000);
        // Errored here means the join was lost with the connection; the client keeps the channel
        // and joins it again later.
        QCOMPARE(channel->state(), RealtimeChannel::State::Errored);
        QVERIFY(server.start(port));
        QTRY_COMPARE_WITH_TIMEOUT(channel->state(), RealtimeChannel::State::Joined, 20'000);

        addCard(client, board, QStringLiteral("back again"));
        // The handler registered before the stop must receive the new card, and exactly once.
        QTRY_COMPARE_WITH_TIMEOUT(seen.summary(), QStringList { "INSERT back again" }, 10'000);
    }

    void refusedJoinThrows()
    {
        auto alice = signedInClient(QStringLiteral("rt-refused"));
        RealtimeChannel *channel = alice->realtime()->channel(QStringLiteral("bad"));
        // Without a row condition the subscription would cover the whole table, so the missing
        // table is the only reason left for a refusal. The handler is empty because no change can
        // arrive.
        channel->onPostgresChanges(
            { PostgresChangeEvent::All, QStringLiteral("public"), QStringLiteral("no_such_table"), std::nullopt },
            [](const PostgresChange &) {});
        // The refusal must reach whoever awaits subscribe, as well as show in the channel's state.
        const std::optional<BackendError> error = awaitError(channel->subscribe());
        QVERIFY(error);
        QCOMPARE(channel->state(), RealtimeChannel::State::Errored);
    }
};

// No window system is needed, as the tests run under a QCoreApplication. The moc include belongs
// here because the class is defined in this source file.
QTEST_GUILESS_MAIN(TestRealtimeChanges)
#include "tst_realtimechanges.moc"
