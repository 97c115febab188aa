// The sync line's review menu: a change the backend refused is named with its reason, and the user
// can send it again or, once confirmed, let it go.

#include "OlvarApp/Shell/Sidebar.h"
#include "OlvarApp/Shell/SyncReviewMenu.h"

#include "OlvarData/AuthSession/AuthSession.h"
#include "OlvarData/AuthStorage/InMemoryAuthStorage.h"
#include "OlvarData/Backend/OlvarSupabase.h"
#include "OlvarData/Cache/JSONDiskCache.h"
#include "OlvarData/PendingOps/OfflineIdentity.h"
#include "OlvarData/PendingOps/PendingOps.h"
#include "OlvarData/PendingOps/RefusedEdits.h"
#include "OlvarData/PendingOps/RefusedOps.h"
#include "OlvarUI/Components/OAlert.h"

#include <QAction>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QStandardPaths>
#include <QTest>
#include <QToolButton>
#include <QWidget>

#include "tests/OlvarApp/ScreenSuiteEnvironment.h"
#include "tests/OlvarUI/Pictures.h"

namespace {

// The id given here is also the id of the pending op made from the card, which is how the tests
// recognise it in the queue.
PlannerCard syncReviewCard(const QString &id, const QString &title)
{
    return PlannerCard::temp(id, QStringLiteral("board"), QStringLiteral("u"), std::nullopt, title, CardStatus::idea(),
                             0, ContentPlatform::Youtube, CardPriority::Normal, QStringLiteral("2030-01-01T00:00:00Z"),
                             QStringLiteral("2030-01-01T00:00:00Z"));
}

// Headings and reasons are actions of the menu as well, so the list holds the whole menu from top
// to bottom.
QStringList syncReviewTexts(const QMenu &menu)
{
    QStringList texts;
    for (QAction *action : menu.actions())
        texts << action->text();
    return texts;
}

// Finds one of several entries with the same text, since each refused change has its own "Send
// Again" and "Discard…". nth counts from 0, so 1 means the second change. Returns null if there
// are too few matches.
QAction *syncReviewAction(QMenu &menu, const QString &text, int nth)
{
    int seen = 0;
    for (QAction *action : menu.actions()) {
        // The text is compared first, so seen goes up only for matching entries.
        if (action->text() == text && seen++ == nth)
            return action;
    }
    return nullptr;
}

} // namespace

class TestSyncReview : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        m_environment.prepare();
        // Refused changes are kept on disk, so leftovers from an earlier run could alter the
        // counts. Between tests, separate user ids keep the lists apart.
        QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).removeRecursively();
    }

    void aRefusedChangeIsSentAgainOrLetGo()
    {
        RefusedOps::save({RefusedOp{PendingOp::card(syncReviewCard("temp-a", "Tour & vlog")), "You can't add cards here."},
                          RefusedOp{PendingOp::card(syncReviewCard("temp-b", "Unboxing")), "The board is gone."}},
                         "u-review");
        // Saving only queues the write. bind() reads the user's list back, so the file has to be
        // complete before it.
        JSONDiskCache::waitForPendingWrites();
        PendingOps::shared().bind(nullptr, "u-review");
        QCOMPARE(PendingOps::shared().status()->sentence(), QStringLiteral("2 changes couldn't sync"));

        QWidget window;
        window.show();
        QMenu menu;
        SyncReviewMenu::fill(&menu, &window);
        // Four entries for each change: its name, the reason, and the two actions. The ampersand
        // of "Tour & vlog" is doubled because a single one in menu text marks a shortcut letter.
        QCOMPARE(syncReviewTexts(menu), (QStringList{u"Card “Tour && vlog”"_qs, "You can't add cards here.", "Send Again", u"Discard…"_qs,
                                     u"Card “Unboxing”"_qs, "The board is gone.", "Send Again", u"Discard…"_qs}));

        // Sent again: back in the queue, no longer refused.
        syncReviewAction(menu, "Send Again", 0)->trigger();
        QCOMPARE(PendingOps::shared().refused().size(), 1);
        QCOMPARE(PendingOps::shared().ops().size(), 1);
        QCOMPARE(PendingOps::shared().ops().first().id(), QStringLiteral("temp-a"));

        // Let go only once confirmed.
        SyncReviewMenu::fill(&menu, &window);
        // Filling the menu again dropped the change already sent, so index 0 now means "Unboxing".
        syncReviewAction(menu, u"Discard…"_qs, 0)->trigger();
        OAlert *alert = window.findChild<OAlert *>();
        QVERIFY(alert);
        QCOMPARE(alert->message(),
                 QStringLiteral(u"Card “Unboxing” was never saved to Olvar. Discarding it removes it from this device."));
        alert->button(OAlert::Role::Cancel)->click();
        QCOMPARE(PendingOps::shared().refused().size(), 1);
        // The menu needs no refill after Cancel, as the list behind it is unchanged.
        syncReviewAction(menu, u"Discard…"_qs, 0)->trigger();
        QTRY_VERIFY(window.findChildren<OAlert *>().size() >= 1);
        const QList<OAlert *> open = window.findChildren<OAlert *>();
        // The cancelled alert may still be a child of the window, so the newest one is taken from
        // the end of the list.
        open.last()->button(OAlert::Role::Destructive)->click();
        QVERIFY(PendingOps::shared().refused().isEmpty());
        // The one left is "Tour & vlog", which was sent again and still sits in the queue.
        QCOMPARE(PendingOps::shared().status()->sentence(), QStringLiteral("1 change waiting to sync"));
        // PendingOps is shared by the whole process, so its ops and user must be gone before the
        // next test binds.
        PendingOps::shared().reset();
    }

    // A kept edit of a stored row that the backend refused is listed the same way, named by what
    // it changed, beside the refused creates.
    void aRefusedEditIsSentAgainOrLetGo()
    {
        // One key fills all three leading fields, so a test can look the edit up by it later.
        const auto kept = [](const QString &key, const QString &table, const QJsonObject &columns) {
            return KeptFollowUp{key, key, key, RowWrite::update(table, columns)};
        };
        RefusedEdits::save({RefusedEdit{kept("e-1", "planner_cards", {{"title", "Spring haul"}}), "Not allowed."},
                            RefusedEdit{kept("e-2", "planner_todos", {{"priority", 2}}), "The task is gone."}},
                           "u-review-edits");
        JSONDiskCache::waitForPendingWrites();
        PendingOps::shared().bind(nullptr, "u-review-edits");
        QCOMPARE(PendingOps::shared().status()->sentence(), QStringLiteral("2 changes couldn't sync"));

        QWidget window;
        window.show();
        QMenu menu;
        SyncReviewMenu::fill(&menu, &window);
        // The first edit sets a title, which serves as the card's name. The second sets only a
        // priority, so there is no name to show and it reads "a task".
        QCOMPARE(syncReviewTexts(menu),
                 (QStringList{u"Change to card “Spring haul” (title)"_qs, "Not allowed.", "Send Again", u"Discard…"_qs,
                              "Change to a task (priority)", "The task is gone.", "Send Again", u"Discard…"_qs}));

        // Sent again: waiting for the next drain, no longer refused.
        syncReviewAction(menu, "Send Again", 0)->trigger();
        // waiting() lists the edits still refused, so the one counted is e-2. Unlike a refused
        // create, e-1 doesn't go to the ops queue: OfflineIdentity now holds it.
        QCOMPARE(RefusedEdits::waiting().size(), 1);
        QVERIFY(OfflineIdentity::shared().isWaiting("e-1"));

        SyncReviewMenu::fill(&menu, &window);
        syncReviewAction(menu, u"Discard…"_qs, 0)->trigger();
        QTRY_VERIFY(!window.findChildren<OAlert *>().isEmpty());
        // The alert is looked for under the window because that is the parent handed to fill().
        OAlert *alert = window.findChildren<OAlert *>().last();
        QCOMPARE(
            alert->message(),
            QStringLiteral(
                u"Change to a task (priority) was never saved to Olvar. Discarding it removes it from this device."));
        alert->button(OAlert::Role::Destructive)->click();
        QVERIFY(RefusedEdits::waiting().isEmpty());
        // e-1 counts here although OfflineIdentity holds it: the status line adds up kept edits as
        // well as queued creates.
        QCOMPARE(PendingOps::shared().status()->sentence(), QStringLiteral("1 change waiting to sync"));
        PendingOps::shared().reset();
    }

    // A refused change says which row it was for, by the name the user knew it by when making it
    // (kept on disk with the change), and what it changed.
    void aChangeIsNamedByItsRowAndWhatItChanged_data()
    {
        // The change travels as encoded JSON, the form it has on disk, so each row also proves
        // that the name given with about() survives saving and loading.
        QTest::addColumn<QByteArray>("kept");
        QTest::addColumn<QString>("named");
        QTest::newRow("tick") << Json::encode(RowWrite::update("planner_card_checklist_items", {{"is_done", true}}).about("Charge the batteries"))
                              << u"Change to checklist item “Charge the batteries” (tick)"_qs;
        QTest::newRow("pin") << Json::encode(RowWrite::update("planner_notes", {{"is_pinned", true}}).about("Draft"))
                             << u"Change to note “Draft” (pin)"_qs;
        // Columns are listed in words: publish_on becomes "publish on".
        QTest::newRow("deal") << Json::encode(RowWrite::update("planner_card_deals", {{"notes", "x"}, {"publish_on", "2030-01-02"}}).about("Acme"))
                              << u"Change to sponsorship “Acme” (notes, publish on)"_qs;
        // An upsert may add a row or change one. This one is keyed on id and named as new; the
        // "fee" row, keyed on card_id, reads as a change and leaves card_id out of its list.
        QTest::newRow("sponsorship added")
            << Json::encode(RowWrite::upsert("planner_card_deals", {{"id", "d"}, {"card_id", "c"}, {"brand_name", "Acme"}}, "id").about("Acme"))
            << u"New sponsorship “Acme”"_qs;
        QTest::newRow("fee") << Json::encode(RowWrite::upsert("planner_card_deal_payments", {{"card_id", "c"}, {"fee_amount", 500}, {"payment_status", "paid"}}, "card_id").about("Acme"))
                             << u"Change to sponsorship payment “Acme” (fee, payment status)"_qs;
        // A removal has no columns to take a name from, so about() is its only source. The card_id
        // condition is not shown.
        QTest::newRow("sponsorship removed") << Json::encode(RowWrite::removal("planner_card_deals").matching("card_id", "c").about("Acme"))
                                             << u"Removal of sponsorship “Acme”"_qs;
        // The title being set wins over the name from about(): "New", not "Old". The columns come
        // out in alphabetical order because QJsonObject keeps its keys sorted.
        QTest::newRow("renamed") << Json::encode(RowWrite::update("planner_cards", {{"title", "New"}, {"script", "s"}}).about("Old"))
                                 << u"Change to card “New” (script, title)"_qs;
        QTest::newRow("removed") << Json::encode(RowWrite::removal("planner_todos").about("Call the editor"))
                                 << u"Removal of task “Call the editor”"_qs;
        // Technically an update, but setting deleted_at is described as a removal. With neither a
        // title nor about(), the row is just "a message".
        QTest::newRow("unnamed") << Json::encode(RowWrite::update("planner_board_chat", {{"deleted_at", "2030-01-01T00:00:00Z"}}))
                                 << u"Removal of a message"_qs;
    }

    void aChangeIsNamedByItsRowAndWhatItChanged()
    {
        QFETCH(QByteArray, kept);
        QFETCH(QString, named);
        QCOMPARE(SyncReviewMenu::describe(Json::decode<RowWrite>(kept)), named);
    }

    // The sidebar's sync line with its Review button, and the menu behind it, in both appearances.
    void theReviewButtonAndItsMenuArePictured()
    {
        RefusedOps::save(
            {RefusedOp{PendingOp::card(syncReviewCard("temp-p", "Studio tour")), "You can't add cards here."}},
            "u-review-picture");
        // Saved under the same user id as the refused create above, so one of each kind makes the
        // 2 in the sidebar's sentence.
        RefusedEdits::save(
            {RefusedEdit{
                KeptFollowUp{"e-p", "e-p", "e-p", RowWrite::update("planner_todos", {{"title", "Call the sponsor"}})},
                "The change reached no row."}},
            "u-review-picture");
        JSONDiskCache::waitForPendingWrites();
        PendingOps::shared().bind(nullptr, "u-review-picture");
        const SupabaseConfig config{QUrl(QStringLiteral("http://127.0.0.1:9")), QStringLiteral("key"),
                                    QUrl(QStringLiteral("https://olvar.test"))};
        // Declared before the sidebar that points to it, so it is destroyed after it. The
        // in-memory storage keeps any saved sign-in out of the picture.
        AuthSession session(std::make_shared<OlvarSupabase>(config, std::make_shared<InMemoryAuthStorage>()));
        Sidebar sidebar(&session);
        sidebar.resize(260, 640);
        auto *review = sidebar.findChild<QToolButton *>(QStringLiteral("syncReview"));
        // isHidden() tells whether the button itself was hidden. isVisible() would be false in any
        // case, as the sidebar is never shown.
        QVERIFY(review && !review->isHidden());
        QMenu menu;
        SyncReviewMenu::fill(&menu, &sidebar);
        // A section's title is not cut off, however long the name of the change.
        menu.adjustSize();
        // Strictly wider than the bare text, since the heading also needs room for its margins.
        QVERIFY(menu.width() > menu.fontMetrics().horizontalAdvance(u"Change to task “Call the sponsor” (title)"_qs));
        for (Appearance appearance : {Appearance::Light, Appearance::Dark}) {
            Pictures::render(sidebar, appearance, QStringLiteral("sync-review-sidebar"));
            // Sized again in each round, so the picture doesn't keep a size worked out under the
            // other appearance.
            menu.adjustSize();
            Pictures::render(menu, appearance, QStringLiteral("sync-review-menu"));
        }
        // At the sidebar's narrowest the whole sentence shows, and the button fits beside it or
        // under it, never over it.
        const auto *synced = sidebar.findChild<QLabel *>(QStringLiteral("synced"));
        QVERIFY(synced);
        QCOMPARE(synced->text(), QStringLiteral("2 changes couldn't sync"));
        // Both rectangles are mapped to the sidebar's coordinates, because the label and the
        // button may have different parents and their own positions could not be compared.
        const QRect sentence(synced->mapTo(&sidebar, QPoint(0, 0)), synced->size());
        const QRect button(review->mapTo(&sidebar, QPoint(0, 0)), review->size());
        // The sentence may fit on one line or wrap. If it wraps, the next check makes sure the
        // label is tall enough for all its lines at this width.
        QVERIFY2(synced->width() >= synced->sizeHint().width() || synced->wordWrap(), "the sentence is cut off");
        QVERIFY(synced->height() >= synced->heightForWidth(synced->width()));
        QVERIFY(!sentence.intersects(button));
        QVERIFY(sidebar.rect().contains(button));
        // A button squeezed below its size hint could lie inside the sidebar and still have its
        // text cut.
        QVERIFY(review->width() >= review->sizeHint().width());
        PendingOps::shared().reset();
    }

private:
    ScreenSuiteEnvironment m_environment;
};

// Widgets are created and drawn here, so the test needs a full QApplication and not the version
// without a GUI.
QTEST_MAIN(TestSyncReview)
#include "tst_syncreview.moc"
