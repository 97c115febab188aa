// Edits of stored rows while their answers are held up on the way: two writes of one row land
// in the order the user made them, and a reload answering meanwhile does not show the old value.

#include "tests/Support/RelayedBackend.h"

#include "OlvarData/Boards/BoardsStore.h"
#include "OlvarData/Ideas/IdeasStore.h"

#include <QTest>

namespace {

struct Relayed : RelayedBackend
{
    using RelayedBackend::RelayedBackend;

    // An ideas store showing one stored idea, "Draft".
    std::unique_ptr<IdeasStore> ideasWithDraft()
    {
        backend.insert("planner_ideas", {{"title", "Draft"}});
        auto store = std::make_unique<IdeasStore>(handle, backend.user.id, std::nullopt);
        await(store->load());
        return store;
    }
};

} // namespace

class TestEditsInFlight : public QObject
{
    Q_OBJECT

private slots:
    void aLaterEditOfTheRowLandsAfterAnEarlierOneHeldUpOnTheWay()
    {
        Relayed r("writeorder");
        const std::unique_ptr<IdeasStore> ideas = r.ideasWithDraft();
        IdeasStore &store = *ideas;
        QCOMPARE(store.ideas().size(), 1);
        const PlannerIdea shown = store.ideas().first();

        r.link.holdNextRequest(1500);
        QCoro::Task<WriteOutcome> first = store.update(shown, "First", shown.note, shown.platform, std::nullopt);
        QTest::qWait(100); // the first request is at the relay, held
        const PlannerIdea edited = store.ideas().first();
        QCOMPARE(edited.title, QStringLiteral("First"));
        QCoro::Task<WriteOutcome> second = store.update(edited, "Second", edited.note, edited.platform, std::nullopt);
        QVERIFY(await(std::move(second)));
        QVERIFY(await(std::move(first)));

        QCOMPARE(store.ideas().first().title, QStringLiteral("Second"));
        const QList<QJsonObject> rows = r.backend.rows("planner_ideas");
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().value("id").toString(), shown.id);
        QCOMPARE(rows.first().value("title").toString(), QStringLiteral("Second"));
    }

    // A reload that answers while an edit is held up on the way still shows the edit, and so
    // does every reload after the edit is stored.
    void aReloadDuringAnIdeaEditShowsTheEdit()
    {
        Relayed r("reload-idea");
        const std::unique_ptr<IdeasStore> ideas = r.ideasWithDraft();
        IdeasStore &store = *ideas;
        const PlannerIdea shown = store.ideas().first();

        // Held long enough that the reload below answers first, however busy the machine.
        r.link.holdNextRequest(5000);
        QCoro::Task<WriteOutcome> editing = store.update(shown, "Renamed", shown.note, shown.platform, std::nullopt);
        QTest::qWait(100);
        await(store.load());
        QVERIFY(!editing.isReady());
        QCOMPARE(store.ideas().first().title, QStringLiteral("Renamed"));
        QVERIFY(await(std::move(editing)));
        await(store.load());
        QCOMPARE(store.ideas().first().title, QStringLiteral("Renamed"));
    }

    // The same for cards; a refused edit is not laid over a reload, which shows what the server keeps.
    void aReloadShowsACardEditOnItsWayButNotARefusedOne()
    {
        Relayed r("reload-card");
        const QString board = r.backend.insert("planner_boards", {{"title", "Main"}}).value("id").toString();
        r.backend.insert("planner_cards", {{"board_id", board}, {"title", "Kept"}, {"position", 1}});
        r.backend.insert("planner_cards", {{"board_id", board}, {"title", "Other"}, {"position", 2}});
        BoardsStore store(r.handle, r.backend.user.id, std::nullopt);
        await(store.listBoards());
        await(store.loadCards());
        QCOMPARE(store.cards().size(), 2);
        const PlannerCard kept = store.cards().first();
        const PlannerCard other = store.cards().last();

        // An edit held on the way shows through a reload.
        r.link.holdNextRequest(5000);
        BoardsStore::CardEdit rename;
        rename.title = QStringLiteral("Renamed");
        QCoro::Task<WriteOutcome> editing = store.updateCard(other, rename);
        QTest::qWait(100);
        await(store.loadCards());
        QVERIFY(!editing.isReady());
        QCOMPARE(store.cards().last().title, QStringLiteral("Renamed"));
        QVERIFY(await(std::move(editing)));

        // An edit that breaks off is put back, and no later reload lays it over the server's value.
        r.link.holdNextRequest(5000);
        BoardsStore::CardEdit lost;
        lost.title = QStringLiteral("Lost");
        QCoro::Task<WriteOutcome> failing = store.updateCard(kept, lost);
        QTest::qWait(100);
        r.link.setUp(false);
        QVERIFY(!await(std::move(failing)));
        QCOMPARE(store.cards().first().title, QStringLiteral("Kept"));
        r.link.setUp(true);
        await(store.loadCards());
        QCOMPARE(store.cards().first().title, QStringLiteral("Kept"));
        QCOMPARE(store.cards().last().title, QStringLiteral("Renamed"));
    }
};

QTEST_GUILESS_MAIN(TestEditsInFlight)
#include "tst_editsinflight.moc"
