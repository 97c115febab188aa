/*
 * Drives CardDealStore against a running backend and checks that what the store shows, what the
 * table holds and what the shared chip cache holds agree after edits, refusals, reloads and lost
 * connections. The tests sign in under a name of their own and make a fresh card, so the rows of
 * one do not reach another. Edits show in deal() at once and are then saved one after another;
 * pendingChanged and lastError tell how that went, and a refusal puts back the last value the
 * server accepted. Tests that need a second point of view open another store on the same card or
 * change the row by SQL, behind the store's back.
 */
#include "CardStoresBackend.h"
#include "FlakyLink.h"

#include "OlvarData/CardDeals/CardDealStore.h"
#include "OlvarData/CardDeals/DealChipCache.h"

#include "Platform/BackendClient/RealtimeChannel.h"
#include "Platform/BackendClient/RealtimeClient.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// Takes a title and an optional due date and fills the other two fields with fixed values, since
// the tests look at nothing else in a deliverable.
DealDeliverable deliverable(const QString &title, const std::optional<QString> &due = std::nullopt)
{
    return DealDeliverable(title, due, false, {});
}

// Reads one column of the card's deal straight from the table, past the store, so a test can tell
// a saved value from one that is merely on screen. SQL NULL comes back as "-". The column name is
// pasted into the statement because a parameter cannot stand for an identifier, so pass a literal.
// The deal row must exist: first() on an empty result is not allowed.
QString stored(const QString &card, const char *column)
{
    return BackendFixture::sql(QByteArray("SELECT coalesce(") + column
                                   + "::text, '-') FROM public.planner_card_deals WHERE card_id = $1",
                               {card.toUtf8()})
        .first()
        .first();
}

} // namespace

class TestCardDealStore : public QObject
{
    Q_OBJECT

private slots:
    void aDealIsAddedEditedAndRemoved()
    {
        SignedInBackend backend("deal-store");
        const QString card = CardStoresBackend::newCard(backend);
        CardDealStore store(backend.online, card, true);
        await(store.load());
        QVERIFY(store.isLoaded());
        QCOMPARE(store.deal(), std::nullopt);

        // A name made of white space alone adds no deal, yet leaves no error: it counts as nothing
        // typed rather than as a failure. Renaming an existing deal to blanks, further down, is
        // answered with a sentence instead.
        QVERIFY(!await(store.add(" \t ")));
        QVERIFY(!store.lastError());
        // White space is trimmed at the ends and each inner run, line breaks included, becomes one
        // space: "  Acme \n Foods " is kept as "Acme Foods". The chip cache has the new name by
        // the time add() is done.
        QVERIFY(await(store.add("  Acme \n Foods ")));
        QCOMPARE(store.deal()->brandName, QStringLiteral("Acme Foods"));
        QCOMPARE(DealChipCache::shared().chip(card)->brandName, QStringLiteral("Acme Foods"));

        QCOMPARE(await(store.setBrandName("   ")).refusal(), QStringLiteral("A sponsorship needs a brand name."));
        QCOMPARE(store.lastError(), QStringLiteral("A sponsorship needs a brand name."));
        QCOMPARE(store.deal()->brandName, QStringLiteral("Acme Foods"));
        // Shows the order of cleaning and cutting. The three spaces first shrink to one, giving 65
        // + 1 + 65 = 131 characters, and the cut at 120 then leaves 65 a's, the space and 54 b's.
        // Cutting before cleaning would leave 52 b's.
        await(store.setBrandName(QString(65, u'a') + "   " + QString(65, u'b')));
        QCOMPARE(store.deal()->brandName, QString(65, u'a') + ' ' + QString(54, u'b'));
        QCOMPARE(stored(card, "brand_name"), store.deal()->brandName);

        // Contact fields get the same cleaning, and the address is not checked for form: the
        // single space inside "jo @acme.test" stays.
        await(store.setContact(std::nullopt, "  jo @acme.test \n", std::nullopt));
        QCOMPARE(store.deal()->contactEmail, QStringLiteral("jo @acme.test"));
        QCOMPARE(store.deal()->contactName, QString());
        await(store.setContact("   ", std::nullopt, "+91  98"));
        QCOMPARE(store.deal()->contactPhone, QStringLiteral("+91 98"));

        // 36 entries go in: one with a blank title, "Reel" with a day that February does not have,
        // and 34 stories. The blank one is dropped before the list is cut to 30; the other way
        // round 29 would be left. "Reel" stays and loses just its impossible date.
        QList<DealDeliverable> many{deliverable("  "), deliverable("Reel", "2031-02-30")};
        for (int i = 0; i < 34; ++i)
            many.append(deliverable(QStringLiteral("Story %1").arg(i), "2031-03-01"));
        await(store.setDeliverables(many));
        QCOMPARE(store.deal()->deliverables.size(), 30);
        QCOMPARE(store.deal()->deliverables.first().title, QStringLiteral("Reel"));
        QCOMPARE(store.deal()->deliverables.first().dueOn, std::nullopt);

        await(store.setDraftDueOn("2031-02-01"));
        QCOMPARE(stored(card, "draft_due_on"), QStringLiteral("2031-02-01"));
        // Passing nullopt clears the date in the table as well, which stored() reports as "-".
        await(store.setDraftDueOn(std::nullopt));
        QCOMPARE(stored(card, "draft_due_on"), QStringLiteral("-"));

        // Nothing changes: nothing is queued.
        QSignalSpy pending(&store, &CardDealStore::pendingChanged);
        await(store.setDraftDueOn(std::nullopt));
        await(store.setNotes(""));
        QCOMPARE(pending.count(), 0);

        // This removal accounts for both pendingChanged signals counted below, one when it is
        // queued and one when it is finished. The second remove() succeeds with nothing to do, and
        // the notes edit has no deal to go to, so neither adds to the count.
        QVERIFY(await(store.remove()));
        QCOMPARE(store.deal(), std::nullopt);
        QCOMPARE(DealChipCache::shared().entries().value(card).chip, std::nullopt);
        QVERIFY(await(store.remove()));
        await(store.setNotes("ignored without a deal"));
        QCOMPARE(pending.count(), 2);
    }

    void twoQuickEditsAreSavedOneAfterTheOther()
    {
        SignedInBackend backend("deal-queue");
        const QString card = CardStoresBackend::newCard(backend);
        CardDealStore store(backend.online, card, true);
        QVERIFY(await(store.add("Acme")));
        // Connected after add() is done, so the list holds the queue lengths of the two edits
        // alone.
        QList<int> seen;
        connect(&store, &CardDealStore::pendingChanged, &store, [&] { seen << store.pending(); });
        QSignalSpy saving(&store, &CardDealStore::isSavingChanged);

        bool firstDone = false;
        bool secondDone = false;
        bool inOrder = false;
        // The coroutines keep their closures: they live here until both are done.
        auto editNotes = [&]() -> QCoro::Task<void> {
            co_await store.setNotes("First");
            firstDone = true;
        };
        auto editBrand = [&]() -> QCoro::Task<void> {
            co_await store.setBrandName("Globex");
            // Read at the moment the second edit's save returns: it is true just when the first
            // one had finished by then.
            inOrder = firstDone;
            secondDone = true;
        };
        // A QCoro task starts running when it is called, so both edits are under way after these
        // two lines although no answer has been handled yet. That is why the next checks find both
        // new values already in deal().
        QCoro::Task<void> first = editNotes();
        QCoro::Task<void> second = editBrand();
        QCOMPARE(store.deal()->notes, QStringLiteral("First"));
        QCOMPARE(store.deal()->brandName, QStringLiteral("Globex"));
        QVERIFY(store.isSaving());
        QVERIFY(QTest::qWaitFor([&] { return secondDone; }));
        QVERIFY(inOrder);
        // The queue grows to 1 and 2 as the edits are made and shrinks to 1 and 0 as they are
        // saved. isSaving spans the whole queue, so it changes twice, on and off, and does not
        // flicker between the two saves.
        QCOMPARE(seen, QList<int>({1, 2, 1, 0}));
        QCOMPARE(saving.count(), 2);
        QVERIFY(!store.isSaving());
        QCOMPARE(stored(card, "notes"), QStringLiteral("First"));
        QCOMPARE(stored(card, "brand_name"), QStringLiteral("Globex"));
    }

    void aSecondDealForTheCardBringsInTheFirst()
    {
        SignedInBackend backend("deal-twice");
        const QString card = CardStoresBackend::newCard(backend);
        CardDealStore first(backend.online, card, true);
        QVERIFY(await(first.add("Acme")));
        // This store is never loaded, so it does not know of the first deal and sends its own. The
        // refusal comes from the backend, and the store then takes over the deal that is there, so
        // the user sees "Acme" and not the rejected "Globex".
        CardDealStore second(backend.online, card, true);
        QVERIFY(!await(second.add("Globex")));
        QCOMPARE(second.lastError(), QStringLiteral("This card already has a sponsorship. Reopen the card to see it."));
        QCOMPARE(second.deal()->brandName, QStringLiteral("Acme"));
    }

    void aViewersEditComesBackWithTheStoredDeal()
    {
        SignedInBackend owner("deal-view-owner");
        SignedInBackend viewer("deal-view-viewer");
        const QString workspace = CardStoresBackend::newWorkspace(owner, viewer, "viewer", "view");
        const QString card = CardStoresBackend::newCard(owner, workspace);
        CardDealStore mine(owner.online, card, true);
        QVERIFY(await(mine.add("Acme")));

        // The owner's deal has to be loaded first, or there would be nothing to edit. Both the
        // edit and the removal are refused for this account, and "Acme" has to be back on screen
        // after each.
        CardDealStore store(viewer.online, card, false);
        await(store.load());
        QCOMPARE(await(store.setBrandName("Mine now")).refusal(), QStringLiteral("You can view this card but not change it."));
        QCOMPARE(store.lastError(), QStringLiteral("You can view this card but not change it."));
        QCOMPARE(store.deal()->brandName, QStringLiteral("Acme"));
        QVERIFY(!await(store.remove()));
        QCOMPARE(store.deal()->brandName, QStringLiteral("Acme"));
    }

    void paymentsFollowTheMoneyRight()
    {
        SignedInBackend backend("deal-payment");
        const QString card = CardStoresBackend::newCard(backend);
        CardDealStore store(backend.online, card, true);
        QVERIFY(await(store.add("Acme")));
        // The publishing date gives the deal one deadline that has nothing to do with money. With
        // the payment date added there are two; the store without the money right further down
        // must still show this one.
        await(store.setPublishOn("2031-04-10"));

        // The patch carries a due date and nothing else; currency and status then read Inr and
        // NotInvoiced.
        CardDealsRepository::PaymentPatch due;
        due.paymentDueOn = FieldUpdate<QString>::set("2031-04-30");
        await(store.updatePayment(due));
        QCOMPARE(store.payment()->currency, DealCurrency::Inr);
        QCOMPARE(store.payment()->paymentStatus, DealPaymentStatus::NotInvoiced);
        QCOMPARE(store.payment()->paymentDueOn, QStringLiteral("2031-04-30"));
        QVERIFY(store.payment()->updatedAt.has_value());
        QCOMPARE(store.deadlines().size(), 2);
        QCOMPARE(store.deadlines().last().label, QStringLiteral("Payment due"));
        QCOMPARE(DealChipCache::shared().chip(card)->payment,
                 DealChipInfo::Payment(DealPaymentStatus::NotInvoiced, "2031-04-30"));

        CardDealsRepository::PaymentPatch paid;
        paid.feeAmount = FieldUpdate<double>::set(1500.5);
        paid.paymentStatus = DealPaymentStatus::Paid;
        await(store.updatePayment(paid));
        QCOMPARE(store.payment()->feeAmount, 1500.5);
        // The patch sets the fee and the status but no time of payment; paidAt gets its value as a
        // result of the change to Paid.
        QVERIFY(store.payment()->paidAt.has_value());

        // Without the money right the payment is neither read, shown, written nor put on the chip.
        CardDealStore hidden(backend.online, card, false);
        await(hidden.load());
        QVERIFY(hidden.deal().has_value());
        QCOMPARE(hidden.payment(), std::nullopt);
        QCOMPARE(hidden.deadlines().size(), 1);
        // The chip cache is shared by all stores in the process, so loading the same card through
        // this store replaces the chip that carried the payment a moment ago.
        QCOMPARE(DealChipCache::shared().chip(card)->payment, std::nullopt);
        QSignalSpy pending(&hidden, &CardDealStore::pendingChanged);
        await(hidden.updatePayment(paid));
        QCOMPARE(pending.count(), 0);
    }

    void realtimeReloadsOnChangesMadeElsewhere()
    {
        SignedInBackend backend("deal-realtime");
        const QString card = CardStoresBackend::newCard(backend);
        CardDealStore watcher(backend.online, card, true);
        await(watcher.load());
        watcher.startRealtime();
        // Starting twice must not open a second channel, or each change would be handled twice;
        // the loop below counts the channels that bear the watcher's name.
        watcher.startRealtime();
        int channels = 0;
        for (RealtimeChannel *channel : backend.online->client()->realtime()->channels())
            channels += channel->name() == watcher.channelName() ? 1 : 0;
        QCOMPARE(channels, 1);
        // The editor has to wait until the channel is joined. Otherwise its change could be picked
        // up by the read that follows a join, and the test would no longer show that a live
        // message arrives.
        QVERIFY(QTest::qWaitFor(
            [&] {
                const auto list = backend.online->client()->realtime()->channels();
                return !list.isEmpty() && list.first()->state() == RealtimeChannel::State::Joined;
            },
            kRealtimeWaitMs));

        CardDealStore editor(backend.online, card, true);
        QVERIFY(await(editor.add("Acme")));
        QVERIFY(QTest::qWaitFor([&] { return watcher.deal().has_value(); }, kRealtimeWaitMs));
        // The payment is followed too, not just the deal: the new fee reaches the watcher without
        // a load() by this test.
        CardDealsRepository::PaymentPatch fee;
        fee.feeAmount = FieldUpdate<double>::set(700);
        await(editor.updatePayment(fee));
        QVERIFY(QTest::qWaitFor([&] { return watcher.payment() && watcher.payment()->feeAmount == 700.0; },
                                kRealtimeWaitMs));
        QVERIFY(await(editor.remove()));
        QVERIFY(QTest::qWaitFor([&] { return !watcher.deal(); }, kRealtimeWaitMs));
        watcher.stopRealtime();
        watcher.stopRealtime();
    }

    // A change made elsewhere after the card was read but before its channel joined reaches no
    // channel; the card shows it all the same once the channel is up.
    void aChangeMadeBeforeTheChannelJoinedIsShown()
    {
        SignedInBackend backend("deal-before-join");
        const QString card = CardStoresBackend::newCard(backend);
        CardDealStore watcher(backend.online, card, true);
        await(watcher.load());
        QVERIFY(!watcher.deal());
        watcher.startRealtime();
        // Stored while this thread holds the event loop: the join has not even been sent.
        BackendFixture::sql("INSERT INTO public.planner_card_deals (card_id, brand_name) VALUES ($1, 'Acme')",
                            {card.toUtf8()});
        // Waiting lets the event loop run, so the join goes out now, after the row was stored. No
        // message about that row can come, so the deal appears through a fresh read once the
        // channel is up.
        QVERIFY(QTest::qWaitFor([&] { return watcher.deal().has_value(); }, kRealtimeWaitMs));
        QCOMPARE(watcher.deal()->brandName, QStringLiteral("Acme"));
        watcher.stopRealtime();
    }

    void aRefusedSavePutsTheValueBack()
    {
        SignedInBackend backend("deal-rollback");
        const QString card = CardStoresBackend::newCard(backend);
        CardDealStore store(backend.online, card, true);
        QVERIFY(await(store.add("Acme")));
        QVERIFY(await(store.setNotes("Kept")).isDone());
        // Within the note limit as people count characters, far beyond what the table stores.
        QString family;
        // One family is a single character to a reader but seven code points, four people and
        // three joiners. 4,500 of them make 31,500 code points, so the store's own count lets the
        // text through and the table turns it down.
        for (int i = 0; i < 4500; ++i)
            family += QStringLiteral(u"👨‍👩‍👧‍👦");
        QCOMPARE(await(store.setNotes(family)).refusal(),
                 QStringLiteral("Something in the sponsorship is too long or not valid."));
        QCOMPARE(store.deal()->notes, QStringLiteral("Kept"));
        QCOMPARE(store.lastError(), QStringLiteral("Something in the sponsorship is too long or not valid."));
        QVERIFY(!store.isSaving());

        // Two refused edits in a row, the second made before the first was answered: the value
        // the user had before both comes back, not the first refused one.
        QCoro::Task<WriteOutcome> first = store.setNotes(family);
        QCoro::Task<WriteOutcome> second = store.setNotes(family + QStringLiteral("!"));
        QVERIFY(!await(std::move(first)).isDone());
        QVERIFY(!await(std::move(second)).isDone());
        QCOMPARE(store.deal()->notes, QStringLiteral("Kept"));
        QCOMPARE(stored(card, "notes"), QStringLiteral("Kept"));
    }

    // A reload that read the deal before an edit was saved, answering after it: the edit stays on
    // screen, and a later refusal falls back to what the server has, not to that old answer.
    void aReloadThatReadBeforeAnEditDoesNotUndoIt()
    {
        SignedInBackend backend("deal-stale-reload");
        FlakyLink link{quint16(QUrl(BackendFixture::info().url).port())};
        const QString card = CardStoresBackend::newCard(backend);
        CardDealStore store(backend.through(link.url()), card, false);
        await(store.load());
        QVERIFY(await(store.add("Acme")));

        // The link keeps the reload's answer, which still says "Acme", for 1.5 seconds. The rename
        // is made and saved within that time, so the old answer arrives last and has to be
        // ignored.
        link.holdNextAnswer(1500);
        QCoro::Task<void> reloading = store.load();
        QTest::qWait(100); // the reload has read the deal; its answer is held
        await(store.setBrandName("Globex"));
        QCOMPARE(stored(card, "brand_name"), QStringLiteral("Globex"));
        await(std::move(reloading));
        QCOMPARE(store.deal()->brandName, QStringLiteral("Globex"));

        // With the link down the next rename fails, which brings out the value the store falls
        // back to. It must be the saved "Globex"; "Acme" here would mean the late answer had been
        // taken as the server's state.
        link.setUp(false);
        await(store.setBrandName("Initech"));
        QVERIFY(store.lastError());
        QCOMPARE(store.deal()->brandName, QStringLiteral("Globex"));
    }

    void offlineSavesPutTheValueBack()
    {
        SignedInBackend backend("deal-offline");
        const QString card = CardStoresBackend::newCard(backend);
        CardDealStore store(backend.offline(), card, true);
        QVERIFY(!await(store.add("Acme")));
        QCOMPARE(store.lastError(), QStringLiteral(u"You’re offline. Check your connection and try again."));
        // A load that cannot reach the backend still ends: the store counts as loaded, with no
        // deal, and is not marked unavailable.
        await(store.load());
        QVERIFY(store.isLoaded());
        QVERIFY(!store.isUnavailable());
        QCOMPARE(store.deal(), std::nullopt);
    }
};

// Runs the tests under a QCoreApplication, which gives them an event loop without a display. The
// class is declared in a source file, so the moc output has to be included at the end for its
// signals and slots to link.
QTEST_GUILESS_MAIN(TestCardDealStore)
#include "tst_carddealstore.moc"
