#include "CardStoresBackend.h"
#include "FlakyLink.h"

#include "OlvarData/CardChecklist/CardChecklistStore.h"
#include "OlvarData/CardChecklist/ChecklistRepository.h"

#include "Platform/BackendClient/BackendError.h"
#include "Platform/BackendClient/RealtimeChannel.h"
#include "Platform/BackendClient/RealtimeClient.h"

#include <QSignalSpy>
#include <QTest>
#include <QUuid>

namespace {

const QString offline = QStringLiteral("You seem to be offline. Check your connection and try again.");

QStringList titles(const QList<ChecklistItem> &items)
{
    QStringList out;
    for (const ChecklistItem &item : items)
        out << item.title;
    return out;
}

QList<qint64> positions(const QList<ChecklistItem> &items)
{
    QList<qint64> out;
    for (const ChecklistItem &item : items)
        out << item.position;
    return out;
}

// The card's running counts as the server keeps them.
QPair<int, int> cardCounts(const QString &card)
{
    const QStringList row
        = BackendFixture::sql("SELECT checklist_total, checklist_done FROM public.planner_cards WHERE id = $1",
                              {card.toUtf8()})
              .first();
    return {row[0].toInt(), row[1].toInt()};
}

void fill(const QString &card, int count)
{
    BackendFixture::sql("INSERT INTO public.planner_card_checklist_items (card_id, title, position) "
                        "SELECT $1, 'Item ' || n, n - 1 FROM generate_series(1, $2::int) n",
                        {card.toUtf8(), QByteArray::number(count)});
}

// A card with numbered lines ("Item 1", …), some ticked, and a loaded store whose requests go
// through a relay the test can hold or cut.
struct RelayedChecklist
{
    RelayedChecklist(const char *name, int lines, const QStringList &ticked = {})
        : backend(name)
        , link{quint16(QUrl(BackendFixture::info().url).port())}
        , card(CardStoresBackend::newCard(backend))
        , store(backend.through(link.url()), backend.user.id, card, std::nullopt)
    {
        fill(card, lines);
        for (const QString &title : ticked)
            BackendFixture::sql("UPDATE public.planner_card_checklist_items SET is_done = true "
                                "WHERE card_id = $1 AND title = $2",
                                {card.toUtf8(), title.toUtf8()});
        await(store.load());
    }

    SignedInBackend backend;
    FlakyLink link;
    const QString card;
    CardChecklistStore store;
};

// A card with numbered lines and a loaded store whose requests and channel go through a relay the
// test can hold or cut, its channel asked to join.
struct RelayedLiveChecklist
{
    RelayedLiveChecklist(const char *name, int lines)
        : backend(name)
        , link{quint16(QUrl(BackendFixture::info().url).port())}
        , card(CardStoresBackend::newCard(backend))
        , relayed(backend.through(link.url()))
        , store(relayed, backend.user.id, card, std::nullopt)
    {
        fill(card, lines);
        await(store.load());
        store.startRealtime();
        channel = relayed->client()->realtime()->channels().first();
    }

    bool joined() const { return channel->state() == RealtimeChannel::State::Joined; }

    SignedInBackend backend;
    FlakyLink link;
    const QString card;
    const std::shared_ptr<OlvarSupabase> relayed;
    CardChecklistStore store;
    RealtimeChannel *channel = nullptr;
};

} // namespace

class TestChecklistStore : public QObject
{
    Q_OBJECT

private slots:
    void addedLinesAreStoredWithTheServersTickAndCounts()
    {
        SignedInBackend backend("checklist-add");
        const QString card = CardStoresBackend::newCard(backend);
        CardChecklistStore store(backend.online, backend.user.id, card, std::nullopt);
        await(store.load());
        QVERIFY(store.isLoaded());

        QVERIFY(await(store.add("- [x] Write hook\n2. Film intro\r\n\n☐ Edit")));
        QCOMPARE(titles(store.items()), QStringList({"Write hook", "Film intro", "Edit"}));
        QCOMPARE(positions(store.items()), QList<qint64>({0, 1, 2}));
        const ChecklistItem ticked = store.items().first();
        QVERIFY(ticked.isDone);
        QCOMPARE(ticked.doneBy, backend.user.id);
        QVERIFY(ticked.doneAt.has_value());
        QCOMPARE(store.progress().done, 1);
        QCOMPARE(cardCounts(card), qMakePair(3, 1));

        // Another store of the card reads the same rows, ids included.
        CardChecklistStore other(backend.online, backend.user.id, card, std::nullopt);
        await(other.load());
        QCOMPARE(other.items(), store.items());

        QVERIFY(await(store.toggle(store.items()[1])));
        QVERIFY(store.items()[1].isDone);
        QCOMPARE(store.items()[1].doneBy, backend.user.id);
        QVERIFY(await(store.rename(store.items()[2], "  Edit   the   cut ")));
        QCOMPARE(store.items()[2].title, QStringLiteral("Edit the cut"));
        // Nothing to change is done at once.
        QVERIFY(await(store.rename(store.items()[2], "Edit the cut")));
        QVERIFY(await(store.setDone(store.items()[1], true)));
        QCOMPARE(await(store.clearTicked()), 2);
        QCOMPARE(titles(store.items()), QStringList({"Edit the cut"}));
        QCOMPARE(cardCounts(card), qMakePair(1, 0));
        QVERIFY(!store.lastError());
    }

    void linesBeyondTheLimitAreLeftOutWithANotice()
    {
        SignedInBackend backend("checklist-limit");
        const QString card = CardStoresBackend::newCard(backend);
        fill(card, 97);
        CardChecklistStore store(backend.online, backend.user.id, card, std::nullopt);
        await(store.load());

        QVERIFY(await(store.add("a\nb\nc\nd\ne")));
        QCOMPARE(store.items().size(), 100);
        QCOMPARE(titles(store.items()).mid(97), QStringList({"a", "b", "c"}));
        QCOMPARE(positions(store.items()).mid(97), QList<qint64>({97, 98, 99}));
        QCOMPARE(store.notice(), QStringLiteral(u"2 didn’t fit (100 items at most)."));
        QVERIFY(store.isFull());

        // Full: refused before any request, also for a single line; text without lines changes nothing.
        QVERIFY(!await(store.add("f")));
        QCOMPARE(store.lastError(), QStringLiteral("A checklist can hold up to 100 items."));
        store.setLastError(std::nullopt);
        QVERIFY(!await(store.add(" \n\t\n")));
        QVERIFY(!store.lastError());
    }

    void theServerRefusesTheHundredAndFirstItem()
    {
        SignedInBackend backend("checklist-server-limit");
        const QString card = CardStoresBackend::newCard(backend);
        CardChecklistStore stale(backend.online, backend.user.id, card, std::nullopt);
        await(stale.load());
        fill(card, 100);

        QVERIFY(!await(stale.add("One more\nAnd another")));
        QVERIFY(stale.items().isEmpty());
        QCOMPARE(stale.lastError(), QStringLiteral("A checklist can hold up to 100 items."));
        QCOMPARE(cardCounts(card).first, 100);
    }

    void repositoryRefusalsBecomeTheirSentences()
    {
        SignedInBackend backend("checklist-refusals");
        const QString card = CardStoresBackend::newCard(backend);
        const ChecklistRepository repository(backend.online->client());
        try {
            await(repository.insertItems(card, {{QUuid::createUuid().toString(QUuid::WithoutBraces), "", false, 0}}));
            QFAIL("an empty title was stored");
        } catch (const BackendError &error) {
            QCOMPARE(error.code(), QStringLiteral("23514"));
            QCOMPARE(ChecklistRepository::errorMessage(error, "fallback"),
                     QStringLiteral("That text is empty or too long."));
        }
        QCOMPARE(await(repository.updateItem("00000000-0000-0000-0000-000000000000", std::nullopt, std::nullopt,
                                             std::nullopt)),
                 std::nullopt);
        QVERIFY(await(repository.deleteItems(card, {})).isEmpty());
        QVERIFY(await(repository.setAllDone(card, true)).isEmpty());
        QCOMPARE(ChecklistRepository::errorMessage(BackendError::decoding("Load failed somewhere"), "fallback"),
                 offline);
        QCOMPARE(ChecklistRepository::errorMessage(BackendError::decoding("bad row"), "fallback"),
                 QStringLiteral("fallback"));
    }

    void aViewersEditsComeBackAsTheServerHasThem()
    {
        SignedInBackend owner("checklist-owner");
        SignedInBackend viewer("checklist-viewer");
        const QString workspace = CardStoresBackend::newWorkspace(owner, viewer, "viewer", "view");
        const QString card = CardStoresBackend::newCard(owner, workspace);
        CardChecklistStore mine(owner.online, owner.user.id, card, workspace);
        QVERIFY(await(mine.add("One\nTwo\nThree")));

        CardChecklistStore store(viewer.online, viewer.user.id, card, workspace);
        await(store.load());
        const QList<ChecklistItem> stored = store.items();
        QCOMPARE(stored.size(), 3);
        const QString refused = QStringLiteral("You need edit access to Planner in this workspace to do that.");

        // Refused writes: the optimistic change is undone.
        QVERIFY(!await(store.add("Four")));
        QCOMPARE(store.items(), stored);
        QCOMPARE(store.lastError(), refused);
        store.setLastError(std::nullopt);
        await(store.move(stored[0].id, std::nullopt));
        QCOMPARE(store.items(), stored);
        QCOMPARE(store.lastError(), refused);

        // Writes that reach no row: the store shows the rows as the server has them, and each
        // write answers its refusal.
        QCOMPARE(await(store.toggle(stored[0])).refusal(), refused);
        QCOMPARE(store.items(), stored);
        QCOMPARE(await(store.rename(stored[1], "Renamed")).refusal(), refused);
        QCOMPARE(store.items(), stored);
        QCOMPARE(await(store.remove(stored[2])).refusal(), refused);
        QCOMPARE(store.items(), stored);
        QCOMPARE(await(store.rename(stored[2], " ")).refusal(), refused);
        QCOMPARE(store.items(), stored);
    }

    void offlineEditsPutTheListBack()
    {
        SignedInBackend backend("checklist-offline");
        const QString card = CardStoresBackend::newCard(backend);
        CardChecklistStore store(backend.offline(), backend.user.id, card, std::nullopt);
        QVERIFY(!await(store.add("One\nTwo")));
        QVERIFY(store.items().isEmpty());
        QCOMPARE(store.lastError(), offline);
        await(store.load());
        QVERIFY(!store.isLoaded());
        QCOMPARE(store.lastError(), QStringLiteral("Couldn't load the checklist."));
    }

    void aLineRemovedWhileItsInsertIsOnItsWayStaysRemoved()
    {
        SignedInBackend backend("checklist-inflight");
        const QString card = CardStoresBackend::newCard(backend);
        CardChecklistStore store(backend.online, backend.user.id, card, std::nullopt);
        QCoro::Task<bool> adding = store.add("One\nTwo\nThree");
        QCOMPARE(titles(store.items()), QStringList({"One", "Two", "Three"}));
        await(store.remove(store.items()[1]));
        await(store.rename(store.items()[1], "Third"));
        QVERIFY(await(std::move(adding)));
        QCOMPARE(titles(store.items()), QStringList({"One", "Third"}));

        const auto storedTitles = [&card] {
            QStringList out;
            for (const QStringList &row : BackendFixture::sql("SELECT title FROM public.planner_card_checklist_items "
                                                              "WHERE card_id = $1 ORDER BY position",
                                                              {card.toUtf8()}))
                out << row.first();
            return out;
        };
        QTRY_COMPARE_WITH_TIMEOUT(storedTitles(), QStringList({"One", "Third"}), 10'000);
        await(store.load());
        QCOMPARE(titles(store.items()), QStringList({"One", "Third"}));
    }

    // Removing lines waits for an edit of them still on its way, one line or the ticked ones
    // together: the delete does not overtake the rename, which would then fail against a row
    // already gone.
    void aRemovalWaitsForAnEditOfTheLineOnItsWay_data()
    {
        QTest::addColumn<bool>("clearingTicked");
        QTest::addColumn<QStringList>("left");
        QTest::newRow("one line") << false << QStringList({"Item 2", "Item 3"});
        QTest::newRow("the ticked lines") << true << QStringList({"Item 3"});
    }

    void aRemovalWaitsForAnEditOfTheLineOnItsWay()
    {
        QFETCH(bool, clearingTicked);
        QFETCH(QStringList, left);
        RelayedChecklist checklist("checklist-removeorder", 3, {"Item 1", "Item 2"});
        auto &[backend, link, card, store] = checklist;
        const ChecklistItem first = store.items().first();

        link.holdNextRequest(1500);
        QCoro::Task<WriteOutcome> renaming = store.rename(first, "Renamed");
        QTest::qWait(100); // the rename is at the relay, held
        if (clearingTicked) {
            QCOMPARE(await(store.clearTicked()), 2);
        } else {
            QVERIFY(await(store.remove(store.items().first())));
        }
        QVERIFY(await(std::move(renaming)));
        QCOMPARE(store.lastError(), std::nullopt);
        QCOMPARE(titles(store.items()), left);
        QCOMPARE(BackendFixture::sql("SELECT count(*) FROM public.planner_card_checklist_items WHERE card_id = $1",
                                     {card.toUtf8()})
                     .first()
                     .first(),
                 QString::number(left.size()));
    }

    // Ticked lines whose removal broke off come back where they were, and only they: a line added
    // meanwhile stays.
    void tickedLinesWhoseRemovalBrokeOffComeBackInPlace()
    {
        RelayedChecklist checklist("checklist-clearfails", 4, {"Item 1", "Item 2"});
        auto &[backend, link, card, store] = checklist;

        link.holdNextRequest(5000);
        QCoro::Task<qint64> clearing = store.clearTicked();
        QTest::qWait(100); // the delete is at the relay, held
        QCOMPARE(titles(store.items()), QStringList({"Item 3", "Item 4"}));
        QVERIFY(await(store.add("New")));
        link.setUp(false);
        QCOMPARE(await(std::move(clearing)), 0);
        QCOMPARE(titles(store.items()), QStringList({"Item 1", "Item 2", "Item 3", "Item 4", "New"}));
        QCOMPARE(store.lastError(), offline);
    }

    // A reload that read the lines before a removal landed, and answers after it, leaves the
    // removed line out.
    void aReloadThatReadBeforeARemovalLeavesTheLineOut()
    {
        RelayedChecklist checklist("checklist-reload-remove", 3);
        auto &[backend, link, card, store] = checklist;

        link.holdNextAnswer(2000);
        QCoro::Task<void> reloading = store.load();
        QTest::qWait(100); // the reload has read, its answer held
        QVERIFY(await(store.remove(store.items().first())));
        await(std::move(reloading));
        QCOMPARE(titles(store.items()), QStringList({"Item 2", "Item 3"}));
    }

    // A reload that read the lines before a line was renamed elsewhere, and answers after the
    // rename's notice showed, does not put the old title back.
    void aReloadThatReadBeforeAChangeElsewhereKeepsTheChange()
    {
        RelayedLiveChecklist live("checklist-reload-realtime", 2);
        auto &[backend, link, card, relayed, store, channel] = live;
        QVERIFY(QTest::qWaitFor([&] { return live.joined(); }, kRealtimeWaitMs));
        await(store.load()); // after the read the join made

        link.holdAnswerTo("GET /rest/v1/planner_card_checklist_items", 6000);
        QCoro::Task<void> reloading = store.load();
        QTest::qWait(300); // the reload has read, its answer held
        BackendFixture::sql("UPDATE public.planner_card_checklist_items SET title = 'Renamed elsewhere' "
                            "WHERE card_id = $1 AND title = 'Item 1'",
                            {card.toUtf8()});
        QVERIFY(QTest::qWaitFor([&] { return titles(store.items()).contains("Renamed elsewhere"); }, 5000));
        await(std::move(reloading));
        QCOMPARE(titles(store.items()), QStringList({"Renamed elsewhere", "Item 2"}));
        store.stopRealtime();
    }

    void movesStoreTheNewOrder()
    {
        SignedInBackend backend("checklist-move");
        const QString card = CardStoresBackend::newCard(backend);
        CardChecklistStore store(backend.online, backend.user.id, card, std::nullopt);
        QVERIFY(await(store.add("A\nB\nC\nD")));
        const QList<ChecklistItem> items = store.items();

        await(store.move(items[0].id, items[2].id));
        QCOMPARE(titles(store.items()), QStringList({"B", "A", "C", "D"}));
        await(store.move(store.items()[1], 10));
        QCOMPARE(titles(store.items()), QStringList({"B", "D", "C", "A"}));
        await(store.move(QSet<int>{2, 3}, 0));
        QCOMPARE(titles(store.items()), QStringList({"C", "A", "B", "D"}));
        await(store.move(items[1].id, std::nullopt));
        QCOMPARE(titles(store.items()), QStringList({"C", "A", "D", "B"}));
        QCOMPARE(positions(store.items()), QList<qint64>({0, 1, 2, 3}));

        // Nothing to do: same id, unknown id, a step past the first item, the current order.
        const QList<ChecklistItem> before = store.items();
        await(store.move(before[0].id, before[0].id));
        await(store.move("not-on-the-card", before[1].id));
        await(store.move(before[0], -1));
        await(store.saveOrder(before));
        QCOMPARE(store.items(), before);

        CardChecklistStore reread(backend.online, backend.user.id, card, std::nullopt);
        await(reread.load());
        QCOMPARE(titles(reread.items()), QStringList({"C", "A", "D", "B"}));
    }

    // Two quick drags: the second order waits for the first one's answer, so neither the server
    // nor the list ends with the first, whichever request the network delivers first.
    void theLastOfTwoQuickOrdersStays()
    {
        RelayedChecklist checklist("checklist-reorders", 3);
        auto &[backend, link, card, store] = checklist;
        const QList<ChecklistItem> items = store.items();

        link.holdNextRequest(1500);
        QCoro::Task<WriteOutcome> first = store.move(items[0].id, std::nullopt);
        QTest::qWait(100); // the first order is at the relay, held
        QCOMPARE(titles(store.items()), QStringList({"Item 2", "Item 3", "Item 1"}));
        QCoro::Task<WriteOutcome> second = store.move(items[1].id, std::nullopt);
        QCOMPARE(titles(store.items()), QStringList({"Item 3", "Item 1", "Item 2"}));
        QVERIFY(await(std::move(first)));
        QCOMPARE(titles(store.items()), QStringList({"Item 3", "Item 1", "Item 2"}));
        QVERIFY(await(std::move(second)));
        QCOMPARE(titles(store.items()), QStringList({"Item 3", "Item 1", "Item 2"}));

        CardChecklistStore reread(backend.online, backend.user.id, card, std::nullopt);
        await(reread.load());
        QCOMPARE(titles(reread.items()), QStringList({"Item 3", "Item 1", "Item 2"}));
    }

    void realtimePatchesTheListByRowID()
    {
        SignedInBackend backend("checklist-realtime");
        const QString card = CardStoresBackend::newCard(backend);
        CardChecklistStore watcher(backend.online, backend.user.id, card, std::nullopt);
        watcher.startRealtime();
        watcher.startRealtime();
        int channels = 0;
        for (RealtimeChannel *channel : backend.online->client()->realtime()->channels())
            channels += channel->name() == watcher.channelName() ? 1 : 0;
        QCOMPARE(channels, 1);
        QVERIFY(watcher.channelName().startsWith("planner_checklist_" + card + "_"));
        QVERIFY(QTest::qWaitFor(
            [&] {
                const auto list = backend.online->client()->realtime()->channels();
                return !list.isEmpty() && list.first()->state() == RealtimeChannel::State::Joined;
            },
            kRealtimeWaitMs));

        CardChecklistStore editor(backend.online, backend.user.id, card, std::nullopt);
        QVERIFY(await(editor.add("One\nTwo")));
        QVERIFY(QTest::qWaitFor([&] { return watcher.items().size() == 2; }, kRealtimeWaitMs));
        QCOMPARE(watcher.items(), editor.items());

        // The watcher's own add meets its echo under one id.
        QVERIFY(await(watcher.add("Three")));
        await(editor.remove(editor.items().first()));
        QVERIFY(QTest::qWaitFor(
            [&] {
                return titles(watcher.items()) == QStringList({"Two", "Three"});
            },
            kRealtimeWaitMs));
        watcher.stopRealtime();
    }

    // A line added elsewhere after the list was read but before its channel joined reaches no
    // channel; the list shows it all the same once the channel is up.
    void aLineAddedBeforeTheChannelJoinedIsShown()
    {
        SignedInBackend backend("checklist-before-join");
        const QString card = CardStoresBackend::newCard(backend);
        CardChecklistStore watcher(backend.online, backend.user.id, card, std::nullopt);
        await(watcher.load());
        QVERIFY(watcher.items().isEmpty());
        watcher.startRealtime();
        // Stored while this thread holds the event loop: the join has not even been sent.
        fill(card, 1);
        QVERIFY(QTest::qWaitFor([&] { return titles(watcher.items()) == QStringList{"Item 1"}; }, kRealtimeWaitMs));
        watcher.stopRealtime();
    }

    // Lines added while the connection was away reach no channel; the list shows them once its
    // channel has joined again.
    void aLineAddedWhileTheLinkWasDownIsShownOnceTheChannelRejoined()
    {
        RelayedLiveChecklist live("checklist-rejoin", 1);
        auto &[backend, link, card, relayed, store, channel] = live;
        QVERIFY(QTest::qWaitFor([&] { return live.joined(); }, kRealtimeWaitMs));
        link.setUp(false);
        QVERIFY(QTest::qWaitFor([&] { return !live.joined(); }, kRealtimeWaitMs));
        BackendFixture::sql("INSERT INTO public.planner_card_checklist_items (card_id, title, position) "
                            "VALUES ($1, 'Made meanwhile', 1)",
                            {card.toUtf8()});
        link.setUp(true);
        QVERIFY(QTest::qWaitFor([&] { return titles(store.items()) == QStringList({"Item 1", "Made meanwhile"}); },
                                kRealtimeWaitMs));
        store.stopRealtime();
    }

    // The server says it dropped changes this list was owed (its queue for this reader was full):
    // the list reads itself again and shows what it was not sent.
    void aLineTheServerCouldNotSendIsShownOnceItSaysSo()
    {
        SignedInBackend backend("checklist-missed");
        const QString card = CardStoresBackend::newCard(backend);
        CardChecklistStore store(backend.online, backend.user.id, card, std::nullopt);
        await(store.load());
        store.startRealtime();
        RealtimeChannel *channel = backend.online->client()->realtime()->channels().first();
        QVERIFY(QTest::qWaitFor([&] { return channel->state() == RealtimeChannel::State::Joined; }, kRealtimeWaitMs));
        // A line stored without a change notice, as one the server dropped.
        BackendFixture::sql("WITH quiet AS (SELECT set_config('session_replication_role', 'replica', true)) "
                            "INSERT INTO public.planner_card_checklist_items (card_id, title, position) "
                            "SELECT $1, 'Not sent', 0 FROM quiet",
                            {card.toUtf8()});
        QTest::qWait(300);
        QVERIFY(store.items().isEmpty());
        emit channel->changesMissed();
        QVERIFY(QTest::qWaitFor([&] { return titles(store.items()) == QStringList{"Not sent"}; }, kRealtimeWaitMs));
        store.stopRealtime();
    }

    // A tick taken back before the first write was answered: neither the first write's answer nor
    // its realtime echo may show the item ticked again while the second write is on its way.
    void anEarlierTicksAnswerDoesNotUndoALaterOne()
    {
        SignedInBackend backend("checklist-retick");
        const QString card = CardStoresBackend::newCard(backend);
        fill(card, 3);
        CardChecklistStore store(backend.online, backend.user.id, card, std::nullopt);
        store.startRealtime();
        QVERIFY(QTest::qWaitFor(
            [&] {
                const auto list = backend.online->client()->realtime()->channels();
                return !list.isEmpty() && list.first()->state() == RealtimeChannel::State::Joined;
            },
            kRealtimeWaitMs));
        await(store.load());
        const ChecklistItem item = store.items().at(1);
        QVERIFY(!item.isDone);

        const auto shown = [&] {
            for (const ChecklistItem &candidate : store.items())
                if (candidate.id == item.id)
                    return candidate.isDone;
            return true;
        };
        QList<bool> seen;
        bool untickPending = false;
        connect(&store, &CardChecklistStore::itemsChanged, this, [&] {
            if (untickPending)
                seen.append(shown());
        });
        store.setDone(item, true);
        untickPending = true;
        QCoro::Task<WriteOutcome> untick = store.setDone(store.items().at(1), false);
        QVERIFY(!shown());
        QVERIFY(await(std::move(untick)).isDone());
        untickPending = false;
        QVERIFY(!seen.isEmpty());
        QVERIFY2(!seen.contains(true), "the earlier tick showed again while the later one was on its way");

        // Once both echoes are in, the list and the server agree on the last tick.
        QVERIFY(QTest::qWaitFor(
            [&] {
                return BackendFixture::sql("SELECT is_done FROM public.planner_card_checklist_items WHERE id = $1",
                                           {item.id.toUtf8()})
                           .first()
                           .first()
                    == QStringLiteral("f");
            },
            kRealtimeWaitMs));
        QVERIFY(QTest::qWaitFor([&] { return !shown(); }, kRealtimeWaitMs));
        store.stopRealtime();
    }
};

QTEST_GUILESS_MAIN(TestChecklistStore)
#include "tst_checkliststore.moc"
