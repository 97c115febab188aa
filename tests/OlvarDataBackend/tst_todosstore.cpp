#include "FlakyLink.h"
#include "LogCapture.h"
#include "SignedInBackend.h"

#include "OlvarData/Cache/JSONDiskCache.h"
#include "OlvarData/PendingOps/PendingOps.h"
#include "OlvarData/Todos/TodosRepository.h"
#include "OlvarData/Todos/TodosStore.h"

#include "OlvarCore/Rules/DateKey.h"
#include "OlvarCore/Rules/TodoSorting.h"

#include <QDir>
#include <QStandardPaths>
#include <QTest>

namespace {

QStringList titles(const QList<PlannerTodo> &todos)
{
    QStringList result;
    for (const PlannerTodo &todo : todos)
        result << todo.title;
    return result;
}

// For tests where it matters which tasks are listed but not in what order.
QStringList sortedTitles(const QList<PlannerTodo> &todos)
{
    QStringList result = titles(todos);
    result.sort();
    return result;
}

// A negative count goes back, so -1 gives the day before the key. Shifting by calendar days rather
// than by 24 hours keeps this right across clock changes.
QString dayAfter(const QString &key, int days)
{
    return DateKey::shift(key, days, DateKey::gregorianLocal());
}

// Without a count the rule has no end; daily(2) stands for two occurrences in total, the first
// task included.
TodoRecurrence daily(std::optional<qint64> count = std::nullopt)
{
    TodoRecurrence rule;
    rule.freq = TodoRecurrence::Frequency::Daily;
    rule.interval = 1;
    rule.count = count;
    return rule;
}

} // namespace

class TestTodosStore : public QObject
{
    Q_OBJECT

    PlannerTodo stored(SignedInBackend &b, const QString &title, const QString &day, QJsonObject more = {})
    {
        // Decoding the row the backend returns gives the task its real id and the database's own
        // defaults, as a load would.
        more.insert("title", title);
        more.insert("planned_for_date", day);
        return Json::decodeValue<PlannerTodo>(b.insert("planner_todos", more));
    }

private slots:
    void initTestCase()
    {
        // Test mode comes before the removal, which would otherwise delete the user's real data
        // directory. The removal clears snapshots left by earlier runs, which stores would show at
        // start.
        QStandardPaths::setTestModeEnabled(true);
        QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).removeRecursively();
    }

    // Qt Test runs this after every test function and data row, failed ones too. Without it,
    // operations left in the shared queue and its binding to a user would leak into the next test.
    void cleanup() { PendingOps::shared().reset(); }

    void theDayRollsOverAndReloads()
    {
        SignedInBackend b("todos-day");
        PendingOps::shared().bind(b.online, b.user.id);
        const QString today = TodosStore::currentDayKey();
        const QString yesterday = dayAfter(today, -1);
        const PlannerTodo open = stored(b, "yesterday open", yesterday);
        const PlannerTodo done = stored(b, "yesterday done", yesterday, {{"completed_at", "2030-01-01T00:00:00Z"}});
        const PlannerTodo older = stored(b, "last week", dayAfter(today, -7));
        // This row exists only on the server and not in the snapshot below, so it can show up only
        // after a refresh.
        stored(b, "today's", today, {{"completed_at", "2030-01-01T00:00:00Z"}});
        // The open task is saved in both lists, as yesterday's and as overdue. Rolling the day
        // over moves open tasks into overdue, so this copy would appear twice if they were
        // appended without a check.
        TodosCache(b.user.id).save(yesterday, {open, done}, {older, open});
        // The store reads the snapshot when it is constructed, so the background write has to be
        // finished by then.
        JSONDiskCache::waitForPendingWrites();

        // The last argument sets the day the store starts on, which lets the test begin yesterday
        // without touching the clock.
        TodosStore store(b.online, b.user.id, std::nullopt, yesterday);
        QCOMPARE(titles(store.today()), QStringList({"yesterday open", "yesterday done"}));
        QCOMPARE(store.todayProgress(), 0.5);

        LogCapture log("com.olvar.planner.todos");
        store.rollDayIfNeeded();
        QCOMPARE(store.todayKey(), today);
        // The new day stays empty until a refresh, because rolling over only rearranges what the
        // store already holds.
        QVERIFY(store.today().isEmpty());
        // Open tasks of the old day follow the stored overdue ones, each once; done ones leave.
        QCOMPARE(titles(store.overdue()), QStringList({"last week", "yesterday open"}));
        QCOMPARE(log.lines().first(), QStringLiteral("day rollover %1 -> %2").arg(yesterday, today));

        await(store.refresh());
        QCOMPARE(titles(store.today()), QStringList{"today's"});
        QCOMPARE(store.todayProgress(), 1.0);
        QCOMPARE(titles(store.overdue()), QStringList({"last week", "yesterday open"}));
        QVERIFY(store.lastLoadedAt().isValid());

        // A snapshot of another day shows nothing.
        JSONDiskCache::waitForPendingWrites();
        // The snapshot on disk is now keyed to today, so a store that starts on tomorrow finds no
        // match, although the snapshot has tasks in both lists.
        const TodosStore tomorrow(b.online, b.user.id, std::nullopt, dayAfter(today, 1));
        QVERIFY(tomorrow.today().isEmpty() && tomorrow.overdue().isEmpty());
    }

    // Those who ask while a refresh is under way join it: the screens shown at sign-in and the
    // session load the lists once. A change seen meanwhile loads them once more after it, since the
    // refresh under way may have read before the change.
    void aRefreshUnderWayIsJoined()
    {
        SignedInBackend b("todos-once");
        const QString today = TodosStore::currentDayKey();
        stored(b, "one", today);
        TodosStore store(b.online, b.user.id, std::nullopt, today);
        LogCapture log("com.olvar.planner.todos");
        // Counts the loads that really began since the log capture started, which is what
        // separates joining a refresh from starting another.
        const auto starts = [&log] { return log.lines().filter(QStringLiteral("refresh start")).size(); };
        // A QCoro task runs at once up to its first suspension, so the store is already refreshing
        // when this call returns, before anything is awaited.
        QCoro::Task<void> first = store.refresh();
        QVERIFY(store.isRefreshing());
        QCoro::Task<void> home = store.refreshIfStale(60);
        QCoro::Task<void> session = store.refresh();
        QCoro::Task<void> tasks = store.refreshIfStale(60);
        // A joined call is awaited before the one that started the load. The list is filled when
        // it returns, so joining means waiting for the result and not just skipping the work.
        await(std::move(home));
        QCOMPARE(titles(store.today()), QStringList{"one"});
        await(std::move(session));
        await(std::move(tasks));
        await(std::move(first));
        QCOMPARE(starts(), 1);
        // Fresh lists: nobody refreshes again.
        await(store.refreshIfStale(60));
        QCOMPARE(starts(), 1);

        // A plain refresh() loads again even though the lists are fresh; that is the second start.
        // refreshAfterChange() does not settle for the load under way and adds a third after it.
        QCoro::Task<void> running = store.refresh();
        stored(b, "two", today);
        QCoro::Task<void> changed = store.refreshAfterChange();
        await(std::move(running));
        await(std::move(changed));
        QCOMPARE(starts(), 3);
        QVERIFY(titles(store.today()).contains(QStringLiteral("two")));
    }

    // The first read waits for the channel on its way: a task stored after a read made before the
    // join would reach neither that read nor any notice. The socket's bytes are held at the relay
    // so that the join comes well after the read would have.
    void aTaskStoredBeforeTheChannelJoinedIsShown()
    {
        SignedInBackend b("todos-before-join");
        FlakyLink link{quint16(QUrl(BackendFixture::info().url).port())};
        const std::shared_ptr<OlvarSupabase> relayed = b.through(link.url());
        const QString today = TodosStore::currentDayKey();
        TodosStore store(relayed, b.user.id, std::nullopt, today);
        // The hold must be set before the channel starts, so that the socket's opening request is
        // the one caught. Waiting for isHolding() then makes sure the refresh begins while the
        // join is still stuck.
        link.holdNextRequest(3000);
        store.startRealtime();
        QTRY_VERIFY(link.isHolding());
        await(store.refresh());
        QVERIFY(store.today().isEmpty());
        // The task is stored after the refresh has returned and no further refresh is called, so
        // only a notice over the joined channel can bring it into the list.
        stored(b, "Early", today);
        QTRY_COMPARE_WITH_TIMEOUT(titles(store.today()), QStringList{"Early"}, kRealtimeWaitMs);
        store.stopRealtime();
    }

    // Without a connection for the channel, the first read does not wait for it: it fails as any
    // read does offline, and the list stays as the cache had it.
    void aFirstReadWithoutAConnectionGoesAhead()
    {
        SignedInBackend b("todos-no-socket");
        TodosStore store(b.offline(), b.user.id, std::nullopt, TodosStore::currentDayKey());
        store.startRealtime();
        await(store.refresh());
        // The refresh has to end here; a first read that kept waiting for a channel that cannot
        // connect would leave the store refreshing.
        QVERIFY(!store.isRefreshing());
        QCOMPARE(store.lastError(), std::optional<QString>(QStringLiteral("Couldn't sync your tasks.")));
        store.stopRealtime();
    }

    // A store that goes while its refresh is under way lets every waiter go too.
    void waitersOutliveTheStore()
    {
        SignedInBackend b("todos-gone");
        // Allocated by hand so that the test can destroy the store while three calls are suspended
        // in it.
        auto *store = new TodosStore(b.online, b.user.id, std::nullopt, TodosStore::currentDayKey());
        QCoro::Task<void> first = store->refresh();
        QCoro::Task<void> joined = store->refreshIfStale(60);
        QCoro::Task<void> changed = store->refreshAfterChange();
        delete store;
        // The awaits return only if destroying the store resumes or ends the waiters. Any code
        // that runs after their suspension must not touch the store, which is gone by now.
        await(std::move(joined));
        await(std::move(changed));
        await(std::move(first));
    }

    void aTickPutsTheTaskWhereTheDaysOrderPutsIt()
    {
        SignedInBackend b("todos-tick-order");
        PendingOps::shared().bind(b.online, b.user.id);
        const QString today = TodosStore::currentDayKey();
        // Priorities and manual orders that tie, so that the order of creation decides some.
        for (int i = 0; i < 9; ++i)
            stored(b, QStringLiteral("task %1").arg(i), today, {{"priority", i % 3}, {"sort_order", i % 2}});
        TodosStore store(b.online, b.user.id, std::nullopt, today);
        await(store.refresh());
        QCOMPARE(store.today().size(), 9);

        // These are positions in the list as it stands on each turn, not task numbers, so the two
        // 2s need not mean the same task.
        for (const qsizetype at : {4, 0, 6, 2, 2}) {
            const QList<PlannerTodo> before = store.today();
            const PlannerTodo ticked = before.at(at);
            // What sorting the whole day again gives, as a tick once did.
            QList<PlannerTodo> expected = before;
            expected[at].completedAt = ticked.completedAt ? std::nullopt : std::optional<QString>(QStringLiteral("now"));
            expected = TodoSorting::sorted(expected);
            QCoro::Task<WriteOutcome> tick = store.toggleDone(ticked);
            // The list is compared before the write is awaited, so the task has to move to its
            // place at once, without the server's answer. Only titles are compared, so the text
            // "now" need not match the time the store sets.
            QCOMPARE(titles(store.today()), titles(expected));
            QVERIFY(await(std::move(tick)).isDone());
        }
        // The snapshot written in the background holds the day as shown.
        JSONDiskCache::waitForPendingWrites();
        QCOMPARE(titles(TodosCache(b.user.id).load(today).first), titles(store.today()));
        qsizetype done = 0;
        // Counts the server's completed rows by adding 1 for each one with a completion time, so
        // the store's own count is checked against what was really saved.
        for (const QJsonObject &row : b.rows("planner_todos"))
            done += !row.value("completed_at").isNull();
        QCOMPARE(done, store.completedTodayCount());
    }

    void aRepeatingTaskMakesAndTakesBackItsNextOccurrence()
    {
        SignedInBackend b("todos-series");
        PendingOps::shared().bind(b.online, b.user.id);
        TodosStore store(b.online, b.user.id, std::nullopt, TodosStore::currentDayKey());
        const PlannerTodo added = *await(store.add("Water plants", TodoPriority::Medium));
        // nullopt and unchanged() both leave a field as it is. Fields that can be empty need a
        // FieldUpdate, since "no value" has to be told apart from "no change".
        await(store.update(added, std::nullopt, std::nullopt, std::nullopt, FieldUpdate<QString>::unchanged(),
                           FieldUpdate<QString>::unchanged(), FieldUpdate<TodoRecurrence>::set(daily(2))));
        QCOMPARE(store.lastError(), std::nullopt);

        await(store.toggleDone(store.today().first()));
        const TodosRepository repo(b.online->client());
        const QString tomorrow = dayAfter(store.todayKey(), 1);
        // The next occurrence is read from the server, because it is planned for tomorrow and the
        // store lists only today and earlier days.
        const QList<PlannerTodo> next = await(repo.todayTodos(tomorrow, std::nullopt));
        QCOMPARE(titles(next), QStringList{"Water plants"});
        QCOMPARE(next.first().recurrenceSeriesId, added.id);
        // Occurrences are numbered from 1 with the original task as the first, so the one made by
        // the tick is 2. It copies the priority and points to the original through its series id.
        QCOMPARE(next.first().recurrenceIndex, 2);
        QCOMPARE(next.first().priority, TodoPriority::Medium);
        const PlannerTodo completed = store.today().first();
        QVERIFY(completed.completedAt);
        // The completed task remembers the occurrence it made; this link is what lets reopening
        // find and remove it.
        QCOMPARE(completed.recurrenceNextId, next.first().id);

        // The second of two occurrences ends the series.
        await(repo.setCompleted(next.first().id, TodosRepository::timestamp(QDateTime::currentDateTimeUtc())));
        QCOMPARE(await(repo.todo(next.first().id))->recurrenceNextId, std::nullopt);
        // The second occurrence is opened again first, because reopening the original takes back
        // only an occurrence that is not ticked.
        await(repo.setCompleted(next.first().id, std::nullopt));

        // Reopening takes back the occurrence that nobody has ticked yet.
        await(store.toggleDone(completed));
        QVERIFY(await(repo.todayTodos(tomorrow, std::nullopt)).isEmpty());
        QCOMPARE(store.today().first().completedAt, std::nullopt);
        QCOMPARE(store.today().first().recurrenceNextId, std::nullopt);
    }

    void aRefusedRepeatRuleIsExplainedAndPutBack()
    {
        SignedInBackend b("todos-badrule");
        PendingOps::shared().bind(b.online, b.user.id);
        TodosStore store(b.online, b.user.id, std::nullopt, TodosStore::currentDayKey());
        const PlannerTodo added = *await(store.add("Post", TodoPriority::None));
        TodoRecurrence rule = daily();
        // An interval of 400 is outside what the database accepts. The title changes in the same
        // edit, so the refusal has to undo both fields and not only the rule.
        rule.interval = 400;
        const WriteOutcome outcome = await(store.update(added, QStringLiteral("  Post daily "), std::nullopt,
                                                        std::nullopt, FieldUpdate<QString>::unchanged(),
                                                        FieldUpdate<QString>::unchanged(),
                                                        FieldUpdate<TodoRecurrence>::set(rule)));
        // The editor's flush hears the refusal itself, not through the shared error text.
        QCOMPARE(outcome.refusal(), QStringLiteral("Choose how often it repeats (for example every 1 to 52 weeks)."));
        QCOMPARE(store.lastError(), QStringLiteral("Choose how often it repeats (for example every 1 to 52 weeks)."));
        // What the refused edit changed goes back.
        QCOMPARE(store.today().first().title, QStringLiteral("Post"));
        QCOMPARE(store.today().first().recurrence, std::nullopt);
    }

    void anOfflineCreateIsEditedOrDeletedInTheQueue()
    {
        SignedInBackend b("todos-offline");
        PendingOps::shared().bind(b.online, b.user.id);
        const QString today = TodosStore::currentDayKey();
        // The store is offline while the queue is bound to the online client, so the test decides
        // with drain() when queued work reaches the server.
        TodosStore store(b.offline(), b.user.id, std::nullopt, today);

        // A title of only spaces and line breaks gives no task and queues nothing; the queue size
        // of 1 checked below belongs to "Tomorrow" alone.
        QCOMPARE(await(store.add(" \n ", TodoPriority::High)), std::nullopt);
        // A task for another day waits in the queue too, though no list of this store shows it.
        const PlannerTodo later = *await(store.add("Tomorrow", TodoPriority::High, dayAfter(today, 1)));
        QVERIFY(later.id.startsWith("temp-"));
        QCOMPARE(store.lastError(), std::nullopt);
        QCOMPARE(PendingOps::shared().ops().size(), 1);
        QVERIFY(store.today().isEmpty());

        const PlannerTodo dropped = *await(store.add("Dropped", TodoPriority::None));
        QVERIFY(dropped.id.startsWith("temp-"));
        // The first five characters are the "temp-" prefix; the rest of the id must be upper case.
        QCOMPARE(dropped.id.mid(5), dropped.id.mid(5).toUpper());
        const PlannerTodo ticked = *await(store.add("Ticked", TodoPriority::None));
        QCOMPARE(PendingOps::shared().pendingTodos().size(), 3);
        JSONDiskCache::waitForPendingWrites();
        // Queued tasks are kept out of the snapshot. The queue already restores them at start, so
        // saving them here as well would give two sources for one task.
        QVERIFY(TodosCache(b.user.id).load(today).first.isEmpty());

        // Removing a queued task drops its create from the queue, taking the count from 3 to 2, so
        // the server never hears of it. Ticking one changes the queued create itself instead of
        // adding a second operation.
        await(store.remove(dropped));
        await(store.toggleDone(ticked));
        QCOMPARE(titles(store.today()), QStringList{"Ticked"});
        QCOMPARE(PendingOps::shared().pendingTodos().size(), 2);
        QVERIFY(PendingOps::shared().pendingTodos().last().completedAt);

        // After a restart the queued task is back, as edited.
        const TodosStore restarted(b.online, b.user.id, std::nullopt, today);
        QCOMPARE(titles(restarted.today()), QStringList{"Ticked"});

        // The creates are sent in the order they were queued, with "Tomorrow" first, and the tick
        // travels inside the create of "Ticked".
        await(PendingOps::shared().drain());
        const QList<QJsonObject> rows = b.rows("planner_todos");
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows.first().value("title").toString(), QStringLiteral("Tomorrow"));
        QCOMPARE(rows.first().value("planned_for_date").toString(), dayAfter(today, 1));
        QCOMPARE(rows.last().value("title").toString(), QStringLiteral("Ticked"));
        QVERIFY(!rows.last().value("completed_at").isNull());
    }

    void aTaskChangedWhileItsInsertIsOnItsWay_data()
    {
        QTest::addColumn<bool>("deleted");
        QTest::newRow("ticked") << false;
        QTest::newRow("deleted") << true;
    }
    void aTaskChangedWhileItsInsertIsOnItsWay()
    {
        QFETCH(bool, deleted);
        SignedInBackend b(deleted ? "todos-inflight-del" : "todos-inflight-tick");
        PendingOps::shared().bind(b.online, b.user.id);
        TodosStore store(b.online, b.user.id, std::nullopt, TodosStore::currentDayKey());

        QCoro::Task<std::optional<PlannerTodo>> adding = store.add("Film intro", TodoPriority::None);
        // add() has put the task in the list and is suspended on its insert, so the row seen here
        // still has its temporary id. The change below is therefore made before any real id is
        // known.
        const PlannerTodo shown = store.today().first();
        QVERIFY(PendingOps::isTempID(shown.id));
        const WriteOutcome outcome = deleted ? await(store.remove(shown)) : await(store.toggleDone(shown));
        QVERIFY(outcome.isDone());
        const std::optional<PlannerTodo> added = await(std::move(adding));
        // add() returns the stored task even when it was deleted meanwhile, because the insert
        // itself succeeded.
        QVERIFY(added);

        if (deleted) {
            // The server can be told of the delete only once the insert has given the real id.
            // That happens after add() returns, so the test polls; the refresh below checks that
            // the task does not come back.
            QTRY_VERIFY_WITH_TIMEOUT(b.rows("planner_todos").isEmpty(), 10'000);
            QVERIFY(store.today().isEmpty());
            await(store.refresh());
            QVERIFY(store.today().isEmpty());
            return;
        }
        QCOMPARE(store.today().size(), 1);
        // The stored row takes the place of the temporary one instead of joining it, and keeps the
        // tick made in between, which then reaches the server on its own.
        QCOMPARE(store.today().first().id, added->id);
        QVERIFY(store.today().first().completedAt);
        QTRY_VERIFY_WITH_TIMEOUT(!b.rows("planner_todos").first().value("completed_at").isNull(), 10'000);
    }

    void anEditAfterTheReplayReachesTheStoredTask()
    {
        SignedInBackend b("todos-replayed");
        PendingOps::shared().bind(b.online, b.user.id);
        const QString today = TodosStore::currentDayKey();
        TodosStore offline(b.offline(), b.user.id, std::nullopt, today);
        const PlannerTodo queued = *await(offline.add("Edit me", TodoPriority::None));
        // The second store picks the task up from the shared queue, temporary id and all. The
        // drain below gives the task a real id without this store reloading.
        TodosStore store(b.online, b.user.id, std::nullopt, today);
        QCOMPARE(titles(store.today()), QStringList{"Edit me"});

        await(PendingOps::shared().drain());
        // No reload yet: the screen still holds the row it was shown, under its temporary id.
        const WriteOutcome outcome = await(store.update(queued, QStringLiteral("Edited"), std::nullopt, std::nullopt,
                                                        FieldUpdate<QString>::unchanged(),
                                                        FieldUpdate<QString>::unchanged(),
                                                        FieldUpdate<TodoRecurrence>::unchanged()));
        QVERIFY(outcome.isDone());
        const QList<QJsonObject> rows = b.rows("planner_todos");
        // One row means the edit was led from the temporary id to the stored task and did not
        // create a second one. The store's own row takes on the real id as well.
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().value("title").toString(), QStringLiteral("Edited"));
        QVERIFY(!PendingOps::isTempID(store.today().first().id));
        QCOMPARE(titles(store.today()), QStringList{"Edited"});
    }

    void aQueuedTaskCarriedIntoOverdueIsStillEditedInTheQueue()
    {
        SignedInBackend b("todos-rolled");
        PendingOps::shared().bind(b.online, b.user.id);
        const QString today = TodosStore::currentDayKey();
        const QString yesterday = dayAfter(today, -1);
        PlannerTodo queued;
        queued.id = PendingOps::makeTempID();
        queued.title = "From yesterday";
        queued.plannedForDate = yesterday;
        // The task has to be queued before the store is constructed, since that is when the store
        // adds queued tasks to its day.
        PendingOps::shared().enqueue(PendingOp::todo(queued));
        TodosStore store(b.offline(), b.user.id, std::nullopt, yesterday);
        QCOMPARE(titles(store.today()), QStringList{"From yesterday"});
        store.rollDayIfNeeded();
        QCOMPARE(titles(store.overdue()), QStringList{"From yesterday"});

        QVERIFY(await(store.toggleDone(store.overdue().first())).isDone());
        // The tick must reach the queued create even though the task now stands in the overdue
        // list. The server has no row under a temporary id that could be updated.
        QVERIFY(PendingOps::shared().pendingTodos().first().completedAt);
    }

    // A task added online and deleted while its insert is on its way, whose answer is then lost:
    // the insert landed all the same, and its removal is kept and sent with the next drain.
    void aTaskDeletedWhileItsInsertsAnswerIsLostGoesFromTheServer()
    {
        SignedInBackend b("todos-lost-insert");
        FlakyLink link{quint16(QUrl(BackendFixture::info().url).port())};
        // The delay opens a gap of about a second between the row being stored and its answer
        // arriving. Both the delete and the cut of the link have to fall in that gap.
        link.setDelay([] { return 1000; }); // every answer takes its time
        const std::shared_ptr<OlvarSupabase> handle = b.through(link.url());
        // The queue is bound to the same relayed client as the store, so cutting the link stops
        // the queue too, and the removal has to wait in it.
        PendingOps::shared().bind(handle, b.user.id);
        TodosStore store(handle, b.user.id, std::nullopt, TodosStore::currentDayKey());
        // Counts rows through the direct client, which does not pass the link, so it works while
        // the link is down.
        const auto storedCount = [&b] { return b.rows("planner_todos").size(); };

        QCoro::Task<std::optional<PlannerTodo>> adding = store.add("Call the venue", TodoPriority::None);
        QTRY_COMPARE_WITH_TIMEOUT(storedCount(), 1, 10'000); // stored; its answer on the way back
        QVERIFY(await(store.remove(store.today().last())).isDone());
        link.setUp(false);
        // With the answer lost, add() reports no task although the row exists. The count of 1
        // below confirms that the removal has not been sent yet.
        QCOMPARE(await(std::move(adding)), std::nullopt);
        QVERIFY(store.today().isEmpty());
        QCOMPARE(storedCount(), 1);

        link.setUp(true);
        await(PendingOps::shared().drain());
        QCOMPARE(storedCount(), 0);
    }

    // A queued task the store does not list (planned for another day, edited from the calendar)
    // takes the edit in the queue: the create is never removed, and the server gets the edit.
    void aQueuedTaskOutsideTheListsIsEditedInTheQueue()
    {
        SignedInBackend b("todos-elsewhere");
        PendingOps::shared().bind(b.online, b.user.id);
        const QString today = TodosStore::currentDayKey();
        PlannerTodo queued;
        queued.id = PendingOps::makeTempID();
        queued.title = "Next week";
        queued.plannedForDate = dayAfter(today, 7);
        PendingOps::shared().enqueue(PendingOp::todo(queued));
        TodosStore store(b.offline(), b.user.id, std::nullopt, today);
        QVERIFY(store.today().isEmpty());

        QVERIFY(await(store.update(queued, QStringLiteral("Next week, early"), TodoPriority::High,
                                   QStringLiteral("Bring the mic"), FieldUpdate<QString>::unchanged(),
                                   FieldUpdate<QString>::unchanged(), FieldUpdate<TodoRecurrence>::unchanged()))
                    .isDone());
        // Still a single entry: the edit was merged into the waiting create, so the drain sends
        // one insert that already carries the new title and description.
        QCOMPARE(PendingOps::shared().pendingTodos().size(), 1);
        const PlannerTodo edited = PendingOps::shared().pendingTodos().first();
        QCOMPARE(edited.title, QStringLiteral("Next week, early"));
        QCOMPARE(edited.priority, TodoPriority::High);
        QCOMPARE(edited.description, QStringLiteral("Bring the mic"));

        await(PendingOps::shared().drain());
        const QList<QJsonObject> rows = b.rows("planner_todos");
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().value("title").toString(), QStringLiteral("Next week, early"));
        QCOMPARE(rows.first().value("description").toString(), QStringLiteral("Bring the mic"));
    }

    // A reload answering while edits are held up on the way shows them: a renamed task keeps its
    // new title, and a task moved to today from an earlier day shows in today's list, not overdue.
    void aReloadDuringTaskEditsShowsTheEdits()
    {
        SignedInBackend b("todos-reload-edits");
        FlakyLink link(quint16(QUrl(BackendFixture::info().url).port()));
        const QString today = TodosStore::currentDayKey();
        stored(b, "Film the intro", today);
        stored(b, "Send the invoice", dayAfter(today, -2));
        TodosStore store(b.through(link.url()), b.user.id, std::nullopt, today);
        await(store.refresh());
        QCOMPARE(titles(store.today()), QStringList{"Film the intro"});
        QCOMPARE(titles(store.overdue()), QStringList{"Send the invoice"});

        // Held until the reload below has answered, however busy the machine.
        link.holdNextRequest(FlakyLink::untilReleased);
        QCoro::Task<WriteOutcome> renaming = store.update(
            store.today().first(), QStringLiteral("Film the outro"), std::nullopt, std::nullopt,
            FieldUpdate<QString>::unchanged(), FieldUpdate<QString>::unchanged(), FieldUpdate<TodoRecurrence>::unchanged());
        // Waiting until the rename is held before setting the next hold makes sure the second hold
        // catches the move. Each call to holdNextRequest is used for one request.
        QTRY_COMPARE(link.heldRequests(), 1);
        link.holdNextRequest(FlakyLink::untilReleased);
        QCoro::Task<WriteOutcome> moving = store.moveToToday(store.overdue().first());
        QTRY_COMPARE(link.heldRequests(), 2);
        await(store.refresh());
        // Neither edit has finished when the reload returns, so the server still answered with the
        // old title and the old day. The lists below are right only if the store lays its
        // unfinished edits over that answer.
        QVERIFY(!renaming.isReady());
        QVERIFY(!moving.isReady());
        QCOMPARE(sortedTitles(store.today()), QStringList({"Film the outro", "Send the invoice"}));
        QVERIFY(store.overdue().isEmpty());

        link.releaseHeld();

        QVERIFY(await(std::move(renaming)));
        QVERIFY(await(std::move(moving)));
        // With both edits saved, a second reload shows the same lists from the server's own data.
        await(store.refresh());
        QCOMPARE(sortedTitles(store.today()), QStringList({"Film the outro", "Send the invoice"}));
        QVERIFY(store.overdue().isEmpty());
    }

    // A refused delete puts the task back where it stood among the others of its list.
    void aRefusedDeleteOfATaskPutsItBackInItsPlace()
    {
        SignedInBackend owner("todos-place-owner");
        SignedInBackend other("todos-place-other");
        const QString today = TodosStore::currentDayKey();
        const QList<PlannerTodo> theirs{stored(owner, "first", dayAfter(today, -3)),
                                        stored(owner, "second", dayAfter(today, -2)),
                                        stored(owner, "third", dayAfter(today, -1))};
        // The owner's tasks are planted in the other user's snapshot. The row rules would not give
        // them to that user, so this is how the store comes to list tasks it may not delete.
        TodosCache(other.user.id).save(today, {}, theirs);
        JSONDiskCache::waitForPendingWrites();
        TodosStore store(other.online, other.user.id, std::nullopt, today);
        QCOMPARE(titles(store.overdue()), QStringList({"first", "second", "third"}));

        // The middle task is used because its place can be checked: put back at the end, the list
        // would read first, third, second.
        QCOMPARE(await(store.remove(theirs.at(1))).refusal(), QStringLiteral("Couldn't delete the task."));
        QCOMPARE(titles(store.overdue()), QStringList({"first", "second", "third"}));
    }

    // A reload that read the lists before a delete landed, and answers after it, leaves the
    // deleted task out.
    void aReloadThatReadBeforeADeleteLeavesTheTaskOut()
    {
        SignedInBackend b("todos-reload-delete");
        FlakyLink link(quint16(QUrl(BackendFixture::info().url).port()));
        const QString today = TodosStore::currentDayKey();
        const QList<PlannerTodo> mine{stored(b, "Film the intro", today), stored(b, "Send the invoice", today)};
        // The store starts from this snapshot, so it has a task to delete while its first reload
        // is still waiting for answers.
        TodosCache(b.user.id).save(today, mine, {});
        JSONDiskCache::waitForPendingWrites();
        // The connections the reload opens answer late; the delete's, opened after, does not.
        int answerDelay = 2000;
        // The function reads the variable by reference, so setting it to 0 later lets the delete's
        // answer through while the reload's answers remain delayed.
        link.setDelay([&answerDelay] { return answerDelay; });
        TodosStore store(b.through(link.url()), b.user.id, std::nullopt, today);
        QCOMPARE(sortedTitles(store.today()), QStringList({"Film the intro", "Send the invoice"}));

        QCoro::Task<void> reloading = store.refresh();
        QTest::qWait(100); // both lists are read, their answers held
        answerDelay = 0;
        QVERIFY(await(store.remove(mine.first())).isDone());
        await(std::move(reloading));
        // The reload's late answer still contains the deleted task, since it was read before the
        // delete. The store has to remember the finished delete and drop that row.
        QCOMPARE(titles(store.today()), QStringList{"Send the invoice"});
        QCOMPARE(b.rows("planner_todos").size(), 1);
    }

    void writesTheRowRulesRefuseRollBack()
    {
        SignedInBackend owner("todos-owner");
        SignedInBackend other("todos-other");
        const QString today = TodosStore::currentDayKey();
        const PlannerTodo theirs = stored(owner, "theirs", dayAfter(today, -1));
        // A stale copy of a task the user may no longer change.
        TodosCache(other.user.id).save(today, {}, {theirs});
        JSONDiskCache::waitForPendingWrites();
        PendingOps::shared().bind(other.online, other.user.id);
        TodosStore store(other.online, other.user.id, std::nullopt, today);

        await(store.toggleDone(theirs));
        // The tick is shown first and undone when the server refuses it: the task has no
        // completion time again, and the message is the one for updates.
        QCOMPARE(store.lastError(), QStringLiteral("Couldn't update the task."));
        QCOMPARE(store.overdue().first().completedAt, std::nullopt);

        // A move changes two lists at once, so the refusal has to empty today's list again and
        // return the task to overdue.
        const WriteOutcome moved = await(store.moveToToday(theirs));
        QCOMPARE(moved.refusal(), QStringLiteral("Couldn't move the task."));
        QCOMPARE(store.lastError(), QStringLiteral("Couldn't move the task."));
        QCOMPARE(titles(store.overdue()), QStringList{"theirs"});
        QVERIFY(store.today().isEmpty());
        QVERIFY(owner.rows("planner_todos").first().value("completed_at").isNull());

        const WriteOutcome edited = await(store.update(theirs, QStringLiteral("mine now"), TodoPriority::High,
                                                       std::nullopt, FieldUpdate<QString>::unchanged(),
                                                       FieldUpdate<QString>::unchanged(),
                                                       FieldUpdate<TodoRecurrence>::unchanged()));
        QCOMPARE(edited.refusal(), QStringLiteral("Couldn't save your changes."));
        QCOMPARE(titles(store.overdue()), QStringList{"theirs"});
        // The refused edit changed title and priority together, and both return to the cached
        // values; the owner's client confirms that the server row was not touched.
        QCOMPARE(store.overdue().first().priority, theirs.priority);
        QCOMPARE(owner.rows("planner_todos").first().value("title").toString(), QStringLiteral("theirs"));

        // A delete the row rules hide reaches no row: a refusal, and the task comes back.
        const WriteOutcome removed = await(store.remove(theirs));
        QCOMPARE(removed.refusal(), QStringLiteral("Couldn't delete the task."));
        QCOMPARE(titles(store.overdue()), QStringList{"theirs"});
        QCOMPARE(owner.rows("planner_todos").size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestTodosStore)
#include "tst_todosstore.moc"
