// Edits of stored cards and tasks made in the real screens while the backend cannot be reached: the
// screens keep them, the sync line says they wait, and once the backend is back each edit reaches
// the server exactly once and the screens still show it.

#include "InspectorMenu.h"
#include "OlvarApp/CardInspector/CardDetailInspector.h"
#include "OlvarApp/Services/PendingSaveRegistry.h"
#include "OlvarApp/Tasks/TaskButton.h"
#include "OlvarApp/Tasks/TaskEditor.h"

#include "OlvarData/Boards/BoardsStore.h"
#include "OlvarData/CardDraft/CardDraftEditor.h"
#include "OlvarData/PendingOps/OfflineIdentity.h"
#include "OlvarData/PendingOps/PendingOps.h"
#include "OlvarData/Todos/TodosStore.h"
#include "OlvarUI/Components/GrowingTextEdit.h"

#include "tests/OlvarDataBackend/AuthSessionHarness.h"
#include "tests/Support/RelayedBackend.h"

#include <QAbstractButton>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>

using namespace BackendFixture;

namespace {

// Milliseconds, for the waits that depend on loading or on an edit being queued.
constexpr int offlineScreensPatience = 30000;

// Reads one column as the database holds it, whatever the stores believe. Table and column names
// are pasted into the query because a parameter can stand only for a value; they must be literals
// from this test. NULL comes back as an empty string, and the cast lets numbers be compared as
// text.
QString offlineScreensColumn(const char *table, const QString &id, const char *name)
{
    return sql(QStringLiteral("SELECT coalesce(%1::text, '') FROM public.%2 WHERE id = $1::uuid")
                   .arg(QLatin1String(name), QLatin1String(table))
                   .toUtf8(),
               {id.toUtf8()})
        .value(0)
        .value(0);
}


} // namespace

// The queue and the identity record used here are shared by the whole process, so a further test
// added to this class would start from what the one before left in them.
class TestOfflineEditsScreens : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        AuthSessionHarness::isolateProcess();
        QStandardPaths::setTestModeEnabled(true);
        QSettings().clear();
    }

    void aCardAndATaskEditedOfflineReachTheServerOnceItIsBack()
    {
        RelayedBackend relayed("screens-offline");
        SignedInBackend &backend = relayed.backend;
        FlakyLink &link = relayed.link;
        const std::shared_ptr<OlvarSupabase> handle = relayed.handle;
        // The queue gets the same handle and user as the stores, before any edit is made.
        PendingOps::shared().bind(handle, backend.user.id);
        const QString board = backend.insert("planner_boards", {{"title", "Channel"}}).value("id").toString();
        const QString card = backend.insert("planner_cards", {{"board_id", board}, {"title", "Draft"}, {"position", 0}})
                                 .value("id")
                                 .toString();
        // Taken once for both the row and the store, so the two agree even if midnight passes
        // during the run.
        const QString today = TodosStore::currentDayKey();
        const QString task
            = backend.insert("planner_todos", {{"title", "Call"}, {"planned_for_date", today}}).value("id").toString();
        // Both stores load while the link is up: the edits below are to rows the server already
        // has.
        BoardsStore boards(handle, backend.user.id, std::nullopt);
        await(boards.listBoards());
        QTRY_COMPARE_WITH_TIMEOUT(boards.cards().size(), 1, offlineScreensPatience);
        TodosStore todos(handle, backend.user.id, std::nullopt, today);
        await(todos.refresh());
        QCOMPARE(todos.today().size(), 1);

        // Cut before the inspector exists, so none of its saves can get through.
        link.setUp(false);
        CardDetailInspector inspector(nullptr, &boards, boards.cards().first(), {}, nullptr, handle);
        // Shortens the pause between typing and saving, to keep the test quick.
        inspector.editor()->setSaveDelay(std::chrono::milliseconds(30));
        inspector.resize(420, 900);
        inspector.show();
        QVERIFY(QTest::qWaitForWindowExposed(&inspector));
        inspector.titleField()->setPlainText(QStringLiteral("Typed offline"));
        chooseFromInspectorMenu(&inspector, QStringLiteral("priorityPill"), QStringLiteral("priorityMenu"),
                           QStringLiteral("Urgent"));
        {
            // The editor is destroyed at the end of this block, while still offline, so its edit
            // has to survive without it.
            TaskEditor editor(
                &todos, todos.today().first(), [] {}, [] {});
            editor.show();
            editor.titleField()->setPlainText(QStringLiteral("Call the sponsor"));
            editor.notesField()->setPlainText(QStringLiteral("Ask about the fee"));
            editor.setPriority(TodoPriority::High);
            editor.doneButton()->click();
        }
        // The edits are queued some time after the typing and the click, so both are waited for.
        QTRY_VERIFY_WITH_TIMEOUT(OfflineIdentity::shared().isWaiting(card), offlineScreensPatience);
        QTRY_VERIFY_WITH_TIMEOUT(OfflineIdentity::shared().isWaiting(task), offlineScreensPatience);
        // Being offline must not show as a failed save, here or in the task store's last error.
        QVERIFY(!inspector.editor()->saveError());
        QCOMPARE(boards.cards().first().title, QStringLiteral("Typed offline"));
        QCOMPARE(todos.today().first().title, QStringLiteral("Call the sponsor"));
        QCOMPARE(todos.lastError(), std::nullopt);
        // Changes are counted by row, not by field: title and priority of the card, and title,
        // notes and priority of the task, make 2 and not 5.
        QCOMPARE(PendingOps::shared().status()->sentence(), QStringLiteral(u"Offline — 2 changes waiting"));
        // The server still has the old title, which shows the link was really cut.
        QCOMPARE(offlineScreensColumn("planner_cards", card, "title"), QStringLiteral("Draft"));

        link.setUp(true);
        await(PendingOps::shared().drain());
        QCOMPARE(offlineScreensColumn("planner_cards", card, "title"), QStringLiteral("Typed offline"));
        QCOMPARE(offlineScreensColumn("planner_cards", card, "priority"), QStringLiteral("urgent"));
        QCOMPARE(offlineScreensColumn("planner_todos", task, "title"), QStringLiteral("Call the sponsor"));
        QCOMPARE(offlineScreensColumn("planner_todos", task, "description"), QStringLiteral("Ask about the fee"));
        // The task's priority is stored as a number, the card's as a word.
        QCOMPARE(offlineScreensColumn("planner_todos", task, "priority"), QString::number(toRaw(TodoPriority::High)));
        // One request carried both title and priority, and none was repeated when the queue
        // drained.
        QCOMPARE(link.passed("PATCH /rest/v1/planner_cards?", card.toUtf8()), 1);
        QCOMPARE(link.passed("PATCH /rest/v1/planner_todos?", task.toUtf8()), 1);
        QCOMPARE(PendingOps::shared().status()->sentence(), QStringLiteral("Synced with Olvar"));

        // The screens show the edits, reloaded or not.
        await(boards.loadCards());
        await(todos.refresh());
        QCOMPARE(boards.cards().first().title, QStringLiteral("Typed offline"));
        // The inspector has stayed open throughout; the reload must not put the old title back
        // into its field.
        QCOMPARE(inspector.titleField()->toPlainText(), QStringLiteral("Typed offline"));
        QCOMPARE(todos.today().first().title, QStringLiteral("Call the sponsor"));
        QCOMPARE(todos.today().first().priority, TodoPriority::High);
        // Both hold state for the whole process, so they are emptied while the stores and the
        // handle still exist.
        PendingSaveRegistry::reset();
        PendingOps::shared().reset();
    }
};

QTEST_MAIN(TestOfflineEditsScreens)
#include "tst_offlineeditsscreens.moc"
