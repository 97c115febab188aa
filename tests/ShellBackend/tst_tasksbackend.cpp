// The Tasks screen in the main window against the local backend, for a seeded user with tasks of
// today, overdue ones and one later in the week: New Task lands in quick add, a quick add on
// another day is planned for it on the server, the editor's deadline moves the task to its day in
// the strip and the calendar, its edits reach the server once it is left, the row actions and
// "Move all to today" change the rows on the server (one at a time, in the list's order), a
// reminder set in the editor ends in the notification store, and the quit flush writes or refuses.

#include "OlvarApp/Services/DeepLinkRouter.h"
#include "OlvarApp/Shell/MainWindowView.h"
#include "OlvarApp/Services/NotificationService.h"
#include "OlvarApp/Services/PendingSaveRegistry.h"
#include "OlvarApp/Shell/SoftwareUpdate.h"
#include "OlvarApp/Shell/WidgetSnapshotFollower.h"
#include "OlvarApp/Tasks/TaskCalendarPane.h"
#include "OlvarApp/Tasks/TaskEditor.h"
#include "OlvarApp/Tasks/TasksView.h"

#include "OlvarCore/AppGroup/WidgetSnapshot.h"
#include "OlvarCore/Rules/DateKey.h"
#include "OlvarData/AuthStorage/InMemoryAuthStorage.h"
#include "OlvarData/Backend/OlvarSupabase.h"
#include "OlvarData/PendingOps/OfflineIdentity.h"
#include "OlvarUI/Components/QuickAddField.h"
#include "Platform/DesktopNotifications/DesktopNotifier.h"
#include "Platform/DesktopNotifications/LocalNotificationCenter.h"

#include "tests/OlvarDataBackend/AuthSessionHarness.h"

#include <QLineEdit>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

using namespace BackendFixture;

namespace {

constexpr int patience = 30000;

QString one(const char *statement, const QList<QByteArray> &params)
{
    return sql(statement, params).value(0).value(0);
}

QString day(int offset)
{
    return DateKey::shift(TodosStore::currentDayKey(), offset, DateKey::gregorianLocal());
}

void seed(const QString &user)
{
    const QByteArray me = user.toUtf8();
    sql("INSERT INTO public.planner_todos (user_id, title, planned_for_date, sort_order) VALUES "
        "($1::uuid, 'Film the intro', $2::date, 0), ($1::uuid, 'Email the sponsor', $2::date, 1), "
        "($1::uuid, 'Send the invoice', $3::date, 0), ($1::uuid, 'Back up footage', $4::date, 0), "
        "($1::uuid, 'Return the lens', $5::date, 0), ($1::uuid, 'Draft the script', $6::date, 0)",
        {me, day(0).toUtf8(), day(-3).toUtf8(), day(-2).toUtf8(), day(-1).toUtf8(), day(2).toUtf8()});
}

std::optional<PlannerTodo> find(const QList<PlannerTodo> &todos, const QString &title)
{
    for (const PlannerTodo &todo : todos) {
        if (todo.title == title)
            return todo;
    }
    return std::nullopt;
}

} // namespace

class TestTasksBackend : public QObject
{
    Q_OBJECT

    // The seeded user signed in, the store loaded with today's tasks; nothing when it does not load.
    TodosStore *seededStore(AuthSessionHarness::Session &s, const User &user)
    {
        seed(user.id);
        await(s->signIn(user.email, AuthSessionHarness::password, std::nullopt));
        if (!QTest::qWaitFor([&] { return s->todosStore() != nullptr; }, patience))
            return nullptr;
        TodosStore *store = s->todosStore();
        await(store->refresh());
        const bool loaded = QTest::qWaitFor([&] { return find(store->today(), QStringLiteral("Film the intro")).has_value(); },
                                            patience);
        return loaded ? store : nullptr;
    }

private slots:
    void initTestCase()
    {
        AuthSessionHarness::isolateProcess();
        QStandardPaths::setTestModeEnabled(true);
        QSettings().clear();
    }

    void cleanup() { PendingSaveRegistry::reset(); }

    // A task added in the application reaches the widgets' picture of the day within moments, not
    // with the next full refresh minutes later.
    void theWidgetsFollowATaskAddedInTheApplication()
    {
        const User user = signedInUser(QStringLiteral("widgets-follow"));
        AuthSessionHarness::Session s;
        TodosStore *store = seededStore(s, user);
        QVERIFY(store);
        WidgetSnapshotFollower follower(s.session.get());
        QVERIFY(await(store->add(QStringLiteral("Record the voice-over"), TodoPriority::None)));
        const auto pictured = [](const QString &title) {
            const std::optional<WidgetSnapshot> snapshot = WidgetSnapshotStore::load();
            if (!snapshot)
                return false;
            for (const WidgetSnapshot::Todo &todo : snapshot->todayTodos)
                if (todo.title == title)
                    return true;
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(pictured(QStringLiteral("Record the voice-over")), 4 * WidgetSnapshotFollower::settleMs);
    }

    void aWeekOfTasks()
    {
        const User user = signedInUser(QStringLiteral("tasks-week"));
        seed(user.id);
        const QByteArray me = user.id.toUtf8();
        AuthSessionHarness::Session s;
        await(s->signIn(user.email, AuthSessionHarness::password, std::nullopt));
        QTRY_VERIFY_WITH_TIMEOUT(s->todosStore(), patience);
        TodosStore *store = s->todosStore();

        DeepLinkRouter router;
        UpdaterViewModel updater(QUrl(QStringLiteral("http://127.0.0.1:9/feed.json")), QStringLiteral("0.1.0"));
        MainWindowView window(s.session.get(), &router, &updater);
        window.resize(1280, 900);
        window.show();
        // File ▸ New Task: the Tasks screen, today, the keys in quick add.
        router.setPending(DeepLinkRouter::Destination::of(DeepLinkRouter::Destination::Kind::TasksNew));
        QTRY_VERIFY(window.findChild<TasksView *>());
        TasksView *view = window.findChild<TasksView *>();
        QTRY_VERIFY_WITH_TIMEOUT(!router.pending(), patience);
        QTRY_VERIFY(view->quickAdd()->isFieldFocused());
        QTRY_COMPARE_WITH_TIMEOUT(store->overdue().size(), 3, patience);

        // Quick add on another day: planned for it on the server, then the editor opens on it.
        view->setSelectedKey(day(2));
        QLineEdit *field = view->quickAdd()->lineEdit();
        field->setText(QStringLiteral("Charge the mic"));
        QTest::keyClick(field, Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(one("SELECT planned_for_date::text FROM public.planner_todos WHERE user_id = $1::uuid "
                                      "AND title = 'Charge the mic'",
                                      {me}),
                                  day(2), patience);
        QTRY_VERIFY_WITH_TIMEOUT(view->editor(), patience);
        QCOMPARE(view->editing()->title, QStringLiteral("Charge the mic"));
        const QString added = view->editing()->id;

        // Edits stay in the editor until it is left, then land together.
        TaskEditor *editor = view->editor();
        editor->setTitle(QStringLiteral("Charge the mic and lights"));
        const std::optional<QDateTime> deadline = DateKey::date(day(3), DateKey::gregorianLocal())->addSecs(10 * 3600);
        editor->setDeadline(*deadline);
        editor->setDeadlineOn(true);
        QVERIFY(PendingSaveRegistry::contains(QStringLiteral("todo-") + added));
        QTest::qWait(300);
        QCOMPARE(one("SELECT title FROM public.planner_todos WHERE id = $1::uuid", {added.toUtf8()}),
                 QStringLiteral("Charge the mic"));
        view->toggleCalendar();
        editor->finish();
        QTRY_VERIFY(!view->editor());
        QTRY_COMPARE_WITH_TIMEOUT(one("SELECT title FROM public.planner_todos WHERE id = $1::uuid", {added.toUtf8()}),
                                  QStringLiteral("Charge the mic and lights"), patience);
        QCOMPARE(one("SELECT due_date = $2::timestamptz FROM public.planner_todos WHERE id = $1::uuid",
                     {added.toUtf8(), deadline->toString(Qt::ISODateWithMs).toUtf8()}),
                 QStringLiteral("t"));
        QTRY_VERIFY_WITH_TIMEOUT(PendingSaveRegistry::isEmpty(), patience);
        // It stands on its deadline's day now, in the strip's counts and in the calendar.
        QTRY_COMPARE_WITH_TIMEOUT(view->calendarPane()->count(day(3)), 1, patience);
        QCOMPARE(view->calendarPane()->count(day(2)), 1); // the draft left alone
        QCOMPARE(TaskDayRules::dayCounts(store->calendarTodos(), DateKey::gregorianLocal()).value(day(3)), 1);
        view->setSelectedKey(day(3));
        QCOMPARE(view->sections().open.size(), 1);

        // Row actions: tick, move, delete.
        view->setSelectedKey(day(0));
        const PlannerTodo film = *find(store->today(), QStringLiteral("Film the intro"));
        view->toggleTask(film);
        QTRY_COMPARE_WITH_TIMEOUT(
            one("SELECT completed_at IS NOT NULL FROM public.planner_todos WHERE id = $1::uuid", {film.id.toUtf8()}),
            QStringLiteral("t"), patience);
        const PlannerTodo email = *find(store->today(), QStringLiteral("Email the sponsor"));
        view->deleteTask(email);
        QTRY_COMPARE_WITH_TIMEOUT(one("SELECT count(*) FROM public.planner_todos WHERE id = $1::uuid", {email.id.toUtf8()}),
                                  QStringLiteral("0"), patience);
        const PlannerTodo invoice = *find(store->overdue(), QStringLiteral("Send the invoice"));
        QSignalSpy loads(view, &TasksView::rangeLoadStarted);
        view->moveTaskToToday(invoice);
        QTRY_COMPARE_WITH_TIMEOUT(
            one("SELECT planned_for_date::text FROM public.planner_todos WHERE id = $1::uuid", {invoice.id.toUtf8()}),
            day(0), patience);

        // Move all to today: the rest of the overdue list, one after another, then one reload.
        QTRY_COMPARE_WITH_TIMEOUT(store->overdue().size(), 2, patience);
        // A reload once the run is over (earlier jobs may still add theirs meanwhile).
        QTRY_VERIFY_WITH_TIMEOUT(loads.count() >= 1, patience);
        loads.clear();
        view->moveAllOverdue();
        QVERIFY(view->isMovingAllOverdue());
        QTRY_VERIFY_WITH_TIMEOUT(!view->isMovingAllOverdue(), patience);
        QCOMPARE(one("SELECT count(*) FROM public.planner_todos WHERE user_id = $1::uuid AND planned_for_date < $2::date",
                     {me, day(0).toUtf8()}),
                 QStringLiteral("0"));
        QTRY_COMPARE_WITH_TIMEOUT(store->overdue().size(), 0, patience);
        QTRY_VERIFY(loads.count() >= 1);
    }

    void moveAllGoesOneTaskAtATimeInListOrder()
    {
        const User user = signedInUser(QStringLiteral("tasks-move-all"));
        const QByteArray me = user.id.toUtf8();
        // Five overdue tasks over three days, two on one day told apart by their order.
        sql("INSERT INTO public.planner_todos (user_id, title, planned_for_date, sort_order) VALUES "
            "($1::uuid, 'Color grade', $2::date, 0), ($1::uuid, 'Write hooks', $3::date, 1), "
            "($1::uuid, 'Cut the teaser', $3::date, 0), ($1::uuid, 'Pitch the brand', $4::date, 0), "
            "($1::uuid, 'Caption the reel', $2::date, 1)",
            {me, day(-4).toUtf8(), day(-2).toUtf8(), day(-1).toUtf8()});
        AuthSessionHarness::Session s;
        await(s->signIn(user.email, AuthSessionHarness::password, std::nullopt));
        QTRY_VERIFY_WITH_TIMEOUT(s->todosStore(), patience);
        TodosStore *store = s->todosStore();
        await(store->refresh());
        QTRY_COMPARE_WITH_TIMEOUT(store->overdue().size(), 5, patience);
        QStringList snapshot;
        for (const PlannerTodo &todo : store->overdue())
            snapshot.append(todo.id);

        DeepLinkRouter router;
        TasksView view(store, s.session.get(), &router);
        view.resize(1100, 800);
        view.show();
        QTRY_VERIFY_WITH_TIMEOUT(view.sections().showsOverdue, patience);
        view.moveAllOverdue();
        QTRY_VERIFY_WITH_TIMEOUT(!view.isMovingAllOverdue(), patience);

        // Each write is its own request: the server stamps them in the order they came, which is
        // the order of the list as it stood when the run began.
        const QList<QStringList> rows = sql("SELECT id::text, planned_for_date::text FROM public.planner_todos "
                                            "WHERE user_id = $1::uuid ORDER BY updated_at, id",
                                            {me});
        QStringList order;
        for (const QStringList &row : rows) {
            order.append(row.value(0));
            QCOMPARE(row.value(1), day(0));
        }
        QCOMPARE(order, snapshot);
        QCOMPARE(one("SELECT count(DISTINCT updated_at) FROM public.planner_todos WHERE user_id = $1::uuid", {me}),
                 QStringLiteral("5"));
        QTRY_COMPARE_WITH_TIMEOUT(store->overdue().size(), 0, patience);
    }

    void aReminderSetInTheEditorIsRegistered()
    {
        const User user = signedInUser(QStringLiteral("tasks-reminder"));
        AuthSessionHarness::Session s;
        TodosStore *store = seededStore(s, user);
        QVERIFY(store);
        const PlannerTodo film = *find(store->today(), QStringLiteral("Film the intro"));

        // The application's notification store: scheduled requests kept in a file of ours. No
        // desktop bus is needed to schedule, only to show.
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString storePath = folder.filePath(QStringLiteral("notifications.json"));
        DesktopNotifier notifier(QDBusConnection(QStringLiteral("no-desktop-bus")));
        LocalNotificationCenter center(storePath, &notifier);
        NotificationService notifications(&center);
        NotificationService::setShared(&notifications);
        const auto unset = qScopeGuard([] { NotificationService::setShared(nullptr); });

        DeepLinkRouter router;
        TasksView view(store, s.session.get(), &router);
        view.resize(1100, 800);
        view.show();
        view.openTask(film);
        QTRY_VERIFY_WITH_TIMEOUT(view.editor(), patience);
        const QDateTime remindAt = QDateTime::currentDateTimeUtc().addDays(2);
        view.editor()->setReminder(remindAt);
        view.editor()->setReminderOn(true);
        view.editor()->finish();
        QTRY_VERIFY_WITH_TIMEOUT(!view.editor(), patience);
        QTRY_COMPARE_WITH_TIMEOUT(one("SELECT reminder_at IS NOT NULL FROM public.planner_todos WHERE id = $1::uuid",
                                      {film.id.toUtf8()}),
                                  QStringLiteral("t"), patience);

        // The edit's reload registers it: one request for the task, at its moment, kept on disk.
        const QString identifier = QStringLiteral("todo-") + film.id;
        const auto registered = [&](NotificationCenter &from) -> std::optional<NotificationRequest> {
            for (const NotificationRequest &request : await(from.pendingRequests())) {
                if (request.identifier == identifier)
                    return request;
            }
            return std::nullopt;
        };
        QTRY_VERIFY_WITH_TIMEOUT(registered(center).has_value(), patience);
        QCOMPARE(registered(center)->body, QStringLiteral("Film the intro"));
        QCOMPARE(registered(center)->fireAt.toSecsSinceEpoch(), remindAt.toSecsSinceEpoch());
        DesktopNotifier otherNotifier(QDBusConnection(QStringLiteral("no-desktop-bus")));
        LocalNotificationCenter reopened(storePath, &otherNotifier);
        QVERIFY(registered(reopened).has_value());
    }

    void quitFlushesWhatTheEditorHolds()
    {
        const User user = signedInUser(QStringLiteral("tasks-quit"));
        AuthSessionHarness::Session s;
        TodosStore *store = seededStore(s, user);
        QVERIFY(store);
        const PlannerTodo film = *find(store->today(), QStringLiteral("Film the intro"));

        // An editor still open at quit: the flush writes its edit and reports it.
        auto editor = std::make_unique<TaskEditor>(store, film, [] {}, [] {});
        editor->setNotes(QStringLiteral("Two takes"));
        QVERIFY(await(PendingSaveRegistry::flushAll()));
        QCOMPARE(one("SELECT description FROM public.planner_todos WHERE id = $1::uuid", {film.id.toUtf8()}),
                 QStringLiteral("Two takes"));

        // A save that returns late does not take away the newer edits registered meanwhile.
        editor->setNotes(QStringLiteral("Three takes"));
        auto newer = std::make_unique<TaskEditor>(store, film, [] {}, [] {});
        editor.reset(); // leaving saves
        newer->setTitle(QStringLiteral("Film the intro twice"));
        QTRY_COMPARE_WITH_TIMEOUT(one("SELECT description FROM public.planner_todos WHERE id = $1::uuid",
                                      {film.id.toUtf8()}),
                                  QStringLiteral("Three takes"), patience);
        QTest::qWait(200);
        QVERIFY(PendingSaveRegistry::contains(QStringLiteral("todo-") + film.id));
        newer->finish();
        QTRY_COMPARE_WITH_TIMEOUT(one("SELECT title FROM public.planner_todos WHERE id = $1::uuid", {film.id.toUtf8()}),
                                  QStringLiteral("Film the intro twice"), patience);

        // With the backend out of reach the edit is kept on disk for the next drain, so the flush
        // has nothing left to lose.
        const SupabaseConfig config{QUrl(QStringLiteral("http://127.0.0.1:9")), QStringLiteral("key"),
                                    QUrl(QStringLiteral("http://127.0.0.1:9"))};
        TodosStore offline(std::make_shared<OlvarSupabase>(config, std::make_shared<InMemoryAuthStorage>()), user.id,
                           std::nullopt, TodosStore::currentDayKey());
        TaskEditor stranded(&offline, film, [] {}, [] {});
        stranded.setPriority(TodoPriority::High);
        QVERIFY(await(PendingSaveRegistry::flushAll()));
        QVERIFY(OfflineIdentity::shared().isWaiting(film.id));
        PendingSaveRegistry::reset();
        OfflineIdentity::shared().reset();
    }
};

QTEST_MAIN(TestTasksBackend)
#include "tst_tasksbackend.moc"
