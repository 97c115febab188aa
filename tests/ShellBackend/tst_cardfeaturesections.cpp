// A card's live-posts and sponsorship sections in a signed-in session over the local backend, as
// the inspector places them: what the user does is checked on the server, a teammate's edit
// arrives through realtime, money follows the rights, and pictures are taken in both appearances.

#include "OlvarApp/SectionLook/CardReferenceLinks.h"
#include "OlvarApp/Checklist/ChecklistSectionParts.h"
#include "OlvarApp/Deals/CardSponsorshipSection.h"
#include "OlvarApp/Deals/CommitField.h"
#include "OlvarApp/Deals/DealMoneyBlock.h"
#include "OlvarApp/Deals/DeliverableRow.h"
#include "OlvarApp/Deals/FeeField.h"
#include "OlvarApp/Deals/OptionalDayField.h"
#include "OlvarApp/LivePosts/CardLivePostsSection.h"
#include "OlvarApp/LivePosts/LivePostRow.h"
#include "OlvarApp/LivePosts/Sparkline.h"
#include "OlvarApp/Shell/ShellLook.h"
#include "OlvarData/CardDeals/CardDealStore.h"
#include "OlvarData/CardDraft/CardFeaturesModel.h"
#include "OlvarData/CardLivePosts/CardLivePostsStore.h"
#include "OlvarUI/Accessibility/UnnamedControls.h"
#include "OlvarUI/Components/OButton.h"
#include "OlvarUI/Components/OSymbolButton.h"
#include "OlvarUI/Components/PaymentStatusPill.h"
#include "OlvarUI/Components/OAlert.h"
#include "tests/OlvarDataBackend/AuthSessionHarness.h"
#include "tests/OlvarDataBackend/CardStoresBackend.h"
#include "tests/OlvarDataBackend/SignedInBackend.h"
#include "tests/OlvarUI/Pictures.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>
#include <QUrlQuery>
#include <QVBoxLayout>

using namespace BackendFixture;

namespace {

// In milliseconds, for checks that depend on a server's answer. The plain QTRY_ forms keep Qt
// Test's own default of five seconds and serve for changes expected sooner.
constexpr int patience = 30000;

QString one(const QString &query, const QString &card)
{
    const QList<QStringList> rows = sql(query.toUtf8(), {card.toUtf8()});
    return rows.isEmpty() ? QStringLiteral("<none>") : rows.first().first();
}

// One user in two forms: `backend` writes rows and calls the server as that user, `session` is the
// app's own sign-in, from which the sections read their rights. `session` signs in with the
// account `backend` made, so `backend` has to be declared, and so constructed, first.
struct SignedIn
{
    SignedInBackend backend;
    AuthSessionHarness::Session session;

    explicit SignedIn(const QString &tag)
        : backend(tag)
    {
        await(session->signIn(backend.user.email, AuthSessionHarness::password, std::nullopt));
        // A failed QVERIFY would merely return from this constructor and let the test run on with
        // nobody signed in, so the process is ended instead.
        if (!session->userID())
            qFatal("not signed in");
        // This reads the workspaces as they stand at sign-in. A test that adds a workspace or a
        // membership afterwards has to call loadWorkspaces() again before it builds a Screen, or
        // the session does not know the rights yet.
        await(session->loadWorkspaces());
    }
};

// The two sections of one card as the inspector makes them, over the inspector's feature model.
struct Screen
{
    // Parent of both sections and of the layout, so `live` and `deal` are plain pointers that are
    // deleted with it.
    QWidget frame;
    CardFeaturesModel features;
    // The copy the sections read through `cardNow`. A test may change it in place and call
    // refresh(); the server's row is not touched by that.
    PlannerCard card;
    AuthSession *session;
    CardLivePostsSection *live;
    CardSponsorshipSection *deal;

    // The order matters: the sections are made and connected first, the frame is shown, and the
    // features load last, so the sections are already in place when the stores arrive.
    Screen(AuthSession *signedIn, PlannerCard shown)
        : card(std::move(shown))
        , session(signedIn)
    {
        auto *column = new QVBoxLayout(&frame);
        column->setContentsMargins(16, 16, 16, 16);
        column->setSpacing(24);
        // Reads the member at each call, so a changed card is seen without building the section
        // again. It captures `this`, so a Screen has to stay where it was made.
        const auto cardNow = [this] { return card; };
        // Rights are worked out afresh at each call from the card and the session, so after a
        // workspace reload a refresh() is enough to redraw with the new ones.
        const auto access = [this] { return CardFeatureAccess::resolve(card, *session); };
        // With the last function answering false, a card without a publication time keeps this
        // section hidden; setting publishedAt is what brings it out in the tests.
        live = new CardLivePostsSection({&features, cardNow, access, [] { return false; }}, &frame);
        deal = new CardSponsorshipSection({&features, cardNow, access, [] { return QUrl("https://olvar.example/"); }},
                                          &frame);
        // New rights redraw the sections, as the inspector has them do.
        QObject::connect(session, &AuthSession::workspacesChanged, deal, &CardSponsorshipSection::refresh);
        QObject::connect(session, &AuthSession::workspacesChanged, live, &CardLivePostsSection::refresh);
        column->addWidget(deal);
        column->addWidget(live);
        column->addStretch(1);
        frame.resize(440, 900);
        frame.show();
        // The tests ask isVisible() of widgets deep in the sections, which is true only while all
        // their parents are shown too, so the frame must be up before anything is checked.
        if (!QTest::qWaitForWindowExposed(&frame))
            qFatal("no window");
        // The sections' content may still be on its way when this returns, which is why the tests
        // go on to wait for isLoaded(), display() or a row count.
        await(features.load(card, session));
    }

    void reload() { await(features.load(card, session)); }
};

// Checks that every control has an accessible name, then renders the widget once per appearance
// under the same name. A failed check returns from here before any picture is made.
void picture(QWidget &widget, const QString &name)
{
    QVERIFY2(Accessibility::unnamedControls(&widget).isEmpty(),
             qPrintable(Accessibility::unnamedControls(&widget).join(QStringLiteral(", "))));
    for (const Appearance appearance : {Appearance::Light, Appearance::Dark})
        Pictures::render(widget, appearance, name);
    // The appearance is set for no widget in particular, so it is put back to light here;
    // otherwise the rest of the test would go on in dark.
    Pictures::setAppearance(Appearance::Light);
}

// Finds the button by its exact label. The box must exist: callers wait for the alert or
// confirmation with QTRY_VERIFY before they come here.
void press(OAlert *box, const QString &text)
{
    for (QAbstractButton *button : box->buttons())
        if (button->text() == text) {
            button->click();
            // Leaves at once, because the click can close the box whose buttons are being walked.
            return;
        }
    QFAIL(qPrintable(QStringLiteral("no button ") + text));
}

// Matches the entry's whole text, symbol included, as in "USD ($)", and gives null when no entry
// carries it. The menu need not be open: callers trigger the action directly.
QAction *menuItem(QMenu *menu, const QString &text)
{
    for (QAction *action : menu->actions())
        if (action->text() == text)
            return action;
    return nullptr;
}

} // namespace

// Each test signs in users under tags of its own and makes its own card, and the SQL checks are
// bound to that card's id, so the tests do not depend on each other's rows or order. What they do
// share is the process: the link opener, the appearance and the settings.
class TestCardFeatureSections : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        AuthSessionHarness::isolateProcess();
        QStandardPaths::setTestModeEnabled(true);
        // Done before any session or widget exists, so that nothing stored by an earlier run
        // shapes what the tests see.
        QSettings().clear();
        ShellLook::applyAppearance(*qApp);
    }

    void cleanup()
    {
        // Runs after each test, failed ones included. The openers set in the tests append to a
        // list on the test's own stack, so they must not outlive it; the replacement ignores the
        // link.
        CardReferenceLinks::setUrlOpener([](const QUrl &) {});
    }

    // Links past ten, one removed, then the numbers the backend read shown with their line.
    void livePostsEndToEnd()
    {
        SignedIn s("live-section");
        const QString id = CardStoresBackend::newCard(s.backend);
        PlannerCard card = CardStoresBackend::cardRow(s.backend, id);
        Screen w(s.session.session.get(), card);
        CardLivePostsSection &live = *w.live;
        // Neither published nor in the last column: nothing yet.
        QTRY_VERIFY_WITH_TIMEOUT(live.store() && live.store()->isLoaded(), patience);
        // Asked only after the store has loaded, so that hidden is the section's decision and not
        // just a load still under way.
        QVERIFY(!live.isShown());
        // It is the Screen's copy that has to change, not the local `card` it was made from:
        // refresh() reads the former.
        w.card.publishedAt = QStringLiteral("2026-03-01T10:00:00Z");
        live.refresh();
        QVERIFY(live.isShown());
        QVERIFY(live.emptyText()->isVisible());

        // A failed add keeps the draft.
        live.addField()->setText(QStringLiteral("hello"));
        // Text that is not a full link brings out the hint while it is still a draft, before
        // anything is submitted.
        QVERIFY(live.hintLabel()->isVisible());
        live.submitDraft();
        QTRY_VERIFY(live.errorAlert());
        QCOMPARE(live.errorAlert()->message(),
                 QStringLiteral("Paste the full link of the published post (starting with https://)."));
        press(live.errorAlert(), QStringLiteral("OK"));
        // Dismissing the alert is what clears the store's error. The draft is compared after that,
        // so it is shown to survive both the refusal and the dismissal.
        QTRY_VERIFY(!live.store()->lastError());
        QCOMPARE(live.addField()->text(), QStringLiteral("hello"));

        live.addField()->setText(QStringLiteral("https://www.youtube.com/watch?v=dQw4w9WgXcQ"));
        QTest::keyClick(live.addField(), Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(live.rows().size(), 1, patience);
        // The row shows at once; the draft clears once the server has kept the link.
        QTRY_VERIFY_WITH_TIMEOUT(live.addField()->text().isEmpty(), patience);
        // Starts at 2 because the video above is the first link. The add area stays through the
        // ninth row (9 < 10) and goes with the tenth, so ten is the most a card takes.
        for (int i = 2; i <= 10; ++i) {
            live.addField()->setText(QStringLiteral("https://example.org/post/%1").arg(i));
            live.submitDraft();
            QTRY_COMPARE_WITH_TIMEOUT(live.rows().size(), i, patience);
            QCOMPARE(live.addArea()->isVisible(), i < 10);
        }
        // The rows show at once; the server has them once each write is answered.
        QTRY_COMPARE_WITH_TIMEOUT(one("SELECT count(*) FROM public.planner_card_live_posts WHERE card_id = $1", id),
                                  QStringLiteral("10"), patience);

        // Remove the second link: the confirmation says the post itself is untouched.
        LivePostRow *second = live.rows()[1];
        // The button is null, not merely hidden, for someone who may not edit, as the viewer's
        // test checks.
        QVERIFY(second->removeButton());
        QTest::mouseClick(second->removeButton(), Qt::LeftButton);
        QTRY_VERIFY(live.removeConfirmation());
        QCOMPARE(live.removeConfirmation()->message(), QStringLiteral("The post itself is not touched."));
        press(live.removeConfirmation(), QStringLiteral("Remove"));
        QTRY_COMPARE_WITH_TIMEOUT(live.rows().size(), 9, patience);
        QTRY_COMPARE_WITH_TIMEOUT(one("SELECT count(*) FROM public.planner_card_live_posts WHERE card_id = $1", id),
                                  QStringLiteral("9"), patience);
        // Nine links are below the limit again, so the add area comes back.
        QVERIFY(live.addArea()->isVisible());

        // The backend's numbers and three days, one of them without views.
        const QString video = live.rows().first()->post().id;
        // The cells follow the order views, likes, comments: 1234 views read "1.2K", and the NULL
        // likes read as a dash with the tooltip "Hidden by the creator". The fetch time is counted
        // back from the server's clock, so the status reads "Updated 3 h ago" on whatever day this
        // runs.
        sql("UPDATE public.planner_card_live_posts SET views = 1234, likes = NULL, comments = 5, "
            "stats_fetched_at = now() - interval '3 hours', fetch_status = 'ok' WHERE id = $1",
            {video.toUtf8()});
        // A day with NULL views is left out of the line, while a day with 0 is kept: 3, 10 and 12
        // March give the values 0, 100 and 50, and 5 March gives none. The caption spans the first
        // and last days drawn.
        sql("INSERT INTO public.planner_card_live_post_stats (live_post_id, captured_on, views) VALUES "
            "($1, '2026-03-03', 0), ($1, '2026-03-05', NULL), ($1, '2026-03-10', 100), ($1, '2026-03-12', 50)",
            {video.toUtf8()});
        // Loads the store again by hand, so the numbers written by SQL do not have to arrive by
        // another way first.
        await(live.store()->load());
        QTRY_VERIFY(live.rows().first()->sparkline());
        LivePostRow *numbers = live.rows().first();
        QCOMPARE(numbers->cells().size(), 3);
        QCOMPARE(numbers->cells()[0]->countText(), QStringLiteral("1.2K"));
        QCOMPARE(numbers->cells()[1]->countText(), QStringLiteral("\u2013"));
        QCOMPARE(numbers->cells()[1]->toolTip(), QStringLiteral("Hidden by the creator"));
        QCOMPARE(numbers->sparkline()->values(), QList<double>({0, 100, 50}));
        QCOMPARE(numbers->historyCaption()->text(), QStringLiteral("Views, 3 Mar \u2013 12 Mar"));
        QCOMPARE(numbers->statusLabel()->text(), QStringLiteral("Updated 3 h ago"));
        QVERIFY(live.youTubeFooter()->isVisible());

        // The link and the terms go through the one opener.
        QList<QUrl> opened;
        // Collects the links instead of opening them. Each click below has to add exactly one.
        CardReferenceLinks::setUrlOpener([&opened](const QUrl &url) { opened.append(url); });
        QTest::mouseClick(numbers->linkButton(), Qt::LeftButton);
        QCOMPARE(opened.size(), 1);
        QCOMPARE(opened.first().toString(), QStringLiteral("https://www.youtube.com/watch?v=dQw4w9WgXcQ"));
        live.termsButton()->click();
        QCOMPARE(opened.size(), 2);
        QCOMPARE(opened.last().scheme(), QStringLiteral("https"));
        picture(w.frame, "live-posts-editor");
    }

    // Add a sponsorship, edit every field, the fee as "1.5L", currency and status; all checked on
    // the server; the invoice reaches the opener.
    void sponsorshipEndToEnd()
    {
        SignedIn s("deal-section");
        const QString id = CardStoresBackend::newCard(s.backend);
        Screen w(s.session.session.get(), CardStoresBackend::cardRow(s.backend, id));
        CardSponsorshipSection &deal = *w.deal;
        // A card without a deal, seen by someone who may edit it, offers the entry to add one.
        QTRY_COMPARE_WITH_TIMEOUT(deal.display(), DealSectionRules::Display::AddEntry, patience);
        QTest::mouseClick(deal.addSponsorshipButton(), Qt::LeftButton);
        QVERIFY(deal.brandDraftField()->isVisible());
        deal.brandDraftField()->setText(QStringLiteral("   "));
        QVERIFY(!deal.addButton()->isEnabled());
        QTest::keyClick(deal.brandDraftField(), Qt::Key_Return); // answered false, no message
        // A refused blank brand gives no signal to wait for, so a fixed pause gives a wrong alert
        // or a closed form the time to appear before both are ruled out.
        QTest::qWait(200);
        QVERIFY(deal.isAdding());
        QVERIFY(!deal.errorAlert());
        deal.brandDraftField()->setText(QStringLiteral("  Boat  "));
        QVERIFY(deal.addButton()->isEnabled());
        QTest::keyClick(deal.brandDraftField(), Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(deal.display(), DealSectionRules::Display::Deal, patience);
        QVERIFY(!deal.isAdding());
        // The brand is stored without the spaces typed around it.
        QCOMPARE(one("SELECT brand_name FROM public.planner_card_deals WHERE card_id = $1", id), QStringLiteral("Boat"));

        // Sets the draft and commits it, as finishing an edit would. The four calls below follow
        // one another without waiting for answers, so the query further down also shows that no
        // save undid another.
        const auto type = [](CommitField *field, const QString &text) {
            field->setDraft(text);
            field->commit();
        };
        type(deal.contactField(), QStringLiteral("Priya"));
        type(deal.emailField(), QStringLiteral("priya@boat.example"));
        type(deal.phoneField(), QStringLiteral("+91 98"));
        type(deal.notesField(), QStringLiteral("No competitor logos.\nTag @boat."));
        // The day depends on when the test runs, so the server check asks only that one is set.
        deal.draftDayField()->addToday();
        deal.suggestionButtons().at(1)->click(); // "3 Stories"
        QTRY_COMPARE(deal.deliverableRows().size(), 1);
        // The suggestions are offered only while the list is empty; the first deliverable puts
        // them away.
        QVERIFY(!deal.suggestions()->isVisible());
        deal.deliverableField()->setText(QStringLiteral("1 Reel"));
        QTest::keyClick(deal.deliverableField(), Qt::Key_Return);
        QTRY_COMPARE(deal.deliverableRows().size(), 2);
        deal.deliverableRows().at(1)->tick()->click();
        QTRY_COMPARE_WITH_TIMEOUT(
            one("SELECT string_agg(concat(d->>'title', ':', d->>'done'), ',') FROM public.planner_card_deals, "
                "jsonb_array_elements(deliverables) d WHERE card_id = $1",
                id),
            QStringLiteral("3 Stories:false,1 Reel:true"), patience);
        // concat_ws skips NULLs, so a field that was not saved would shorten the text and fail the
        // comparison. The closing "t" is the draft day being set.
        QTRY_COMPARE_WITH_TIMEOUT(
            one("SELECT concat_ws('|', contact_name, contact_email, contact_phone, notes, draft_due_on IS NOT NULL) "
                "FROM public.planner_card_deals WHERE card_id = $1",
                id),
            QStringLiteral("Priya|priya@boat.example|+91 98|No competitor logos.\nTag @boat.|t"), patience);

        // A cleared brand is refused; once answered the field shows the stored brand again.
        type(deal.brandField(), QString());
        QTRY_VERIFY(deal.errorAlert());
        QCOMPARE(deal.errorAlert()->message(), QStringLiteral("A sponsorship needs a brand name."));
        press(deal.errorAlert(), QStringLiteral("OK"));
        QTRY_COMPARE(deal.brandField()->draft(), QStringLiteral("Boat"));

        // Money: the fee as typed shorthand, the currency and the status, each one patch.
        DealMoneyBlock *money = deal.moneyBlock();
        QVERIFY(money->isVisible());
        // "L" stands for a lakh, 100,000, so "1.5L" becomes 150000. The query casts to float8 so
        // that the amount prints without trailing decimals.
        money->feeField()->editor()->setText(QStringLiteral("1.5L"));
        money->feeField()->commit();
        QTRY_COMPARE_WITH_TIMEOUT(one("SELECT fee_amount::float8 FROM public.planner_card_deal_payments WHERE card_id = $1", id),
                                  QStringLiteral("150000"), patience);
        // Made without a parent, so the test owns the menu and deletes it. A new one is asked for
        // at each choice.
        std::unique_ptr<QMenu> currency(money->currencyMenu(nullptr));
        menuItem(currency.get(), QStringLiteral("USD ($)"))->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(one("SELECT currency FROM public.planner_card_deal_payments WHERE card_id = $1", id),
                                  QStringLiteral("USD"), patience);
        // The store's answers to the fee and currency saves arrive after the server has both.
        QTRY_COMPARE_WITH_TIMEOUT(money->currencyButton()->look().text, QStringLiteral("USD"), patience);
        QTRY_COMPARE_WITH_TIMEOUT(money->feeField()->symbolText(), QStringLiteral("$"), patience);
        std::unique_ptr<QMenu> status(money->statusMenu(nullptr));
        menuItem(status.get(), QStringLiteral("Invoiced"))->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(one("SELECT payment_status FROM public.planner_card_deal_payments WHERE card_id = $1", id),
                                  QStringLiteral("invoiced"), patience);
        // Text that is no amount is refused with a message, and the stored fee stays: the invoice
        // link below still carries 150000.
        money->feeField()->editor()->setText(QStringLiteral("lots"));
        money->feeField()->commit();
        QTRY_VERIFY(deal.errorAlert());
        QCOMPARE(deal.errorAlert()->message(), QStringLiteral("That isn\u2019t a fee. Try 50000, 50k or 1.5L."));
        press(deal.errorAlert(), QStringLiteral("OK"));

        QList<QUrl> opened;
        CardReferenceLinks::setUrlOpener([&opened](const QUrl &url) { opened.append(url); });
        money->invoiceButton()->click();
        QCOMPARE(opened.size(), 1);
        QCOMPARE(opened.first().path(), QStringLiteral("/dashboard/invoice/new/edit"));
        const QUrlQuery query(opened.first());
        QCOMPARE(query.queryItemValue(QStringLiteral("client_name")), QStringLiteral("Boat"));
        QCOMPARE(query.queryItemValue(QStringLiteral("rate")), QStringLiteral("150000"));
        QCOMPARE(query.queryItemValue(QStringLiteral("currency")), QStringLiteral("USD"));
        // Decoded fully because the text has spaces and punctuation that a link carries escaped.
        // It names both deliverables, although one of them is already ticked.
        QCOMPARE(query.queryItemValue(QStringLiteral("item"), QUrl::FullyDecoded),
                 QStringLiteral("Spring haul (Boat sponsorship): 3 Stories, 1 Reel"));
        picture(w.frame, "sponsorship-editor");

        // "Paid" hides the invoice button.
        std::unique_ptr<QMenu> paid(money->statusMenu(nullptr));
        menuItem(paid.get(), QStringLiteral("Paid"))->trigger();
        QTRY_VERIFY(!money->invoiceButton()->isVisible());

        // Removal names the fee for those who see money.
        deal.confirmRemoval();
        QTRY_VERIFY(deal.removeConfirmation());
        QCOMPARE(deal.removeConfirmation()->message(),
                 QStringLiteral("The brand, contact, deliverables, dates and the fee are removed from this card."));
        press(deal.removeConfirmation(), QStringLiteral("Remove sponsorship"));
        QTRY_COMPARE_WITH_TIMEOUT(deal.display(), DealSectionRules::Display::AddEntry, patience);
        // Read without waiting, so the section may go back to its add entry only once the server
        // has dropped the row.
        QCOMPARE(one("SELECT count(*) FROM public.planner_card_deals WHERE card_id = $1", id), QStringLiteral("0"));
    }

    // A teammate's deliverable change arrives, then a tick here on another: both survive.
    void twoUsersDeliverables()
    {
        // The owner needs a full session because the section is drawn for them; the teammate only
        // writes through a store, so a backend is enough.
        SignedIn owner("deal-owner");
        SignedInBackend teammate("deal-teammate");
        const QString workspace = CardStoresBackend::newWorkspace(owner.backend, teammate, "editor");
        const QString id = CardStoresBackend::newCard(owner.backend, workspace);
        // Both deliverables carry the same title on purpose: a tick has to find its row by
        // something other than the text.
        sql("INSERT INTO public.planner_card_deals (card_id, brand_name, deliverables) VALUES ($1, 'Acme', "
            "'[{\"title\": \"1 Reel\", \"done\": false}, {\"title\": \"1 Reel\", \"done\": false}]'::jsonb)",
            {id.toUtf8()});
        await(owner.session->loadWorkspaces());
        Screen w(owner.session.session.get(), CardStoresBackend::cardRow(owner.backend, id));
        CardSponsorshipSection &deal = *w.deal;
        QTRY_COMPARE_WITH_TIMEOUT(deal.deliverableRows().size(), 2, patience);
        QTRY_VERIFY_WITH_TIMEOUT(deal.store()->isRealtimeRunning(), patience);
        QTest::qWait(500); // the channel joins
        DeliverableRow *drawnBefore = deal.deliverableRows().at(1);
        // The id is copied out now, because the row widget itself may be gone once the teammate's
        // change redraws the list.
        const QUuid staleID = drawnBefore->deliverableID();

        CardDealStore theirs(teammate.online, id, false);
        await(theirs.load());
        // The list is written back whole, so the teammate starts from what the server holds and
        // changes one entry of it.
        QList<DealDeliverable> list = theirs.deal()->deliverables;
        list[0].done = true;
        await(theirs.setDeliverables(list));
        QTRY_VERIFY_WITH_TIMEOUT(deal.store()->deal()->deliverables.at(0).done, kRealtimeWaitMs);
        // A row of the older read matches nothing now: its click changes nothing.
        deal.toggleDeliverable(staleID);
        // Ids belong to one read of the list: the id taken before the teammate's change no longer
        // names a row, so the second deliverable stays unticked.
        QVERIFY(!deal.store()->deal()->deliverables.at(1).done);

        QTRY_COMPARE(deal.deliverableRows().size(), 2);
        // The row is fetched again after the redraw, so its id is current. Since the whole list is
        // sent, "true,true" on the server shows that it was built on the teammate's version and
        // not on the one first read.
        deal.deliverableRows().at(1)->tick()->click();
        QTRY_COMPARE_WITH_TIMEOUT(
            one("SELECT string_agg(d->>'done', ',') FROM public.planner_card_deals, jsonb_array_elements(deliverables) d "
                "WHERE card_id = $1",
                id),
            QStringLiteral("true,true"), patience);
    }

    // A manager with view access sees the money read-only; an editor sees none, and its store read
    // carries no payment.
    void moneyFollowsRights()
    {
        SignedInBackend owner("money-owner");
        SignedIn manager("money-manager");
        SignedIn editor("money-editor");
        const QString workspace = CardStoresBackend::newWorkspace(owner, manager.backend, "manager", "view");
        // newWorkspace brings in one member besides the owner, so the editor is added by hand.
        sql("INSERT INTO public.organization_members (organization_id, user_id, role, app_access) "
            "VALUES ($1, $2, 'editor', jsonb_build_object('planner', 'edit'))",
            {workspace.toUtf8(), editor.backend.user.id.toUtf8()});
        const QString id = CardStoresBackend::newCard(owner, workspace);
        sql("INSERT INTO public.planner_card_deals (card_id, brand_name) VALUES ($1, 'Acme')", {id.toUtf8()});
        sql("INSERT INTO public.planner_card_deal_payments (card_id, fee_amount, currency, payment_status) "
            "VALUES ($1, 50000, 'INR', 'invoiced')",
            {id.toUtf8()});

        await(manager.session->loadWorkspaces());
        // The card's row is read as the owner, but what is shown follows from the session passed
        // in, here the manager's.
        Screen seen(manager.session.session.get(), CardStoresBackend::cardRow(owner, id));
        QTRY_COMPARE_WITH_TIMEOUT(seen.deal->display(), DealSectionRules::Display::Deal, patience);
        DealMoneyBlock *money = seen.deal->moneyBlock();
        QVERIFY(money->isVisible());
        // Read only means that the editing controls are not there at all: the field editor, both
        // buttons and the invoice button are null, and a plain text and a pill take their place. A
        // test must check the pointer before asking about visibility.
        QVERIFY(!money->feeField()->editor());
        QCOMPARE(money->feeField()->readOnlyText()->text(), QStringLiteral("50,000"));
        QVERIFY(!money->currencyButton());
        QVERIFY(!money->statusButton());
        QVERIFY(money->statusPill());
        QVERIFY(!money->invoiceButton());
        picture(seen.frame, "sponsorship-manager-view");

        await(editor.session->loadWorkspaces());
        Screen hidden(editor.session.session.get(), CardStoresBackend::cardRow(owner, id));
        QTRY_COMPARE_WITH_TIMEOUT(hidden.deal->display(), DealSectionRules::Display::Deal, patience);
        QVERIFY(!hidden.deal->moneyBlock()->isVisible());
        // Hiding the block is not enough: the payment must not have reached this user's store
        // either.
        QVERIFY(!hidden.deal->store()->payment());
        QVERIFY(!hidden.deal->store()->canSeeMoney());
    }

    // "Paid" hides "Create invoice" at once; when the server refuses it (the manager lost the money
    // right on another device) the status alone goes back, and the lost right shows as it arrives.
    void createInvoiceReturnsAfterARefusedPaid()
    {
        SignedInBackend owner("paid-owner");
        SignedIn manager("paid-manager");
        const QString workspace = CardStoresBackend::newWorkspace(owner, manager.backend, "manager", "edit");
        const QString id = CardStoresBackend::newCard(owner, workspace);
        sql("INSERT INTO public.planner_card_deals (card_id, brand_name) VALUES ($1, 'Acme')", {id.toUtf8()});
        sql("INSERT INTO public.planner_card_deal_payments (card_id, fee_amount, currency, payment_status, "
            "payment_due_on) VALUES ($1, 50000, 'USD', 'invoiced', '2026-04-01')",
            {id.toUtf8()});
        await(manager.session->loadWorkspaces());
        Screen w(manager.session.session.get(), CardStoresBackend::cardRow(owner, id));
        QTRY_COMPARE_WITH_TIMEOUT(w.deal->display(), DealSectionRules::Display::Deal, patience);
        DealMoneyBlock *money = w.deal->moneyBlock();
        QVERIFY(money->invoiceButton());
        QTRY_VERIFY(money->invoiceButton()->isVisible());

        // Takes the right away on the server while the open card was drawn with it. The menu can
        // therefore still be used, and it is the server that refuses the change.
        sql("UPDATE public.organization_members SET app_access = jsonb_build_object('planner', 'view') "
            "WHERE organization_id = $1 AND user_id = $2",
            {workspace.toUtf8(), manager.backend.user.id.toUtf8()});
        std::unique_ptr<QMenu> status(money->statusMenu(nullptr));
        menuItem(status.get(), QStringLiteral("Paid"))->trigger();
        // Checked with no wait: the new status and the missing button have to show within the
        // click itself, before any answer from the server.
        QVERIFY(!money->invoiceButton()->isVisible());
        QCOMPARE(money->statusButton()->pill()->look().text, QStringLiteral("Paid"));

        QTRY_VERIFY_WITH_TIMEOUT(w.deal->errorAlert(), patience);
        QCOMPARE(w.deal->errorAlert()->message(), QStringLiteral("You don\u2019t have permission to change this."));
        // The fee, currency and due day are compared as well, so that undoing the status is shown
        // to leave the rest of the payment as it was.
        const CardDealPayment shown = *w.deal->store()->payment();
        QCOMPARE(shown.paymentStatus, DealPaymentStatus::Invoiced);
        QCOMPARE(shown.feeAmount, std::optional<double>(50000));
        QCOMPARE(shown.currency, DealCurrency::Usd);
        QCOMPARE(shown.paymentDueOn, std::optional<QString>(QStringLiteral("2026-04-01")));
        // The right lost elsewhere reaches the open card as it changes: the money is drawn read
        // only, with the status the server kept, and offers no invoice.
        QTRY_VERIFY_WITH_TIMEOUT(!money->statusButton(), patience);
        // Nothing here reloads the workspaces, so the session has to learn of the change by
        // itself; its workspacesChanged then refreshes the section, which works out the rights
        // anew.
        QVERIFY(money->statusPill());
        QVERIFY(!money->invoiceButton());
        // The alert is dismissed only now, so it has to outlast the redraw to read only.
        press(w.deal->errorAlert(), QStringLiteral("OK"));
        QTRY_VERIFY(!w.deal->store()->lastError());
        QCOMPARE(one("SELECT payment_status FROM public.planner_card_deal_payments WHERE card_id = $1", id),
                 QStringLiteral("invoiced"));
        picture(w.frame, "sponsorship-paid-refused");
    }

    // A viewer sees links and the deal read only.
    void aViewerReadsOnly()
    {
        SignedInBackend owner("features-owner");
        SignedIn viewer("features-viewer");
        const QString workspace = CardStoresBackend::newWorkspace(owner, viewer.backend, "viewer", "view");
        const QString id = CardStoresBackend::newCard(owner, workspace);
        // The deal has a draft day but no deliverables, so the day field has something to show
        // read only and the list falls back to its "none yet" label.
        sql("INSERT INTO public.planner_card_deals (card_id, brand_name, draft_due_on) VALUES ($1, 'Acme', '2026-01-05')",
            {id.toUtf8()});
        sql("INSERT INTO public.planner_card_live_posts (card_id, url) VALUES ($1, 'https://example.org/reel')",
            {id.toUtf8()});
        await(viewer.session->loadWorkspaces());
        Screen w(viewer.session.session.get(), CardStoresBackend::cardRow(owner, id));
        QTRY_COMPARE_WITH_TIMEOUT(w.live->rows().size(), 1, patience);
        QTRY_COMPARE_WITH_TIMEOUT(w.deal->display(), DealSectionRules::Display::Deal, patience);
        // Two kinds of absence are checked: the remove and day picker buttons are not made for a
        // viewer and are null, while the add areas and the options button exist but stay hidden.
        QVERIFY(!w.live->rows().first()->removeButton());
        QVERIFY(!w.live->addArea()->isVisible());
        QVERIFY(!w.deal->optionsButton()->isVisible());
        QVERIFY(!w.deal->deliverableAddRow()->isVisible());
        QVERIFY(w.deal->noneYetLabel()->isVisible());
        QVERIFY(!w.deal->brandField()->isEditable());
        QVERIFY(!w.deal->draftDayField()->pickerButton());
        QVERIFY(!w.deal->moneyBlock()->isVisible());
        picture(w.frame, "card-features-viewer");
    }
};

// Makes the QApplication and runs the private slots in the order they are declared. The moc
// include must follow, because the Q_OBJECT class is defined in this .cpp and not in a header.
QTEST_MAIN(TestCardFeatureSections)
#include "tst_cardfeaturesections.moc"
