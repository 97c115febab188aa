/*
 * Tests the realtime client against the fixture's own server, with card and channel helpers taken
 * from a shared header. Writes go through REST and come back as change events, which handlers
 * append to a Received while the event loop runs inside the polling macros. Besides delivery, the
 * tests cover row visibility between two users, leaving and removing channels, sign-out and a
 * refused join. Absence of an event is judged only after another event has proved that delivery
 * works.
 */
#include "CardHelpers.h"

#include <QJsonArray>

using namespace Harness;

class TestRealtimeClient : public QObject
{
    Q_OBJECT

private slots:
    // One channel carries two handlers with different event filters, and a second board supplies a
    // change that neither may see.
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
        // Each change waits for the one before: the local backend reads a changed row back when
        // it delivers, so a row changed again meanwhile would arrive in its later form.
        const QString card = addCard(*alice, board, QStringLiteral("first"));
        // Waits on the count and not on the text, so that a wrong or extra event shows up in the
        // full comparison below instead of as a timeout.
        QTRY_COMPARE_WITH_TIMEOUT(all.changes.size(), 1, 10'000);
        renameCard(*alice, card, QStringLiteral("second"));
        QTRY_COMPARE_WITH_TIMEOUT(all.changes.size(), 2, 10'000);
        deleteCard(*alice, card);
        QTRY_COMPARE_WITH_TIMEOUT(all.changes.size(), 3, 10'000);
        // The trailing space in the last line stands for a title the old record does not contain;
        // its id is compared separately.
        QCOMPARE(all.summary(), (QStringList{"INSERT first", "UPDATE second", "DELETE "}));
        QCOMPARE(all.changes.at(2).oldRecord.value(QStringLiteral("id")).toString(), card);
        QCOMPARE(all.changes.at(0).table, QStringLiteral("planner_cards"));
        // The update and the delete have been delivered by now, so this handler had its chance to
        // receive them wrongly.
        QCOMPARE(insertsOnly.summary(), QStringList{"INSERT first"});

        // After a refresh the channel carries the new token and keeps delivering.
        await(alice->auth()->refreshSession());
        // Written with the renewed session while the channel stays joined, with no second
        // subscribe.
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
        // Naming a board Bob cannot read does not make the join fail; the rows are withheld at
        // delivery.
        await(snoop->subscribe());

        addCard(*alice, aliceBoard, QStringLiteral("secret plan"));
        QTRY_VERIFY_WITH_TIMEOUT(aliceSees.contains(QStringLiteral("INSERT secret plan")), 10'000);
        // Sent only after Alice's event was seen, so that when this one reaches Bob the secret
        // card has already been published.
        addCard(*bob, bobBoard, QStringLiteral("sentinel"));
        QTRY_VERIFY_WITH_TIMEOUT(bobSees.contains(QStringLiteral("INSERT sentinel")), 10'000);
        // One line exactly: anything of Alice's would make the list longer.
        QCOMPARE(bobSees.summary(), QStringList{"INSERT sentinel"});
    }

    void leftAndRemovedChannelsGoQuiet()
    {
        auto alice = signedInClient(QStringLiteral("rt-leave"));
        const QString board = createBoard(*alice, QStringLiteral("Quiet"));
        Received left;
        Received stays;
        // Two channels with an identical filter, so that the one that stays can vouch for the
        // insert the other must not see.
        RealtimeChannel *leaving = listen(*alice, QStringLiteral("leaving"), cardsOfBoard(board), left);
        RealtimeChannel *staying = listen(*alice, QStringLiteral("staying"), cardsOfBoard(board), stays);

        await(alice->realtime()->removeChannel(leaving));
        QCOMPARE(alice->realtime()->channels(), QList<RealtimeChannel *>{staying});
        addCard(*alice, board, QStringLiteral("after leave"));
        QTRY_VERIFY_WITH_TIMEOUT(stays.contains(QStringLiteral("INSERT after leave")), 10'000);
        // Meaningful only after the wait above, which shows that the insert was sent out.
        QVERIFY(left.changes.isEmpty());

        // With the last channel gone the connection closes after the idle delay.
        await(alice->realtime()->removeChannel(staying));
        QTRY_COMPARE_WITH_TIMEOUT(alice->realtime()->connectionState(), RealtimeClient::ConnectionState::Disconnected,
                                  10'000);
    }

    void removingAllSurvivesAChannelDeletedMeanwhile()
    {
        auto alice = signedInClient(QStringLiteral("rt-remove-all"));
        const QString board = createBoard(*alice, QStringLiteral("Racing"));
        Received first;
        listen(*alice, QStringLiteral("first"), cardsOfBoard(board), first);
        // Created but not subscribed, so it is in the client's list without having a join on the
        // server to undo.
        RealtimeChannel *second = alice->realtime()->channel(QStringLiteral("second"));

        // The first leave waits for the server; the second channel is gone before its turn.
        bool done = false;
        std::exception_ptr error;
        // Starts the removal without blocking; the outcome is written to error and done when it
        // ends, so both variables must outlive it.
        runVoidInto(alice->realtime()->removeAllChannels(), error, done);
        // Proves that the removal is suspended at this point. Had it finished already, the delete
        // below would not fall in the middle of it.
        QVERIFY(!done);
        delete second;
        // Runs the event loop until the removal has finished, which needs the server's reply to
        // the first leave.
        spinUntil(done);
        QVERIFY(!error);
        QVERIFY(alice->realtime()->channels().isEmpty());
    }

    void signOutClosesRealtime()
    {
        auto alice = signedInClient(QStringLiteral("rt-signout"));
        const QString board = createBoard(*alice, QStringLiteral("Gone"));
        Received seen;
        listen(*alice, QStringLiteral("b"), cardsOfBoard(board), seen);
        // No channel is removed beforehand, so the closing and the clearing checked below are the
        // work of the sign-out.
        await(alice->auth()->signOut());
        QTRY_COMPARE_WITH_TIMEOUT(alice->realtime()->connectionState(), RealtimeClient::ConnectionState::Disconnected,
                                  10'000);
        QTRY_VERIFY_WITH_TIMEOUT(alice->realtime()->channels().isEmpty(), 10'000);
    }

    void refusedJoinThrows()
    {
        auto alice = signedInClient(QStringLiteral("rt-refused"));
        RealtimeChannel *channel = alice->realtime()->channel(QStringLiteral("bad"));
        channel->onPostgresChanges(
            {PostgresChangeEvent::All, QStringLiteral("public"), QStringLiteral("no_such_table"), std::nullopt},
            [](const PostgresChange &) {});
        // With no row condition in the filter, the unknown table is what the server objects to,
        // and the awaiting caller receives that as an error.
        const std::optional<BackendError> error = awaitError(channel->subscribe());
        QVERIFY(error);
        QCOMPARE(channel->state(), RealtimeChannel::State::Errored);
    }
};

// A QCoreApplication is enough for sockets and timers. The moc include has to follow because the
// Q_OBJECT class is defined here.
QTEST_GUILESS_MAIN(TestRealtimeClient)
#include "tst_realtimeclient.moc"
