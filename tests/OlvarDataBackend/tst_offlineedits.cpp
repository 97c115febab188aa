// Edits of stored rows made while the backend cannot be reached: they stay on screen, wait (merged
// per row and field) and reach the server once the link is back and the queue drains.

#include "tests/Support/RelayedBackend.h"

#include "OlvarData/Boards/BoardsStore.h"
#include "OlvarData/Cache/JSONDiskCache.h"
#include "OlvarData/Ideas/IdeasStore.h"
#include "OlvarData/Notes/NotesStore.h"
#include "OlvarData/PendingOps/OfflineIdentity.h"
#include "OlvarData/PendingOps/PendingOps.h"
#include "OlvarData/PendingOps/RefusedEdits.h"
#include "OlvarData/Todos/TodosStore.h"

#include <QDir>
#include <QJsonArray>
#include <QStandardPaths>
#include <QTest>

namespace {

// The relayed user is the one whose changes the offline queue keeps.
struct OfflineEditsLink : RelayedBackend
{
    explicit OfflineEditsLink(const QString &tag)
        : RelayedBackend(tag)
    {
        PendingOps::shared().bind(handle, backend.user.id);
    }
};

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
        OfflineEditsLink r("offline-card");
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
        OfflineEditsLink r("offline-task");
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
        OfflineEditsLink r("offline-idea");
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

    // A kept edit the server refuses at the drain waits among the changes to review, with the
    // server's reason, on disk too; sent again once it may be, it lands; discarded, it is gone.
    void aKeptEditTheServerRefusesWaitsForTheUser()
    {
        OfflineEditsLink r("offline-refused");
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
        QVERIFY2(refused.reason.contains(QStringLiteral("reached no row")), qPrintable(refused.reason));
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
        OfflineEditsLink r("offline-line");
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
        OfflineEditsLink r("offline-note-line");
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
        OfflineEditsLink r("offline-note-gone");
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
        QVERIFY2(refused.reason.contains(QStringLiteral("reached no row")), qPrintable(refused.reason));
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
        OfflineEditsLink r("offline-overlay");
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
