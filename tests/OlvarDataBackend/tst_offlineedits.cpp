// Edits of stored rows made while the backend cannot be reached: they stay on screen, wait (merged
// per row and field) and reach the server once the link is back and the queue drains.

#include "FlakyLink.h"
#include "SignedInBackend.h"

#include "OlvarData/Boards/BoardsStore.h"
#include "OlvarData/PendingOps/PendingOps.h"
#include "OlvarData/Todos/TodosStore.h"

#include <QDir>
#include <QStandardPaths>
#include <QTest>

namespace {

struct OfflineEditsLink
{
    SignedInBackend backend;
    FlakyLink link{quint16(QUrl(BackendFixture::info().url).port())};
    std::shared_ptr<OlvarSupabase> handle;

    explicit OfflineEditsLink(const QString &tag)
        : backend(tag)
        , handle(backend.through(link.url()))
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
};

QTEST_GUILESS_MAIN(TestOfflineEdits)
#include "tst_offlineedits.moc"
