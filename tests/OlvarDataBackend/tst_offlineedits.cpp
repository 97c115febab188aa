// Edits of stored rows made while the backend cannot be reached: they stay on screen, wait (merged
// per row and field) and reach the server once the link is back and the queue drains.

#include "tests/Support/RelayedBackend.h"

#include "CardStoresBackend.h"

#include "OlvarData/Boards/BoardsStore.h"
#include "OlvarData/Cache/JSONDiskCache.h"
#include "OlvarData/CardChecklist/CardChecklistStore.h"
#include "OlvarData/CardDeals/CardDealStore.h"
#include "OlvarData/Ideas/IdeasStore.h"
#include "OlvarData/Notes/NotesStore.h"
#include "OlvarData/PendingOps/KeptFollowUps.h"
#include "OlvarData/PendingOps/OfflineIdentity.h"
#include "OlvarData/PendingOps/PendingOps.h"
#include "OlvarData/PendingOps/RefusedEdits.h"
#include "OlvarData/Backend/RestRows.h"
#include "OlvarData/Todos/TodosStore.h"

#include "Platform/BackendClient/RealtimeChannel.h"
#include "Platform/BackendClient/RealtimeClient.h"

#include <QDir>
#include <QJsonArray>
#include <QStandardPaths>
#include <QTest>

#include <tuple>

namespace {

constexpr int realtimeWaitMs = 30'000;

// A change made on the user's other device: straight to the backend, past the relay.
void changeElsewhere(const RelayedBackend &r, const QString &table, const QString &id, const QJsonObject &columns)
{
    await(RestRows::updateById(r.backend.online->client(), table, id, columns));
}

} // namespace

class TestOfflineEdits : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).removeRecursively();
    }

    void cleanup() { PendingOps::shared().reset(); }

    void aCardsFieldsAndScriptEditedOfflineReachTheServerOnceItIsBack()
    {
        QueuedRelay r("offline-card");
        const QString board = r.backend.insert("planner_boards", {{"title", "Main"}}).value("id").toString();
        r.backend.insert("planner_cards", {{"board_id", board}, {"title", "Draft"}, {"position", 1}});
        BoardsStore store(r.handle, r.backend.user.id, std::nullopt);
        await(store.listBoards());
        await(store.loadCards());
        QCOMPARE(store.cards().size(), 1);

        r.link.setUp(false);
        BoardsStore::CardEdit first;
        first.title = QStringLiteral("Offline title");
        first.script = QStringLiteral("A script typed offline");
        QVERIFY(await(store.updateCard(store.cards().first(), first)).isDone());
        // A second edit of one field replaces the first's value of it; the other fields stay.
        BoardsStore::CardEdit second;
        second.title = QStringLiteral("Final title");
        second.priority = CardPriority::High;
        QVERIFY(await(store.updateCard(store.cards().first(), second)).isDone());
        QCOMPARE(store.cards().first().title, QStringLiteral("Final title"));
        QCOMPARE(store.cards().first().script, QStringLiteral("A script typed offline"));
        QCOMPARE(store.lastError(), std::nullopt);
        QVERIFY(PendingOps::shared().status()->waiting() > 0);
        QVERIFY(PendingOps::shared().status()->sentence() != QStringLiteral("Synced with Olvar"));

        r.link.setUp(true);
        // A reload before the queue has sent the edits still shows them.
        await(store.loadCards());
        QCOMPARE(store.cards().first().title, QStringLiteral("Final title"));
        await(PendingOps::shared().drain());
        const QList<QJsonObject> rows = r.backend.rows("planner_cards", "position");
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().value("title").toString(), QStringLiteral("Final title"));
        QCOMPARE(rows.first().value("script").toString(), QStringLiteral("A script typed offline"));
        QCOMPARE(rows.first().value("priority").toString(), toRaw(CardPriority::High));
        QCOMPARE(PendingOps::shared().status()->waiting(), 0);
        QCOMPARE(PendingOps::shared().status()->sentence(), QStringLiteral("Synced with Olvar"));
        await(store.loadCards());
        QCOMPARE(store.cards().first().title, QStringLiteral("Final title"));
    }

    void aTasksFieldsEditedOfflineReachTheServerOnceItIsBack()
    {
        QueuedRelay r("offline-task");
        const QString today = TodosStore::currentDayKey();
        r.backend.insert("planner_todos", {{"title", "Call"}, {"planned_for_date", today}, {"priority", 0}});
        TodosStore store(r.handle, r.backend.user.id, std::nullopt, today);
        await(store.refresh());
        QCOMPARE(store.today().size(), 1);

        r.link.setUp(false);
        const WriteOutcome edited = await(store.update(store.today().first(), std::nullopt, TodoPriority::High,
                                                       QStringLiteral("Bring the contract"),
                                                       FieldUpdate<QString>::unchanged(), FieldUpdate<QString>::unchanged(),
                                                       FieldUpdate<TodoRecurrence>::unchanged()));
        QVERIFY(edited.isDone());
        QCOMPARE(store.today().first().priority, TodoPriority::High);
        QCOMPARE(store.today().first().description, QStringLiteral("Bring the contract"));

        r.link.setUp(true);
        await(PendingOps::shared().drain());
        const QList<QJsonObject> rows = r.backend.rows("planner_todos");
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().value("priority").toInt(), toRaw(TodoPriority::High));
        QCOMPARE(rows.first().value("description").toString(), QStringLiteral("Bring the contract"));
        QCOMPARE(PendingOps::shared().status()->waiting(), 0);
    }

    // Starred, read, renamed and tagged offline, an idea keeps every change on screen, through a
    // reload too, and the server has them once the link is back.
    void anIdeasEditsMadeOfflineReachTheServerOnceItIsBack()
    {
        QueuedRelay r("offline-idea");
        r.backend.insert("planner_ideas", {{"title", "Desk tour"}, {"note", ""}, {"source", "web"}});
        IdeasStore store(r.handle, r.backend.user.id, std::nullopt);
        await(store.load());
        QCOMPARE(store.ideas().size(), 1);

        r.link.setUp(false);
        QVERIFY(await(store.toggleFavorite(store.ideas().first())).isDone());
        QVERIFY(await(store.markRead(store.ideas().first())).isDone());
        IdeaChange change;
        change.title = QStringLiteral("Desk tour 2");
        change.tagIDs = QList<QString>{QStringLiteral("setup")};
        QVERIFY(await(store.updateFields(store.ideas().first(), change)).isDone());
        QCOMPARE(store.lastError(), std::nullopt);
        const PlannerIdea shown = store.ideas().first();
        QVERIFY(shown.isFavorited);
        QVERIFY(shown.isRead);
        QCOMPARE(shown.title, QStringLiteral("Desk tour 2"));
        QVERIFY(PendingOps::shared().status()->waiting() > 0);

        r.link.setUp(true);
        await(store.load());
        QVERIFY(store.ideas().first().isFavorited);
        QCOMPARE(store.ideas().first().title, QStringLiteral("Desk tour 2"));
        await(PendingOps::shared().drain());
        const QList<QJsonObject> rows = r.backend.rows("planner_ideas");
        QCOMPARE(rows.size(), 1);
        QVERIFY(rows.first().value("is_favorited").toBool());
        QVERIFY(rows.first().value("is_read").toBool());
        QCOMPARE(rows.first().value("title").toString(), QStringLiteral("Desk tour 2"));
        QCOMPARE(rows.first().value("tag_ids").toArray(), QJsonArray{"setup"});
        QCOMPARE(PendingOps::shared().status()->waiting(), 0);
    }

    // A card's checklist read once is kept with the card: opened again with the link down, the
    // card shows it at once with no error, and a line ticked there reaches the server later. A
    // checklist read empty stays empty offline; one never read says it could not load.
    void aChecklistReadOnceShowsAndTicksOffline()
    {
        QueuedRelay r("offline-checklist");
        const QString card = CardStoresBackend::newCard(r.backend);
        const QString empty = CardStoresBackend::newCard(r.backend);
        const QString neverRead = CardStoresBackend::newCard(r.backend);
        r.backend.insert("planner_card_checklist_items",
                         {{"card_id", card}, {"title", "Charge the batteries"}, {"position", 1}});
        r.backend.insert("planner_card_checklist_items",
                         {{"card_id", neverRead}, {"title", "Book the studio"}, {"position", 1}});
        for (const QString &read : {card, empty}) {
            CardChecklistStore online(r.handle, r.backend.user.id, read, std::nullopt);
            await(online.load());
            QVERIFY(online.isLoaded());
        }

        r.link.setUp(false);
        CardChecklistStore offline(r.handle, r.backend.user.id, card, std::nullopt);
        await(offline.load());
        QCOMPARE(offline.lastError(), std::nullopt);
        QVERIFY(offline.isLoaded());
        QCOMPARE(offline.items().size(), 1);
        QCOMPARE(offline.items().first().title, QStringLiteral("Charge the batteries"));
        QVERIFY(await(offline.toggle(offline.items().first())).isDone());
        QVERIFY(offline.items().first().isDone);
        QCOMPARE(offline.lastError(), std::nullopt);

        // Opened once more before the link is back, it shows the tick made offline.
        CardChecklistStore reopened(r.handle, r.backend.user.id, card, std::nullopt);
        await(reopened.load());
        QVERIFY(reopened.items().first().isDone);

        CardChecklistStore readEmpty(r.handle, r.backend.user.id, empty, std::nullopt);
        await(readEmpty.load());
        QVERIFY(readEmpty.isLoaded());
        QVERIFY(readEmpty.items().isEmpty());
        QCOMPARE(readEmpty.lastError(), std::nullopt);

        // Lines added to a list never read are not the card's checklist: they are not kept.
        CardChecklistStore unknown(r.handle, r.backend.user.id, neverRead, std::nullopt);
        QVERIFY(!await(unknown.add("Pack the lights")));
        await(unknown.load());
        QVERIFY(!unknown.isLoaded());
        QVERIFY(unknown.items().isEmpty());
        QCOMPARE(unknown.lastError(), QStringLiteral("Couldn't load the checklist."));

        r.link.setUp(true);
        await(PendingOps::shared().drain());
        const QList<QStringList> rows = BackendFixture::sql(
            "SELECT is_done::text FROM public.planner_card_checklist_items WHERE card_id = $1", {card.toUtf8()});
        QCOMPARE(rows, (QList<QStringList>{{"true"}}));
        QCOMPARE(PendingOps::shared().status()->waiting(), 0);
    }

    // Stored lines deleted offline, one by one or all the ticked ones at once, stay gone: each
    // removal waits and counts on the sync line, a reload before the drain leaves the lines out,
    // and each removal reaches the server once the link is back. A line the user ticked before
    // deleting it goes with its tick and its removal in that order.
    void checklistLinesDeletedOfflineWaitAndGoOnceItIsBack()
    {
        QueuedRelay r("offline-checklist-delete");
        const QString card = CardStoresBackend::newCard(r.backend);
        for (const auto &[title, done, position] : {std::tuple{"Charge the batteries", false, 1},
                                                    std::tuple{"Book the studio", true, 2},
                                                    std::tuple{"Pack the lights", true, 3},
                                                    std::tuple{"Call the editor", false, 4}}) {
            r.backend.insert("planner_card_checklist_items",
                             {{"card_id", card}, {"title", title}, {"is_done", done}, {"position", position}});
        }
        CardChecklistStore checklist(r.handle, r.backend.user.id, card, std::nullopt);
        await(checklist.load());
        QCOMPARE(checklist.items().size(), 4);
        const auto titles = [](const QList<ChecklistItem> &items) {
            QStringList each;
            for (const ChecklistItem &item : items)
                each.append(item.title);
            return each;
        };

        r.link.setUp(false);
        QVERIFY(await(checklist.toggle(checklist.items().first())).isDone());
        QVERIFY(await(checklist.remove(checklist.items().first())).isDone());
        QCOMPARE(await(checklist.clearTicked()), 2);
        QCOMPARE(titles(checklist.items()), QStringList{"Call the editor"});
        QCOMPARE(checklist.lastError(), std::nullopt);
        QCOMPARE(PendingOps::shared().status()->waiting(), 4);

        // Opened again offline, and loaded again once the link is back before the drain.
        CardChecklistStore reopened(r.handle, r.backend.user.id, card, std::nullopt);
        await(reopened.load());
        QCOMPARE(titles(reopened.items()), QStringList{"Call the editor"});
        r.link.setUp(true);
        await(checklist.load());
        QCOMPARE(titles(checklist.items()), QStringList{"Call the editor"});

        await(PendingOps::shared().drain());
        QCOMPARE(BackendFixture::sql("SELECT title FROM public.planner_card_checklist_items WHERE card_id = $1",
                                     {card.toUtf8()}),
                 (QList<QStringList>{{"Call the editor"}}));
        QCOMPARE(PendingOps::shared().status()->waiting(), 0);
        QVERIFY(RefusedEdits::waiting().isEmpty());
        JSONDiskCache::waitForPendingWrites();
        QVERIFY(KeptFollowUps::load(r.backend.user.id).isEmpty());
    }

    // A line removed offline whose row is gone by the time the link is back (another device, or an
    // earlier send whose answer was lost) is done, not refused.
    void aKeptRemovalOfARowAlreadyGoneIsDone()
    {
        QueuedRelay r("offline-removal-gone");
        const QString card = CardStoresBackend::newCard(r.backend);
        r.backend.insert("planner_card_checklist_items",
                         {{"card_id", card}, {"title", "Charge the batteries"}, {"is_done", false}, {"position", 1}});
        CardChecklistStore checklist(r.handle, r.backend.user.id, card, std::nullopt);
        await(checklist.load());
        QCOMPARE(checklist.items().size(), 1);

        r.link.setUp(false);
        QVERIFY(await(checklist.remove(checklist.items().first())).isDone());
        QCOMPARE(PendingOps::shared().status()->waiting(), 1);
        BackendFixture::sql("DELETE FROM public.planner_card_checklist_items WHERE card_id = $1", {card.toUtf8()});
        r.link.setUp(true);
        await(PendingOps::shared().drain());
        QCOMPARE(PendingOps::shared().status()->waiting(), 0);
        QVERIFY(RefusedEdits::waiting().isEmpty());
    }

    // A note deleted offline stays deleted: it waits on disk, stays out of a reload made before the
    // drain, and is gone from the server once the link is back.
    void aNoteDeletedOfflineGoesOnceItIsBack()
    {
        QueuedRelay r("offline-note-delete");
        r.backend.insert("planner_notes", {{"title", "Sponsor ideas"}, {"body", "Acme, Lumen"}});
        r.backend.insert("planner_notes", {{"title", "Shot list"}, {"body", "wide, close"}});
        NotesStore notes(r.handle, r.backend.user.id);
        await(notes.load());
        QCOMPARE(notes.notes().size(), 2);
        const PlannerNote gone = notes.notes().first();

        r.link.setUp(false);
        await(notes.remove(gone));
        QCOMPARE(notes.lastError(), std::nullopt);
        QCOMPARE(notes.notes().size(), 1);
        QCOMPARE(PendingOps::shared().status()->waiting(), 1);
        r.link.setUp(true);
        await(notes.load());
        QCOMPARE(notes.notes().size(), 1);

        await(PendingOps::shared().drain());
        QCOMPARE(BackendFixture::sql("SELECT title FROM public.planner_notes WHERE id = $1", {gone.id.toUtf8()}),
                 QList<QStringList>{});
        QCOMPARE(PendingOps::shared().status()->waiting(), 0);
        QVERIFY(RefusedEdits::waiting().isEmpty());
    }

    // A sponsorship's fields and a note's pin changed offline are kept as a card's edits are: no
    // refusal, shown over a load made before the drain, and on the server once the link is back.
    void aDealAndANotesPinEditedOfflineReachTheServerOnceItIsBack()
    {
        QueuedRelay r("offline-deal");
        const QString card = CardStoresBackend::newCard(r.backend);
        r.backend.insert("planner_card_deals", {{"card_id", card}, {"brand_name", "Acme"}});
        r.backend.insert("planner_notes", {{"title", "Draft"}, {"body", "old"}});
        CardDealStore deals(r.handle, card, true);
        await(deals.load());
        QCOMPARE(deals.deal()->brandName, QStringLiteral("Acme"));
        NotesStore notes(r.handle, r.backend.user.id);
        await(notes.load());

        r.link.setUp(false);
        QVERIFY(await(deals.setNotes("Two reels, one story")).isDone());
        QCOMPARE(deals.deal()->notes, QStringLiteral("Two reels, one story"));
        QCOMPARE(deals.lastError(), std::nullopt);
        QVERIFY(await(notes.togglePin(notes.notes().first())).isDone());
        QVERIFY(notes.notes().first().isPinned);
        QCOMPARE(notes.lastError(), std::nullopt);
        QCOMPARE(PendingOps::shared().status()->waiting(), 2);

        r.link.setUp(true);
        CardDealStore reopened(r.handle, card, true);
        await(reopened.load());
        QCOMPARE(reopened.deal()->notes, QStringLiteral("Two reels, one story"));
        await(notes.load());
        QVERIFY(notes.notes().first().isPinned);
        await(PendingOps::shared().drain());
        QCOMPARE(BackendFixture::sql("SELECT notes FROM public.planner_card_deals WHERE card_id = $1", {card.toUtf8()}),
                 (QList<QStringList>{{"Two reels, one story"}}));
        QVERIFY(r.backend.rows("planner_notes").first().value("is_pinned").toBool());
        QCOMPARE(PendingOps::shared().status()->waiting(), 0);
    }

    // A sponsorship added with its fee and status, and another card's sponsorship removed, all
    // with the backend unreachable: each answers done with no error and counts on the sync line,
    // cards opened again before the drain show them, and once the link is back the server holds
    // exactly that, once; a second drain sends nothing more.
    void aSponsorshipAddedPaidAndAnotherRemovedOfflineLandOnce()
    {
        QueuedRelay r("offline-sponsorship");
        const QString added = CardStoresBackend::newCard(r.backend);
        const QString removed = CardStoresBackend::newCard(r.backend);
        r.backend.insert("planner_card_deals", {{"card_id", removed}, {"brand_name", "Old brand"}});
        r.backend.insert("planner_card_deal_payments", {{"card_id", removed}, {"fee_amount", 500}});
        CardDealStore adding(r.handle, added, true);
        CardDealStore removing(r.handle, removed, true);
        await(adding.load());
        await(removing.load());
        QVERIFY(!adding.deal());
        QVERIFY(removing.deal());

        r.link.setUp(false);
        QVERIFY(await(adding.add("Acme")));
        QCOMPARE(adding.deal()->brandName, QStringLiteral("Acme"));
        CardDealsRepository::PaymentPatch fee;
        fee.feeAmount = FieldUpdate<double>::set(25000);
        fee.currency = DealCurrency::Usd;
        QVERIFY(await(adding.updatePayment(fee)).isDone());
        CardDealsRepository::PaymentPatch paid;
        paid.paymentStatus = DealPaymentStatus::Paid;
        QVERIFY(await(adding.updatePayment(paid)).isDone());
        QVERIFY(await(adding.setNotes("Two reels")).isDone());
        QVERIFY(await(removing.remove()));
        QVERIFY(!removing.deal());
        QCOMPARE(adding.lastError(), std::nullopt);
        QCOMPARE(removing.lastError(), std::nullopt);
        QCOMPARE(adding.payment()->feeAmount, 25000.0);
        QCOMPARE(adding.payment()->paymentStatus, DealPaymentStatus::Paid);
        QVERIFY(PendingOps::shared().status()->waiting() >= 2);
        QVERIFY(PendingOps::shared().status()->sentence() != QStringLiteral("Synced with Olvar"));
        const QString dealID = adding.deal()->id;
        QVERIFY(!dealID.isEmpty());

        r.link.setUp(true);
        CardDealStore reopenedAdded(r.handle, added, true);
        CardDealStore reopenedRemoved(r.handle, removed, true);
        await(reopenedAdded.load());
        await(reopenedRemoved.load());
        QVERIFY(reopenedAdded.deal());
        QCOMPARE(reopenedAdded.deal()->brandName, QStringLiteral("Acme"));
        QCOMPARE(reopenedAdded.deal()->notes, QStringLiteral("Two reels"));
        QVERIFY(reopenedAdded.payment());
        QCOMPARE(reopenedAdded.payment()->feeAmount, 25000.0);
        QCOMPARE(reopenedAdded.payment()->currency, DealCurrency::Usd);
        QCOMPARE(reopenedAdded.payment()->paymentStatus, DealPaymentStatus::Paid);
        QVERIFY(!reopenedRemoved.deal());

        const auto sponsorships = [&] {
            return BackendFixture::sql(
                "SELECT d.card_id::text, d.id::text, d.brand_name, d.notes, coalesce(p.fee_amount::text, ''), "
                "coalesce(p.currency, ''), coalesce(p.payment_status, '') FROM public.planner_card_deals d "
                "LEFT JOIN public.planner_card_deal_payments p ON p.card_id = d.card_id "
                "WHERE d.card_id IN ($1, $2)",
                {added.toUtf8(), removed.toUtf8()});
        };
        const QList<QStringList> landed{{added, dealID, "Acme", "Two reels", "25000.00", "USD", "paid"}};
        for (int drain = 0; drain < 2; ++drain) {
            await(PendingOps::shared().drain());
            QCOMPARE(sponsorships(), landed);
            QCOMPARE(BackendFixture::sql("SELECT count(*) FROM public.planner_card_deal_payments WHERE card_id = $1",
                                         {removed.toUtf8()}),
                     (QList<QStringList>{{"0"}}));
            QCOMPARE(PendingOps::shared().status()->waiting(), 0);
            QVERIFY(RefusedEdits::waiting().isEmpty());
        }
        QCOMPARE(PendingOps::shared().status()->sentence(), QStringLiteral("Synced with Olvar"));
    }

    // A sponsorship added offline to a card that got one on another device meanwhile is refused
    // at the drain: the other device's stays, and the add waits in the review with the reason.
    void aSponsorshipAddedOfflineToACardThatGotOneElsewhereWaitsForTheUser()
    {
        QueuedRelay r("offline-sponsorship-taken");
        const QString card = CardStoresBackend::newCard(r.backend);
        CardDealStore deals(r.handle, card, true);
        await(deals.load());
        r.link.setUp(false);
        QVERIFY(await(deals.add("Acme")));
        r.backend.insert("planner_card_deals", {{"card_id", card}, {"brand_name", "Elsewhere"}});

        r.link.setUp(true);
        await(PendingOps::shared().drain());
        QCOMPARE(BackendFixture::sql("SELECT brand_name FROM public.planner_card_deals WHERE card_id = $1",
                                     {card.toUtf8()}),
                 (QList<QStringList>{{"Elsewhere"}}));
        QCOMPARE(RefusedEdits::waiting().size(), 1);
        QCOMPARE(RefusedEdits::waiting().first().change.write.subject(), QStringLiteral("Acme"));
        QCOMPARE(RefusedEdits::waiting().first().reason,
                 QStringLiteral(u"This card already has a sponsorship. Reopen the card to see it."));
        QCOMPARE(PendingOps::shared().status()->waiting(), 0);
        QVERIFY(QTest::qWaitFor([&] { return deals.deal() && deals.deal()->brandName == "Elsewhere"; }, 10'000));
        QVERIFY(RefusedEdits::discard(RefusedEdits::waiting().first().change.key));
    }

    // A realtime change of a row whose newer edit waits for the network leaves that edit on
    // screen and shows the rest of the change: through a reload (a card) and merged as it comes
    // (a checklist line). A realtime change that comes after the edit was sent shows whole.
    void aRealtimeChangeNeverUndoesAWaitingEdit()
    {
        QueuedRelay r("offline-realtime");
        const QString card = CardStoresBackend::newCard(r.backend);
        const QString line = r.backend
                                 .insert("planner_card_checklist_items",
                                         {{"card_id", card}, {"title", "Charge the batteries"}, {"position", 1}})
                                 .value("id")
                                 .toString();
        BoardsStore boards(r.handle, r.backend.user.id, std::nullopt);
        await(boards.listBoards());
        await(boards.loadCards());
        CardChecklistStore checklist(r.handle, r.backend.user.id, card, std::nullopt);
        await(checklist.load());

        r.link.setUp(false);
        BoardsStore::CardEdit edit;
        edit.title = QStringLiteral("Offline title");
        QVERIFY(await(boards.updateCard(boards.cards().first(), edit)).isDone());
        QVERIFY(await(checklist.toggle(checklist.items().first())).isDone());
        r.link.setUp(true);

        boards.startRealtime();
        checklist.startRealtime();
        QVERIFY(QTest::qWaitFor(
            [&] {
                const QList<RealtimeChannel *> channels = r.handle->client()->realtime()->channels();
                return !channels.isEmpty()
                    && std::all_of(channels.cbegin(), channels.cend(), [](RealtimeChannel *channel) {
                           return channel->state() == RealtimeChannel::State::Joined;
                       });
            },
            realtimeWaitMs));

        // Another device renames the card and sets its priority, renames the line and unticks it.
        changeElsewhere(r, "planner_cards", card, {{"title", "Other title"}, {"priority", "high"}});
        changeElsewhere(r, "planner_card_checklist_items", line, {{"title", "Charge both batteries"}, {"is_done", false}});
        QVERIFY(QTest::qWaitFor([&] { return boards.cards().first().priority == CardPriority::High; }, realtimeWaitMs));
        QCOMPARE(boards.cards().first().title, QStringLiteral("Offline title"));
        QVERIFY(QTest::qWaitFor([&] { return checklist.items().first().title == "Charge both batteries"; },
                                realtimeWaitMs));
        QVERIFY(checklist.items().first().isDone);

        // Sent, the edits are the server's; what comes after them shows.
        await(PendingOps::shared().drain());
        QCOMPARE(PendingOps::shared().status()->waiting(), 0);
        changeElsewhere(r, "planner_cards", card, {{"title", "Renamed later"}});
        changeElsewhere(r, "planner_card_checklist_items", line, {{"is_done", false}});
        QVERIFY(QTest::qWaitFor([&] { return boards.cards().first().title == "Renamed later"; }, realtimeWaitMs));
        QVERIFY(QTest::qWaitFor([&] { return !checklist.items().first().isDone; }, realtimeWaitMs));
        boards.stopRealtime();
        checklist.stopRealtime();
    }

    // A kept edit the server refuses at the drain waits among the changes to review, with the
    // server's reason, on disk too; sent again once it may be, it lands; discarded, it is gone.
    void aKeptEditTheServerRefusesWaitsForTheUser()
    {
        QueuedRelay r("offline-refused");
        SignedInBackend other("offline-refused-other");
        const QString board = r.backend.insert("planner_boards", {{"title", "Main"}}).value("id").toString();
        const QString card
            = r.backend.insert("planner_cards", {{"board_id", board}, {"title", "Draft"}, {"position", 1}})
                  .value("id")
                  .toString();
        BoardsStore store(r.handle, r.backend.user.id, std::nullopt);
        await(store.listBoards());
        await(store.loadCards());
        const auto editOffline = [&](const QString &title) {
            r.link.setUp(false);
            BoardsStore::CardEdit edit;
            edit.title = title;
            QVERIFY(await(store.updateCard(store.cards().first(), edit)).isDone());
            // Taken from the user while offline: the kept edit now reaches no row.
            BackendFixture::sql("UPDATE public.planner_cards SET user_id = $2 WHERE id = $1",
                                {card.toUtf8(), other.user.id.toUtf8()});
            r.link.setUp(true);
            await(PendingOps::shared().drain());
        };
        const auto giveBack = [&] {
            BackendFixture::sql("UPDATE public.planner_cards SET user_id = $2 WHERE id = $1",
                                {card.toUtf8(), r.backend.user.id.toUtf8()});
        };
        const auto storedTitle = [&] {
            return BackendFixture::sql("SELECT title FROM public.planner_cards WHERE id = $1", {card.toUtf8()})
                .first()
                .first();
        };

        editOffline(QStringLiteral("Offline title"));
        QCOMPARE(RefusedEdits::waiting().size(), 1);
        const RefusedEdit refused = RefusedEdits::waiting().first();
        QCOMPARE(refused.change.realID, card);
        // Named in the review as the user knew the card when changing it.
        QCOMPARE(refused.change.write.subject(), QStringLiteral("Draft"));
        QCOMPARE(refused.reason, QStringLiteral(u"You don’t have permission to change this."));
        JSONDiskCache::waitForPendingWrites();
        QCOMPARE(RefusedEdits::load(r.backend.user.id).size(), 1);
        QCOMPARE(PendingOps::shared().status()->refused(), 1);
        QCOMPARE(PendingOps::shared().status()->sentence(), QStringLiteral("1 change couldn't sync"));
        QCOMPARE(storedTitle(), QStringLiteral("Draft"));

        giveBack();
        QVERIFY(RefusedEdits::retry(refused.change.key));
        await(PendingOps::shared().drain());
        QCOMPARE(storedTitle(), QStringLiteral("Offline title"));
        QVERIFY(RefusedEdits::waiting().isEmpty());
        QCOMPARE(PendingOps::shared().status()->sentence(), QStringLiteral("Synced with Olvar"));

        editOffline(QStringLiteral("Never kept"));
        QCOMPARE(RefusedEdits::waiting().size(), 1);
        giveBack();
        QVERIFY(RefusedEdits::discard(RefusedEdits::waiting().first().change.key));
        QVERIFY(RefusedEdits::waiting().isEmpty());
        JSONDiskCache::waitForPendingWrites();
        QVERIFY(RefusedEdits::load(r.backend.user.id).isEmpty());
        await(PendingOps::shared().drain());
        QCOMPARE(storedTitle(), QStringLiteral("Offline title"));
        QCOMPARE(PendingOps::shared().status()->sentence(), QStringLiteral("Synced with Olvar"));
    }

    // The line tells the truth from the first request that finds no backend, with nothing queued.
    void theSyncLineSaysOfflineAsSoonAsTheBackendCannotBeReached()
    {
        QueuedRelay r("offline-line");
        QCOMPARE(PendingOps::shared().status()->sentence(), QStringLiteral("Synced with Olvar"));
        r.link.setUp(false);
        TodosStore store(r.handle, r.backend.user.id, std::nullopt, TodosStore::currentDayKey());
        await(store.refresh());
        QCOMPARE(PendingOps::shared().status()->sentence(), QStringLiteral("Offline"));
    }

    // Note text the backend does not have counts among the changes waiting, goes as soon as the
    // backend answers again, and only then is the line "synced".
    void noteTextWaitingCountsOnTheSyncLine()
    {
        QueuedRelay r("offline-note-line");
        r.backend.insert("planner_notes", {{"title", "Draft"}, {"body", "old"}});
        NotesStore store(r.handle, r.backend.user.id);
        await(store.load());
        r.link.setUp(false);
        (void)await(store.save(store.notes().first(), "Draft", "typed offline"));
        QVERIFY(store.isUnsaved(store.notes().first().id));
        QCOMPARE(PendingOps::shared().status()->sentence(), QStringLiteral(u"Offline — 1 change waiting"));

        r.link.setUp(true);
        PendingOps::shared().noteBackendAnswered();
        QTRY_VERIFY_WITH_TIMEOUT(!store.isUnsaved(store.notes().first().id), 60'000);
        QCOMPARE(r.backend.rows("planner_notes").first().value("body").toString(), QStringLiteral("typed offline"));
        QCOMPARE(PendingOps::shared().status()->sentence(), QStringLiteral("Synced with Olvar"));
    }

    // Text typed offline into a note deleted on another device meanwhile is not dropped: it
    // waits among the changes to review, with the backend's reason.
    void noteTextOfADeletedNoteIsKeptAsideWithTheReason()
    {
        QueuedRelay r("offline-note-gone");
        const QString id = r.backend.insert("planner_notes", {{"title", "Draft"}, {"body", "old"}}).value("id").toString();
        NotesStore store(r.handle, r.backend.user.id);
        await(store.load());
        r.link.setUp(false);
        (void)await(store.save(store.notes().first(), "Draft", "typed offline"));
        BackendFixture::sql("DELETE FROM public.planner_notes WHERE id = $1", {id.toUtf8()});

        r.link.setUp(true);
        await(store.load());
        QVERIFY(store.notes().isEmpty());
        QVERIFY(!store.isUnsaved(id));
        QCOMPARE(RefusedEdits::waiting().size(), 1);
        const RefusedEdit refused = RefusedEdits::waiting().first();
        QCOMPARE(refused.change.realID, id);
        QCOMPARE(refused.change.write.columns()->value("body").toString(), QStringLiteral("typed offline"));
        QCOMPARE(refused.reason, QStringLiteral(u"You don’t have permission to change this."));
        QCOMPARE(RefusedEdits::load(r.backend.user.id).size(), 1);
        PendingOps::shared().noteBackendAnswered();
        QCOMPARE(PendingOps::shared().status()->sentence(), QStringLiteral("1 change couldn't sync"));
        QVERIFY(RefusedEdits::discard(refused.change.key));
    }

    // A store made after the edit (as after a restart) shows the waiting change over what a load
    // brings until it is sent; another member's change of another field shows beside it, and a
    // change made after it was sent shows.
    void aLoadBeforeTheDrainShowsTheWaitingChange()
    {
        QueuedRelay r("offline-overlay");
        const QString board = r.backend.insert("planner_boards", {{"title", "Main"}}).value("id").toString();
        const QString card
            = r.backend.insert("planner_cards", {{"board_id", board}, {"title", "Draft"}, {"position", 1}})
                  .value("id")
                  .toString();
        {
            BoardsStore editing(r.handle, r.backend.user.id, std::nullopt);
            await(editing.listBoards());
            await(editing.loadCards());
            r.link.setUp(false);
            BoardsStore::CardEdit edit;
            edit.title = QStringLiteral("Offline title");
            QVERIFY(await(editing.updateCard(editing.cards().first(), edit)).isDone());
        }
        BackendFixture::sql("UPDATE public.planner_cards SET priority = 'high' WHERE id = $1", {card.toUtf8()});
        r.link.setUp(true);

        BoardsStore store(r.handle, r.backend.user.id, std::nullopt);
        await(store.listBoards());
        await(store.loadCards());
        QCOMPARE(store.cards().first().title, QStringLiteral("Offline title"));
        QCOMPARE(store.cards().first().priority, CardPriority::High);

        await(PendingOps::shared().drain());
        BackendFixture::sql("UPDATE public.planner_cards SET title = 'Renamed later' WHERE id = $1", {card.toUtf8()});
        await(store.loadCards());
        QCOMPARE(store.cards().first().title, QStringLiteral("Renamed later"));
    }
};

QTEST_GUILESS_MAIN(TestOfflineEdits)
#include "tst_offlineedits.moc"
