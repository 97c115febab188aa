#include "SignedInBackend.h"

#include "OlvarData/Todos/TodosRepository.h"

#include "OlvarCore/Rules/DateKey.h"
#include "Platform/BackendClient/BackendError.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <QTest>

namespace {

// Titles come out in list order, so a comparison also checks the sorting unless the caller sorts
// them first.
QStringList titles(const QList<PlannerTodo> &todos)
{
    QStringList result;
    for (const PlannerTodo &todo : todos)
        result << todo.title;
    return result;
}

// Writes the organization row with plain SQL, bypassing the repository. The user's id is bound to
// $1, and RETURNING gives one row with one column, so the two first() calls pick out the new id.
QString newWorkspace(const SignedInBackend &owner)
{
    return BackendFixture::sql("INSERT INTO public.organizations (name, owner_id) VALUES ('Studio', $1) RETURNING id",
                               {owner.user.id.toUtf8()})
        .first()
        .first();
}

} // namespace

class TestTodosRepository : public QObject
{
    Q_OBJECT

    QJsonObject task(SignedInBackend &b, const QString &title, const QString &day, QJsonObject more = {})
    {
        // The title and day are inserted last, so they replace the same keys in the extra fields.
        // The stored row is returned, which is how tests get its id.
        more.insert("title", title);
        more.insert("planned_for_date", day);
        return b.insert("planner_todos", more);
    }

private slots:
    void dayAndOverdueLists()
    {
        SignedInBackend b("todo-day");
        const TodosRepository repo(b.online->client());
        task(b, "done early", "2031-05-06", {{"completed_at", "2031-05-06T08:00:00Z"}, {"priority", 3}});
        task(b, "low", "2031-05-06", {{"priority", 1}});
        task(b, "high", "2031-05-06", {{"priority", 3}, {"sort_order", 2}});
        task(b, "high first", "2031-05-06", {{"priority", 3}, {"sort_order", 1}});
        task(b, "done late", "2031-05-06", {{"completed_at", "2031-05-06T09:00:00Z"}});
        task(b, "yesterday open", "2031-05-05");
        task(b, "yesterday done", "2031-05-05", {{"completed_at", "2031-05-05T09:00:00Z"}});
        task(b, "last week", "2031-04-28", {{"priority", 0}});

        // Open tasks come first, by falling priority and then rising sort_order: "high first" (3,
        // 1), "high" (3, 2), "low" (1). Done tasks follow whatever their priority, so "done early"
        // with priority 3 still stands below "low".
        QCOMPARE(titles(await(repo.todayTodos("2031-05-06", std::nullopt))),
                 QStringList({"high first", "high", "low", "done early", "done late"}));
        // Strictly earlier days, open only, oldest day first.
        QCOMPARE(titles(await(repo.overdueTodos("2031-05-06", std::nullopt))),
                 QStringList({"last week", "yesterday open"}));
    }

    void calendarRangeListsPlannedAndDueTasksOnce()
    {
        SignedInBackend b("todo-range");
        const TodosRepository repo(b.online->client());
        const Calendar calendar = DateKey::gregorianLocal();
        // The bounds use the machine's local calendar, so the deadlines below are instants that
        // shift with its time zone while the planned days stay plain keys.
        const auto lastDay = *DateKey::localDayBounds(QStringLiteral("2031-05-12"), calendar);
        const QString nextDayStart = TodosRepository::timestamp(lastDay.second.addMSecs(1));
        const QString justAfter = TodosRepository::timestamp(lastDay.second.addSecs(2));
        const QString inside = TodosRepository::timestamp(lastDay.first.addSecs(3600));

        task(b, "planned inside", "2031-05-10");
        task(b, "planned and due inside", "2031-05-11", {{"due_date", inside}});
        task(b, "planned before, due last day", "2031-05-01", {{"due_date", inside}});
        task(b, "due at the next day's start", "2031-05-01", {{"due_date", nextDayStart}});
        task(b, "due after", "2031-05-01", {{"due_date", justAfter}});
        task(b, "planned after", "2031-05-13");

        QStringList got = titles(await(repo.rangeTodos("2031-05-08", "2031-05-12", std::nullopt)));
        got.sort();
        // A task is listed if its planned day or its deadline falls in the range, and the one that
        // meets both conditions appears once. The deadline's upper edge takes in one millisecond
        // past the last day's end but not two seconds past it.
        QCOMPARE(got,
                 QStringList({"due at the next day's start", "planned and due inside", "planned before, due last day",
                              "planned inside"}));

        // A key the day rules cannot read (the database can) skips the deadline request.
        got = titles(await(repo.rangeTodos("2031-05-08", "20310512", std::nullopt)));
        got.sort();
        // The two tasks planned on 2031-05-01 were found by their deadline alone, so they drop out
        // when only planned days are asked for.
        QCOMPARE(got, QStringList({"planned and due inside", "planned inside"}));
    }

    void workspaceScope()
    {
        SignedInBackend b("todo-scope");
        const QString org = newWorkspace(b);
        const TodosRepository repo(b.online->client());
        // The deadline is three days from the real current time, since upcomingDated is given that
        // time as its start; the planned day in 2031 plays no part there.
        const QString due = TodosRepository::timestamp(QDateTime::currentDateTimeUtc().addDays(3));
        task(b, "personal", "2031-05-06", {{"due_date", due}});
        task(b, "team", "2031-05-06", {{"organization_id", org}, {"due_date", due}});

        // With a workspace given, the day and range lists still include the user's personal task,
        // hence 2. The range below starts and ends on the same day, so both ends are inclusive.
        QCOMPARE(titles(await(repo.todayTodos("2031-05-06", org))).size(), 2);
        QCOMPARE(titles(await(repo.rangeTodos("2031-05-06", "2031-05-06", org))).size(), 2);
        // Upcoming deadlines in a workspace are the workspace's alone.
        QCOMPARE(titles(await(repo.upcomingDated(QDateTime::currentDateTimeUtc(), 10, org))), QStringList{"team"});
        QCOMPARE(titles(await(repo.upcomingDated(QDateTime::currentDateTimeUtc(), 1, std::nullopt))).size(), 1);
    }

    // The query takes no time argument and measures against the moment it runs. A reminder one
    // second old is already out, a completed task is out though its reminder lies ahead, and the
    // rest come soonest first although "later" was stored earlier.
    void remindersAhead()
    {
        SignedInBackend b("todo-remind");
        const TodosRepository repo(b.online->client());
        const QDateTime now = QDateTime::currentDateTimeUtc();
        task(b, "a second ago", "2031-05-06", {{"reminder_at", TodosRepository::timestamp(now.addSecs(-1))}});
        task(b, "later", "2031-05-06", {{"reminder_at", TodosRepository::timestamp(now.addSecs(7200))}});
        task(b, "soon", "2031-05-06", {{"reminder_at", TodosRepository::timestamp(now.addSecs(600))}});
        task(b, "done", "2031-05-06",
             {{"reminder_at", TodosRepository::timestamp(now.addSecs(600))}, {"completed_at", "2031-05-06T08:00:00Z"}});
        QCOMPARE(titles(await(repo.pendingReminders())), QStringList({"soon", "later"}));
    }

    void insertPositionsAndEntities()
    {
        SignedInBackend b("todo-insert");
        const TodosRepository repo(b.online->client());
        // A day without tasks starts at 0; after a task at position 7 the next one is 8, so new
        // tasks go to the end.
        QCOMPARE(await(repo.nextSortOrder("2031-05-06")), 0);
        task(b, "seven", "2031-05-06", {{"sort_order", 7}});
        QCOMPARE(await(repo.nextSortOrder("2031-05-06")), 8);

        TodoInsert row;
        row.userId = b.user.id;
        row.title = "Tom &amp; Jerry";
        row.plannedForDate = "2031-05-07";
        row.priority = 2;
        const PlannerTodo stored = await(repo.insert(row));
        QCOMPARE(stored.title, QStringLiteral("Tom &amp; Jerry")); // as stored
        QCOMPARE(stored.description, QString());
        QCOMPARE(stored.dueDate, std::nullopt);
        QCOMPARE(await(repo.todo(stored.id))->title, QStringLiteral("Tom & Jerry"));
        // An id that matches no row gives an empty optional, not an exception.
        QCOMPARE(await(repo.todo(QStringLiteral("00000000-0000-0000-0000-000000000000"))), std::nullopt);

        await(repo.setCompleted(stored.id, QStringLiteral("2031-05-07T10:00:00.000Z")));
        QVERIFY(await(repo.todo(stored.id))->completedAt);
        // Passing nullopt clears the completion time, which is how a task is reopened.
        await(repo.setCompleted(stored.id, std::nullopt));
        QCOMPARE(await(repo.todo(stored.id))->completedAt, std::nullopt);
    }

    void aChangeTheRowRulesHideIsRefused()
    {
        SignedInBackend owner("todo-owner");
        SignedInBackend other("todo-other");
        const QString id = task(owner, "mine", "2031-05-06").value("id").toString();
        const TodosRepository repo(other.online->client());
        // Row-level security turns an update of a hidden row into one that changes zero rows
        // without a database error. The repository has to throw in that case, or the caller would
        // take the change as saved.
        QVERIFY_THROWS_EXCEPTION(BackendError, await(repo.update(id, {{"title", "taken"}})));
        QVERIFY_THROWS_EXCEPTION(BackendError, await(repo.setCompleted(id, "2031-05-06T10:00:00.000Z")));
        QCOMPARE(owner.rows("planner_todos").first().value("title").toString(), QStringLiteral("mine"));
    }

    // Each rule breaks one condition and is paired with the constraint that must be named. Zero,
    // 53 weeks and 1.5 fail as intervals, 0 and 1001 as counts, and one good weekday does not
    // rescue a list that also holds 8.
    void repeatRulesAreCheckedByName_data()
    {
        QTest::addColumn<QByteArray>("rule");
        QTest::addColumn<QString>("constraint");
        QTest::newRow("interval zero") << QByteArray(R"({"freq":"daily","interval":0})") << "recurrence_interval";
        QTest::newRow("interval too wide") << QByteArray(R"({"freq":"weekly","interval":53})") << "recurrence_interval";
        QTest::newRow("interval fraction") << QByteArray(R"({"freq":"daily","interval":1.5})") << "recurrence_interval";
        QTest::newRow("no weekday") << QByteArray(R"({"freq":"weekly","interval":1,"weekdays":[]})")
                                    << "recurrence_weekdays";
        QTest::newRow("weekday 8") << QByteArray(R"({"freq":"weekly","interval":1,"weekdays":[1,8]})")
                                   << "recurrence_weekdays";
        QTest::newRow("count zero") << QByteArray(R"({"freq":"daily","interval":1,"count":0})") << "recurrence_count";
        QTest::newRow("count 1001") << QByteArray(R"({"freq":"daily","interval":1,"count":1001})")
                                    << "recurrence_count";
        // The text has the form of a date, but February has no 30th day, so a check of the pattern
        // alone would let it through.
        QTest::newRow("until not a day") << QByteArray(R"({"freq":"daily","interval":1,"until":"2031-02-30"})")
                                         << "recurrence_until";
        QTest::newRow("no frequency") << QByteArray(R"({"interval":1})") << "recurrence_rule";
    }

    void repeatRulesAreCheckedByName()
    {
        QFETCH(QByteArray, rule);
        QFETCH(QString, constraint);
        SignedInBackend b("todo-rule");
        const QString id = task(b, "repeat", "2031-05-06").value("id").toString();
        const TodosRepository repo(b.online->client());
        try {
            await(repo.update(id, {{"recurrence", QJsonDocument::fromJson(rule).object()}}));
            QFAIL("the rule was stored");
        } catch (const BackendError &e) {
            // 23514 is PostgreSQL's code for a check violation. It is the same for every
            // constraint, so only the constraint's name in the message tells which part of the
            // rule was wrong.
            QCOMPARE(e.code(), QStringLiteral("23514"));
            QVERIFY2(QString::fromUtf8(e.what()).contains(constraint), e.what());
        }
        // The same row then takes a valid rule with an end by count and an end by date together.
        // An exception here would fail the test, so the refusals above are down to the values and
        // not to the column or the row.
        await(repo.update(id,
                          {{"recurrence",
                            QJsonObject{{"freq", "weekly"},
                                        {"interval", 2},
                                        {"weekdays", QJsonArray{1, 5}},
                                        {"count", 3},
                                        {"until", "2031-12-31"},
                                        {"tz", "UTC"}}}}));
    }
};

QTEST_GUILESS_MAIN(TestTodosRepository)
#include "tst_todosrepository.moc"
