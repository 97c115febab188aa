/*
 * Exercises the deal repository against a test database, with its real constraints and row rights.
 * The tests save, read and remove deals and payments through the repository, and go around it with
 * SQL or raw queries where the database itself has to give the answer. Much of it concerns
 * savePayment, which starts from the caller's guess whether a payment row exists and must repair a
 * wrong guess without hiding a refusal. The rest covers the sentences shown for errors, calls that
 * reach no row, the chips, and who may see or change money.
 */
#include "CardStoresBackend.h"

#include "OlvarData/CardDeals/CardDealStore.h"
#include "OlvarData/CardDeals/CardDealsRepository.h"

#include "Platform/BackendClient/BackendError.h"
#include "Platform/BackendClient/RealtimeChannel.h"
#include "Platform/BackendClient/RealtimeClient.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

namespace {

// Sets the amount and nothing else, so a test can tell what the save wrote from what the row had
// or got by default.
CardDealsRepository::PaymentPatch fee(double amount)
{
    CardDealsRepository::PaymentPatch patch;
    patch.feeAmount = FieldUpdate<double>::set(amount);
    return patch;
}

// Asks the database by SQL, so the count does not depend on what a signed-in user may read.
int paymentRows(const QString &card)
{
    // A count returns one row with one column even when nothing matches, so neither first() meets
    // an empty list.
    return BackendFixture::sql("SELECT count(*) FROM public.planner_card_deal_payments WHERE card_id = $1",
                               {card.toUtf8()})
        .first()
        .first()
        .toInt();
}

// The sentence a refused raw write of the deal table gets.
QString refusal(PostgrestQuery query)
{
    // A write that goes through yields "accepted", and an error without a sentence of its own
    // yields "fallback". Either one shows up in the failed comparison.
    try {
        await(query.execute());
    } catch (const BackendError &error) {
        return CardDealsRepository::errorMessage(error, "fallback");
    }
    return QStringLiteral("accepted");
}

} // namespace

// Every test signs in its own users and makes its own cards, so no test relies on rows another one
// left.
class TestCardDealsRepository : public QObject
{
    Q_OBJECT

private slots:
    // The last argument of savePayment is the guess: true tries the update first, false the
    // insert. Both wrong guesses are played here, and each has to end with exactly one row.
    void savePaymentRepairsAWrongGuess()
    {
        SignedInBackend backend("deals-payment");
        const QString card = CardStoresBackend::newCard(backend);
        const CardDealsRepository repository(backend.online->client());
        await(repository.insertDeal(card, "Acme"));

        // Guessed a row where none is: the update finds nothing and the insert runs.
        const CardDealPayment inserted = await(repository.savePayment(card, fee(1500), true));
        QCOMPARE(inserted.feeAmount, 1500.0);
        // The patch named no currency, so this is the default of a new row.
        QCOMPARE(inserted.currency, DealCurrency::Inr);
        QCOMPARE(paymentRows(card), 1);

        // Guessed no row where one is: the insert meets the row and the update runs.
        CardDealsRepository::PaymentPatch paid;
        paid.paymentStatus = DealPaymentStatus::Paid;
        paid.currency = DealCurrency::Usd;
        const CardDealPayment updated = await(repository.savePayment(card, paid, false));
        // The second patch carried no amount, and a field left unset keeps its stored value.
        QCOMPARE(updated.feeAmount, 1500.0);
        QCOMPARE(updated.paymentStatus, DealPaymentStatus::Paid);
        QCOMPARE(updated.currency, DealCurrency::Usd);
        // The patch set only the status. Moving straight to Paid fills in the invoice time as well
        // as the payment time.
        QVERIFY(updated.paidAt.has_value());
        QVERIFY(updated.invoicedAt.has_value());
        QCOMPARE(paymentRows(card), 1);
        // What a save returns is the stored row, so callers can show it without fetching again.
        QCOMPARE(await(repository.fetchPayment(card)), updated);
    }

    // An update that reaches no row is a refusal while the caller can still read the row; only a
    // row that is not there is written anew, and never one whose sponsorship is gone.
    void aPaymentUpdateThatReachesNoRowIsARefusalUnlessTheRowIsGone()
    {
        SignedInBackend owner("deals-norow-owner");
        SignedInBackend manager("deals-norow-manager");
        // The manager role lets this user read money, while the "view" access forbids writing. The
        // test needs both, since a refusal is recognised by a row that can be read but not
        // updated.
        const QString workspace = CardStoresBackend::newWorkspace(owner, manager, "manager", "view");
        const QString card = CardStoresBackend::newCard(owner, workspace);
        const CardDealsRepository mine(owner.online->client());
        await(mine.insertDeal(card, "Acme"));
        await(mine.savePayment(card, fee(100), false));

        // The manager reads the fee but may not change it: the update's empty answer is the refusal
        // itself, not the insert's error that used to follow it.
        const CardDealsRepository theirs(manager.online->client());
        QCOMPARE(await(theirs.fetchPayment(card))->feeAmount, 100.0);
        try {
            // The guess is right this time, so the update runs first. Row rights make it match
            // nothing without raising an error, and the repository has to turn that silence into
            // one.
            await(theirs.savePayment(card, fee(1), true));
            QFAIL("a manager with view access changed the fee");
        } catch (const BackendError &error) {
            // 42501 is PostgreSQL's code for insufficient privilege. Using it here lets
            // errorMessage pick the same sentence as for a refusal raised by the database.
            QCOMPARE(error.code(), QStringLiteral("42501"));
            QCOMPARE(error.message(), QStringLiteral("The change reached no row."));
            QCOMPARE(CardDealsRepository::errorMessage(error, "fallback"),
                     QStringLiteral(u"You don’t have permission to change this."));
        }
        QCOMPARE(await(mine.fetchPayment(card))->feeAmount, 100.0);

        // The payment row alone went: the owner's edit writes it again, as a wrong guess is repaired.
        BackendFixture::sql("DELETE FROM public.planner_card_deal_payments WHERE card_id = $1", {card.toUtf8()});
        // The update reaches no row, but this time the owner cannot read one either, so the insert
        // may run.
        QCOMPARE(await(mine.savePayment(card, fee(300), true)).feeAmount, 300.0);
        QCOMPARE(paymentRows(card), 1);

        // The sponsorship went, and its payment with it: nothing comes back to life.
        BackendFixture::sql("DELETE FROM public.planner_card_deals WHERE card_id = $1", {card.toUtf8()});
        try {
            // Again no row is found and the insert is tried, but the deal it must refer to is
            // gone.
            await(mine.savePayment(card, fee(400), true));
            QFAIL("a payment was stored for a removed sponsorship");
        } catch (const BackendError &error) {
            // 23503 is a foreign key violation: the database itself keeps a payment from existing
            // without its deal.
            QCOMPARE(error.code(), QStringLiteral("23503"));
        }
        // Also shows that deleting the deal took along the payment of 300 saved above.
        QCOMPARE(paymentRows(card), 0);
    }

    void refusalsBecomeTheirSentences()
    {
        SignedInBackend backend("deals-refusals");
        const QString card = CardStoresBackend::newCard(backend);
        const QString otherCard = CardStoresBackend::newCard(backend);
        const CardDealsRepository repository(backend.online->client());

        try {
            // With the guess false the insert runs at once and meets the missing deal, the case a
            // user gets by entering a fee too early.
            await(repository.savePayment(card, fee(10), false));
            QFAIL("a fee was stored without a deal");
        } catch (const BackendError &error) {
            QCOMPARE(error.code(), QStringLiteral("23503"));
            QCOMPARE(CardDealsRepository::errorMessage(error, "fallback"),
                     QStringLiteral("Add the sponsorship first, then the fee."));
        }
        await(repository.insertDeal(card, "Acme"));
        try {
            // A card holds one deal, so a second insert is refused and the first one stays.
            await(repository.insertDeal(card, "Again"));
            QFAIL("a second deal was stored");
        } catch (const BackendError &error) {
            QCOMPARE(CardDealsRepository::errorMessage(error, "fallback"),
                     QStringLiteral("This card already has a sponsorship. Reopen the card to see it."));
        }

        // Raw queries from here on, so the refusal comes from the database and not from a check in
        // the repository. Both cards were made by the same user, so the move does not fail for
        // lack of rights on the other card.
        PostgrestQuery move("planner_card_deals", backend.online->client());
        move.update({{"card_id", otherCard}}).eq("card_id", card);
        QCOMPARE(refusal(move), QStringLiteral("A sponsorship stays on its card."));
        PostgrestQuery tooLong("planner_card_deals", backend.online->client());
        tooLong.update({{"notes", QString(20001, u'x')}}).eq("card_id", card);
        QCOMPARE(refusal(tooLong), QStringLiteral("Something in the sponsorship is too long or not valid."));

        // A timeout reads as being offline. A decoding error has no sentence of its own, so the
        // caller's fallback comes back unchanged.
        QCOMPARE(CardDealsRepository::errorMessage(BackendError::transport(QNetworkReply::TimeoutError, "/rest"), "f"),
                 QStringLiteral(u"You’re offline. Check your connection and try again."));
        QCOMPARE(CardDealsRepository::errorMessage(BackendError::decoding("bad row"), "fallback"),
                 QStringLiteral("fallback"));
    }

    // Reaching no row is an ordinary answer for deals: an update gives nullopt and a delete gives
    // false, without throwing. This differs from savePayment, which has to insert or refuse.
    void updatesAndDeletesThatReachNoRowAnswerNothing()
    {
        SignedInBackend backend("deals-empty");
        const QString card = CardStoresBackend::newCard(backend);
        const CardDealsRepository repository(backend.online->client());
        // An empty patch has nothing to write and answers with the deal as it stands, which is
        // none yet.
        QCOMPARE(await(repository.updateDeal(card, {})), std::nullopt);
        CardDealsRepository::DealPatch notes;
        notes.notes.emplace(QStringLiteral("Two reels"));
        QCOMPARE(await(repository.updateDeal(card, notes)), std::nullopt);
        QVERIFY(!await(repository.deleteDeal(card)));
        // An empty list of cards gives an empty list of chips, not the chips of all cards.
        QVERIFY(await(repository.fetchChips({})).isEmpty());

        const CardDeal stored = await(repository.insertDeal(card, "Acme"));
        // The whole deal is compared, so an empty patch must not even change who updated it last.
        QCOMPARE(await(repository.updateDeal(card, {})), stored);
        CardDealsRepository::DealPatch dates;
        // A field update has three states: left alone, set to a value, or cleared. A plain
        // optional could not tell "leave the date" from "remove the date".
        dates.draftDueOn = FieldUpdate<QString>::set("2031-05-01");
        const std::optional<CardDeal> dated = await(repository.updateDeal(card, dates));
        QCOMPARE(dated->draftDueOn, QStringLiteral("2031-05-01"));
        // The patch did not name the editor; the stored row records the signed-in user.
        QCOMPARE(dated->updatedBy, backend.user.id);
        dates.draftDueOn = FieldUpdate<QString>::clear();
        // The cleared date is stored as null, where an unset field would have kept 2031-05-01.
        QCOMPARE(await(repository.updateDeal(card, dates))->draftDueOn, std::nullopt);
        QVERIFY(await(repository.deleteDeal(card)));
    }

    // Three cards cover the three cases: deal with payment, deal without payment, and no deal at
    // all.
    void chipsCarryTheEmbeddedPayment()
    {
        SignedInBackend backend("deals-chips");
        const QString withPayment = CardStoresBackend::newCard(backend);
        const QString withoutPayment = CardStoresBackend::newCard(backend);
        const QString withoutDeal = CardStoresBackend::newCard(backend);
        const CardDealsRepository repository(backend.online->client());
        await(repository.insertDeal(withPayment, "Acme"));
        await(repository.insertDeal(withoutPayment, "Globex"));
        CardDealsRepository::PaymentPatch invoiced;
        invoiced.paymentStatus = DealPaymentStatus::Invoiced;
        invoiced.paymentDueOn = FieldUpdate<QString>::set("2031-06-30");
        await(repository.savePayment(withPayment, invoiced, false));

        const QList<DealChipInfo> chips = await(repository.fetchChips({withPayment, withoutPayment, withoutDeal}));
        // The card without a deal gets no chip, so a caller must read a missing chip as "no deal".
        QCOMPARE(chips.size(), 2);
        // Chips are matched by card id, because their order is not promised to follow the request.
        for (const DealChipInfo &chip : chips) {
            if (chip.cardId == withPayment)
                QCOMPARE(chip.payment, DealChipInfo::Payment(DealPaymentStatus::Invoiced, "2031-06-30"));
            else
                QCOMPARE(chip.payment, std::nullopt);
        }
    }

    // The money right holds on every way to a payment row.
    void anEditorWithoutTheMoneyRightNeverReceivesAPayment()
    {
        SignedInBackend owner("deals-money-owner");
        SignedInBackend editor("deals-money-editor");
        const QString workspace = CardStoresBackend::newWorkspace(owner, editor, "editor");
        const QString card = CardStoresBackend::newCard(owner, workspace);
        const CardDealsRepository mine(owner.online->client());
        await(mine.insertDeal(card, "Acme"));
        await(mine.savePayment(card, fee(2500), false));

        const CardDealsRepository theirs(editor.online->client());
        // The editor can read the deal itself, so the empty payment below comes from the money
        // right and not from a lack of access to the card.
        QVERIFY(await(theirs.fetchDeal(card)).has_value());
        QCOMPARE(await(theirs.fetchPayment(card)), std::nullopt);
        const QList<DealChipInfo> chips = await(theirs.fetchChips({card}));
        QCOMPARE(chips.size(), 1);
        QCOMPARE(chips.first().payment, std::nullopt);
        // Asks for the payment as part of the deal, a route around fetchPayment and fetchChips.
        // Row rights must hold inside an embedded table too.
        PostgrestQuery embedded("planner_card_deals", editor.online->client());
        embedded.select("*,planner_card_deal_payments(*)").eq("card_id", card);
        const QJsonValue answer = await(embedded.execute()).json();
        // Judged by the embedded rows, not by the text: a random id may well contain "2500".
        const QJsonArray deals = answer.toArray();
        QCOMPARE(deals.size(), 1);
        const QJsonValue payments = deals.first().toObject().value(QStringLiteral("planner_card_deal_payments"));
        // Null and an empty list both mean that no payment was given. A missing key would be
        // undefined, which is neither, so a changed table name fails here instead of passing
        // unnoticed.
        QVERIFY2(payments.isNull() || (payments.isArray() && payments.toArray().isEmpty()),
                 QJsonDocument(deals).toJson().constData());

        // Writing a fee is refused too, and a deal with a fee stays.
        try {
            // To the editor the row looks absent, so unlike the manager's case the refusal cannot
            // be told by reading it. The save must still end in 42501.
            await(theirs.savePayment(card, fee(1), true));
            QFAIL("an editor stored a fee");
        } catch (const BackendError &error) {
            QCOMPARE(error.code(), QStringLiteral("42501"));
        }
        CardDealStore store(editor.online, card, false);
        await(store.load());
        QCOMPARE(store.payment(), std::nullopt);
        // The store reports the refusal through its return value and lastError instead of
        // throwing. The editor learns that a fee exists, but not how much it is.
        QVERIFY(!await(store.remove()));
        QCOMPARE(store.lastError(),
                 QStringLiteral("This sponsorship has a fee recorded. An owner, admin or manager can remove it."));

        // Realtime: the editor listens to both tables on one channel; the payment change made first
        // never arrives, the deal change made after it does.
        QStringList arrived;
        // One channel for both tables gives the changes an order, so the later deal change can
        // serve as proof that the earlier payment change was held back. Waiting for silence alone
        // would prove little.
        RealtimeChannel *channel = editor.online->client()->realtime()->channel("money-watch");
        for (const QString &table :
             {QStringLiteral("planner_card_deal_payments"), QStringLiteral("planner_card_deals")}) {
            PostgresChangeFilter filter;
            filter.table = table;
            filter.filter = PostgresChangeFilter::eqFilter("card_id", card);
            // The table name goes in front of the record, so the checks below can tell which table
            // a change came from.
            channel->onPostgresChanges(filter, [&arrived](const PostgresChange &change) {
                arrived << change.table + QJsonDocument(change.record).toJson(QJsonDocument::Compact);
            });
        }
        // The filters are registered before subscribing, and the writes wait for the subscription;
        // a change made earlier could be missed.
        await(channel->subscribe());
        await(mine.savePayment(card, fee(9999), true));
        CardDealsRepository::DealPatch notes;
        notes.notes.emplace(QStringLiteral("Signed"));
        await(mine.updateDeal(card, notes));
        QVERIFY(QTest::qWaitFor([&] { return arrived.size() >= 1; }, kRealtimeWaitMs));
        // A leaked payment change would have come first and made the list longer or its first
        // entry wrong.
        QCOMPARE(arrived.size(), 1);
        // The final "s" matters: "planner_card_deal_payments" does not start with this text, so a
        // payment change fails the check.
        QVERIFY(arrived.first().startsWith("planner_card_deals"));
        QVERIFY(!arrived.first().contains("9999"));
        // The callback writes into the local list, so the channel is removed before that list goes
        // away.
        await(editor.online->client()->realtime()->removeChannel(channel));

        // A manager with planner access sees the money but, with view access only, cannot change it.
        SignedInBackend manager("deals-money-manager");
        // The workspace was created with the editor as its member, so the manager is added by SQL.
        BackendFixture::sql("INSERT INTO public.organization_members (organization_id, user_id, role, app_access) "
                            "VALUES ($1, $2, 'manager', '{\"planner\": \"view\"}')",
                            {workspace.toUtf8(), manager.user.id.toUtf8()});
        const CardDealsRepository managers(manager.online->client());
        // The 9999 saved while the editor was listening. It proves that the write took place and
        // that the editor's silence was not due to a failed save.
        QCOMPARE(await(managers.fetchPayment(card))->feeAmount, 9999.0);
        // No save in this test named a status or a due date, so the chip shows the defaults of a
        // new payment.
        QCOMPARE(await(managers.fetchChips({card})).first().payment,
                 DealChipInfo::Payment(DealPaymentStatus::NotInvoiced, std::nullopt));
    }
};

// The class with Q_OBJECT is declared in this .cpp, so the moc output has to be included after it.
QTEST_GUILESS_MAIN(TestCardDealsRepository)
#include "tst_carddealsrepository.moc"
