// The Tasks screen's pure rules: Sunday weeks, the day's lists and search, the range kept loaded,
// the header and empty-state texts, and the editor's changes, default times, presets and texts.

#include "OlvarApp/Tasks/TaskDayRules.h"
#include "OlvarApp/Tasks/TaskEditRules.h"

#include "OlvarCore/Rules/DateKey.h"

#include <QTest>
#include <QTimeZone>

namespace {

// Passed explicitly to the text rules, so the expected wording and the AM/PM clock do not depend
// on the machine's locale.
const QString en = QStringLiteral("en_US");

// The title doubles as the id, so one string serves both the searches and the order checks.
// createdAt is the same for all tasks and cannot settle their order; only sortOrder, the day and
// completedAt vary here.
PlannerTodo task(const QString &id, const QString &day, qint64 sortOrder = 0, bool done = false)
{
    PlannerTodo t;
    t.id = id;
    t.title = id;
    t.plannedForDate = day;
    t.sortOrder = sortOrder;
    if (done)
        t.completedAt = QStringLiteral("2026-03-01T10:00:00Z");
    t.createdAt = QStringLiteral("2026-03-01T09:00:00Z");
    return t;
}

// Keeps the order of the list, so comparing against it checks sorting as well as membership.
QStringList ids(const QList<PlannerTodo> &todos)
{
    QStringList out;
    for (const PlannerTodo &t : todos)
        out.append(t.id);
    return out;
}

// Dereferences the parsed result without a check, so the text must be a readable timestamp. Tests
// of unreadable times hand the raw string to the rule instead.
QDateTime utc(const QString &text)
{
    return *DateKey::timestamp(text);
}

// A field update has three states: left alone, cleared, or set. value() is read last, once the
// other two are ruled out.
QString describe(const FieldUpdate<QString> &update)
{
    return update.isUnchanged() ? QStringLiteral("-") : update.isClear() ? QStringLiteral("clear") : update.value();
}

} // namespace

using namespace TaskDayRules;
using namespace TaskEditRules;

// Qt Test runs each private slot as a test. A slot with a _data twin runs once for each row of
// that table, fetching the columns by name, so names and types must agree on both sides. The tests
// share no state: each builds its own tasks and passes the calendar, the current time and the
// locale the rule needs.
class TestTasksRules : public QObject
{
    Q_OBJECT

private slots:
    void weeksStartOnSunday_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("sunday");
        QTest::newRow("sunday") << "2026-03-01" << "2026-03-01";
        QTest::newRow("wednesday") << "2026-03-04" << "2026-03-01";
        QTest::newRow("saturday") << "2026-03-07" << "2026-03-01";
        // April 2 is a Thursday, so its week began four days earlier, in March.
        QTest::newRow("across a month") << "2026-04-02" << "2026-03-29";
        QTest::newRow("across a year") << "2027-01-02" << "2026-12-27";
        // A key that is no date comes back unchanged.
        QTest::newRow("unreadable") << "someday" << "someday";
    }
    void weeksStartOnSunday()
    {
        QFETCH(QString, key);
        QFETCH(QString, sunday);
        // A calendar whose weeks start on Monday still gives the Sunday.
        const Calendar monday = Calendar::inZone("Europe/Berlin", 2);
        QCOMPARE(weekStartKey(key, monday), sunday);
        // The unreadable row has equal columns and is skipped, as it has no week to list. The
        // Sunday row has equal columns too, so its key is named to keep it in: its last day must
        // be 2026-03-07.
        if (sunday != key || key == "2026-03-01")
            QCOMPARE(weekDays(sunday, monday).last(), DateKey::shift(sunday, 6, monday));
    }

    void theRangeIsTheUnionOfWeekDayAndGrid_data()
    {
        QTest::addColumn<QString>("anchor");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<bool>("calendar");
        QTest::addColumn<QString>("gridFrom");
        QTest::addColumn<QString>("gridTo");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::newRow("week holds the day") << "2026-03-01" << "2026-03-04" << false << "" << "" << "2026-03-01"
                                            << "2026-03-07";
        // The shown week runs from the 8th to the 14th and the selected day is the 2nd. The result
        // is one unbroken range, so the days between, 3rd to 7th, are loaded as well.
        QTest::newRow("day before the week") << "2026-03-08" << "2026-03-02" << false << "" << "" << "2026-03-02"
                                             << "2026-03-14";
        QTest::newRow("day after the week") << "2026-03-01" << "2026-03-20" << false << "" << "" << "2026-03-01"
                                            << "2026-03-20";
        QTest::newRow("grid widens") << "2026-03-01" << "2026-03-04" << true << "2026-02-22" << "2026-04-04"
                                     << "2026-02-22" << "2026-04-04";
        // The grid counts only when both ends are known. With the end absent, the start of
        // February 22 is ignored too and the plain week remains.
        QTest::newRow("one grid end is none") << "2026-03-01" << "2026-03-04" << true << "2026-02-22" << ""
                                              << "2026-03-01" << "2026-03-07";
        // Both grid ends are still set here, but the calendar flag is off, so they must not widen
        // the range.
        QTest::newRow("grid hidden is forgotten") << "2026-03-01" << "2026-03-04" << false << "2026-02-22"
                                                  << "2026-04-04" << "2026-03-01" << "2026-03-07";
    }
    void theRangeIsTheUnionOfWeekDayAndGrid()
    {
        QFETCH(QString, anchor);
        QFETCH(QString, selected);
        QFETCH(bool, calendar);
        QFETCH(QString, gridFrom);
        QFETCH(QString, gridTo);
        QFETCH(QString, from);
        QFETCH(QString, to);
        RangeInputs inputs{anchor, selected, calendar, std::nullopt, std::nullopt};
        // The table holds plain strings, so an empty cell stands for an absent grid end.
        if (!gridFrom.isEmpty())
            inputs.calendarFrom = gridFrom;
        if (!gridTo.isEmpty())
            inputs.calendarTo = gridTo;
        QCOMPARE(visibleRange(inputs, Calendar::utc()), std::make_pair(from, to));
    }

    void searchTrimsSpacesAndTabsOnly()
    {
        QList<PlannerTodo> todos{task("Film the intro", "2026-03-01"), task("Edit", "2026-03-01"),
                                 task("Post", "2026-03-01")};
        todos[1].description = QStringLiteral("cut the FILM down");
        // The query is cut to "FILM" and matched without regard to case, in the title of the first
        // task and in the description of the second. Matches keep the order of the input list.
        QCOMPARE(ids(searchFiltered(todos, QStringLiteral(" \tFILM  "))), QStringList({"Film the intro", "Edit"}));
        // A no-break space counts as padding as well, so this query is blank.
        QVERIFY(!isSearching(QStringLiteral(" \t\u00A0 ")));
        // A blank query is no filter: the whole list comes back, in its order.
        QCOMPARE(searchFiltered(todos, QStringLiteral("   ")), todos);
        // A line break is typed text, not padding.
        QVERIFY(isSearching(QStringLiteral("\n")));
        QVERIFY(searchFiltered(todos, QStringLiteral("\n")).isEmpty());
    }

    void sectionsOfTodayAndOfAnotherDay()
    {
        const Calendar calendar = Calendar::utc();
        // The sort orders run against the priorities, 5 for high and 1 for low, so the lists of
        // today and of another day come out in different orders and show which rule was used.
        PlannerTodo high = task("high", "2026-03-05", 5);
        high.priority = TodoPriority::High;
        PlannerTodo low = task("low", "2026-03-05", 1);
        low.priority = TodoPriority::Low;
        const PlannerTodo done = task("done", "2026-03-05", 0, true);
        // Planned long ago, due on the 5th: it stands on the 5th.
        PlannerTodo due = task("due", "2026-02-01", 3);
        due.dueDate = QStringLiteral("2026-03-05T12:00:00Z");
        StoreLists lists;
        lists.openToday = {high, low}; // the store's order of today: priority first
        lists.completedToday = {done};
        lists.overdue = {task("late", "2026-03-01")};
        const QList<PlannerTodo> calendarTodos{done, high, low, due, task("other", "2026-03-06")};
        lists.calendarDays = TaskDayIndex(calendarTodos, calendar);

        // The first key is the day shown and the second is today. When they are equal, the open
        // tasks come from openToday in the store's order.
        const DaySections today = daySections(lists, "2026-03-05", "2026-03-05", {}, false);
        QVERIFY(today.showsOverdue);
        QCOMPARE(ids(today.open), QStringList({"high", "low"}));
        QVERIFY(today.showsCompleted && !today.completedExpanded && today.hasCompletedToday);

        // The same day seen from the 4th is no longer today, so its lists come from the calendar
        // index and the overdue tasks stay hidden.
        const DaySections other = daySections(lists, "2026-03-05", "2026-03-04", {}, false);
        QVERIFY(!other.showsOverdue);
        // The calendar list has high, low, due. The result follows sortOrder 1, 3, 5 instead, and
        // priority has no say.
        QCOMPARE(ids(other.open), QStringList({"low", "due", "high"}));
        QCOMPARE(ids(other.completed), QStringList{"done"});
        const DaySections onlyOpen = daySections(lists, "2026-03-06", "2026-03-04", {}, false);
        QCOMPARE(ids(onlyOpen.open), QStringList{"other"});
        QVERIFY(onlyOpen.completed.isEmpty() && !onlyOpen.showsCompleted);
        // The done task counts too: done, high, low and due make four.
        QCOMPARE(dayCounts(calendarTodos, calendar).value("2026-03-05"), 4);
        // A task with a due date counts on that day alone, not also on the day it was planned for.
        QCOMPARE(dayCounts(calendarTodos, calendar).value("2026-02-01"), 0);
        // The index counts as the plain pass does, and knows its list by identity.
        QCOMPARE(lists.calendarDays.counts(), dayCounts(calendarTodos, calendar));
        QVERIFY(lists.calendarDays.isFor(calendarTodos));
        QList<PlannerTodo> changed = calendarTodos;
        // Writing to the copy detaches it from the shared list data, so calendarTodos stays as it
        // was. A new title changes no count, yet the index must no longer pass for this list.
        changed[0].title = QStringLiteral("renamed");
        QVERIFY(!lists.calendarDays.isFor(changed));

        // A search that matches only the done task: open empties, completed shows expanded; the
        // unsearched completed list still decides the flag of today.
        const DaySections searched = daySections(lists, "2026-03-05", "2026-03-05", "DONE", false);
        QVERIFY(searched.open.isEmpty() && !searched.showsOverdue);
        QVERIFY(searched.completedExpanded && searched.hasCompletedToday);
        // With no match at all the completed section goes, but hasCompletedToday stays true
        // because it is taken before the search is applied.
        const DaySections nothing = daySections(lists, "2026-03-05", "2026-03-05", "zzz", false);
        QVERIFY(!nothing.showsCompleted && nothing.hasCompletedToday);
    }

    void theEmptyStateFollowsItsRules_data()
    {
        QTest::addColumn<bool>("searching");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<bool>("completed");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("subtitle");
        // The day is today and has completed tasks, so "All done for today" would also fit; the
        // search is decided first.
        QTest::newRow("search wins") << true << "2026-03-05" << true << "magnifyingglass" << "No matching tasks"
                                     << "";
        // The completed flag speaks of today, so it changes nothing for another day.
        QTest::newRow("another day") << false << "2026-03-06" << true << "calendar" << "Nothing planned for this day"
                                     << "Tasks you add above will land on this day.";
        QTest::newRow("all done") << false << "2026-03-05" << true << "checkmark.seal" << "All done for today"
                                  << QString::fromUtf8("Every task is finished \u2014 nice work.");
        QTest::newRow("nothing") << false << "2026-03-05" << false << "sun.max" << "Nothing planned for today"
                                 << "Add a task above to plan your day.";
    }
    void theEmptyStateFollowsItsRules()
    {
        QFETCH(bool, searching);
        QFETCH(QString, selected);
        QFETCH(bool, completed);
        QFETCH(QString, icon);
        QFETCH(QString, title);
        QFETCH(QString, subtitle);
        const EmptyState state = emptyState(searching, selected, "2026-03-05", completed);
        QCOMPARE(state.icon, icon);
        QCOMPARE(state.title, title);
        QCOMPARE(state.subtitle.value_or(QString()), subtitle);
        // The comparison above turns an absent subtitle into an empty string. This one tells them
        // apart: an empty cell demands no subtitle, not a blank one.
        QCOMPARE(state.subtitle.has_value(), !subtitle.isEmpty());
    }

    void headerTexts()
    {
        const Calendar calendar = Calendar::utc();
        const QString today = QStringLiteral("2026-03-05"); // a Thursday
        QCOMPARE(dayTitle(today, today, calendar, en), QStringLiteral("Today"));
        QCOMPARE(dayTitle("2026-03-04", today, calendar, en), QStringLiteral("Yesterday"));
        // The title "Yesterday" names no weekday, so the date line carries it. For Saturday the
        // 7th the title is the weekday and the line drops it.
        QCOMPARE(dayDateLine("2026-03-04", today, calendar, en), QStringLiteral("Wednesday, March 4"));
        QCOMPARE(dayTitle("2026-03-07", today, calendar, en), QStringLiteral("Saturday"));
        QCOMPARE(dayDateLine("2026-03-07", today, calendar, en), QStringLiteral("March 7"));
        // An unreadable key is shown as it stands in the title, while its date line is empty.
        QCOMPARE(dayTitle("2026-13-45x", today, calendar, en), QStringLiteral("2026-13-45x"));
        QCOMPARE(dayDateLine("2026-13-45x", today, calendar, en), QString());
        QCOMPARE(quickAddPlaceholder("2026-03-09", today, calendar, en),
                 QString::fromUtf8("Type here to add a task for Monday, Mar 9\u2026"));
        QCOMPARE(quickAddPlaceholder("nope", today, calendar, en), QString::fromUtf8("Type here to add a task for \u2026"));
        QCOMPARE(windowSubtitle(today, today, calendar, en), QStringLiteral("Today"));
        QCOMPARE(progressLines(2, 5), std::make_pair(QStringLiteral("2 of 5 done"), QStringLiteral("3 left")));
        // At zero left the second line changes from a count to the closing text.
        QCOMPARE(progressLines(12, 12).second, QString::fromUtf8("All done \U0001F389"));
    }

    void pendingChangesFollowTheTable_data()
    {
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QString>("expected"); // title|priority|description|due|reminder|recurrence, or "none"
        QTest::newRow("untouched") << "" << "none";
        // Trimming a title removes line breaks too, so this one ends up empty and the stored title
        // is kept.
        QTest::newRow("blank title never saved") << "title= \n " << "none";
        QTest::newRow("title trimmed") << "title=  New \n" << "New|-|-|-|-|-";
        QTest::newRow("priority") << "priority" << "-|3|-|-|-|-";
        // Empty notes are a value to write, not a clear: the third part is empty, which gives the
        // two bars in a row.
        QTest::newRow("notes trimmed to empty are written") << "notes= \n" << "-|-||-|-|-";
        // Differences under one second are no change; from a full second on, as in the next row,
        // the deadline is written.
        QTest::newRow("deadline within a second") << "due+999ms" << "none";
        QTest::newRow("deadline a second away") << "due+1s" << "-|-|-|2026-03-05T17:00:01.000Z|-|-";
        QTest::newRow("deadline off clears") << "dueoff" << "-|-|-|clear|-|-";
        QTest::newRow("reminder on") << "reminder" << "-|-|-|-|2026-03-05T16:00:00.000Z|-";
        QTest::newRow("repeat off") << "norepeat" << "-|-|-|-|-|clear";
    }
    void pendingChangesFollowTheTable()
    {
        QFETCH(QString, edit);
        QFETCH(QString, expected);
        PlannerTodo todo = task("t", "2026-03-05");
        todo.title = QStringLiteral("Old");
        todo.description = QStringLiteral("notes");
        // QDateTime holds milliseconds, so the last 412 microseconds are lost in the draft. The
        // untouched row expects "none", so that loss must not count as an edit.
        todo.dueDate = QStringLiteral("2026-03-05T17:00:00.000412Z");
        // Gives the "norepeat" row a recurrence to clear.
        todo.recurrence = TodoRecurrence();
        const QDateTime now = utc("2026-03-05T08:00:00Z");
        Draft draft = draftFor(todo, now, Calendar::utc());
        QVERIFY(draft.hasDeadline && !draft.hasReminder);
        // Both prefixes are six characters long, hence mid(6). An empty edit matches no branch and
        // leaves the draft as it was built.
        if (edit.startsWith("title="))
            draft.title = edit.mid(6);
        else if (edit == "priority")
            draft.priority = TodoPriority::High;
        else if (edit.startsWith("notes="))
            draft.descriptionText = edit.mid(6);
        else if (edit == "due+999ms")
            draft.deadline = draft.deadline.addMSecs(999);
        else if (edit == "due+1s")
            draft.deadline = utc("2026-03-05T17:00:01Z");
        else if (edit == "dueoff")
            draft.hasDeadline = false;
        else if (edit == "reminder") {
            draft.hasReminder = true;
            draft.reminder = utc("2026-03-05T16:00:00Z");
        } else if (edit == "norepeat")
            draft.recurrence.reset();
        const std::optional<Changes> changes = pendingChanges(draft, todo);
        if (expected == "none") {
            // Without changes the result is absent altogether, not a set of unchanged fields.
            QVERIFY(!changes);
            return;
        }
        QVERIFY(changes);
        // The parts must stay in the column order given in the table. A dash marks a field that is
        // not written, and priority appears as its raw number, 3 for High.
        const QStringList parts{changes->title.value_or("-"),
                                changes->priority ? QString::number(toRaw(*changes->priority)) : "-",
                                changes->description ? *changes->description : "-",
                                describe(changes->dueDate),
                                describe(changes->reminderAt),
                                changes->recurrence.isUnchanged() ? "-" : changes->recurrence.isClear() ? "clear" : "set"};
        QCOMPARE(parts.join('|'), expected);
    }

    void anUnreadableStoredTimeIsCleared()
    {
        PlannerTodo todo = task("t", "2026-03-05");
        todo.reminderAt = QStringLiteral("soon");
        const Draft draft = draftFor(todo, utc("2026-03-05T08:00:00Z"), Calendar::utc());
        QVERIFY(!draft.hasReminder);
        // The draft has no reminder while the task still stores the text "soon". That difference
        // alone makes a change, which replaces the bad value with none.
        QVERIFY(pendingChanges(draft, todo)->reminderAt.isClear());
        // A line break is enough to finish, although trimming then leaves no title to save; spaces
        // and tabs are not.
        QVERIFY(canFinish(QStringLiteral("\n")));
        QVERIFY(!canFinish(QStringLiteral(" \t ")));
    }

    void defaultTimesAroundFiveAndDaylightSaving_data()
    {
        QTest::addColumn<QString>("now");
        QTest::addColumn<QString>("expected");
        // Berlin, the Saturday before clocks go forward: 17:00 CET is 16:00 UTC.
        QTest::newRow("16:59") << "2026-03-28T15:59:00Z" << "2026-03-28T16:00:00.000Z";
        // At 17:00 the next morning is offered: 09:00 CEST is 07:00 UTC, a 23-hour day later.
        QTest::newRow("17:00") << "2026-03-28T16:00:00Z" << "2026-03-29T07:00:00.000Z";
        // 23:30 UTC is already 00:30 on Sunday in Berlin, so 17:00 of that new day is offered. By
        // then summer time holds, which makes it 15:00 UTC.
        QTest::newRow("after midnight") << "2026-03-28T23:30:00Z" << "2026-03-29T15:00:00.000Z";
    }
    void defaultTimesAroundFiveAndDaylightSaving()
    {
        QFETCH(QString, now);
        QFETCH(QString, expected);
        const Calendar berlin = Calendar::inZone("Europe/Berlin");
        QCOMPARE(timestampText(defaultScheduleDate(utc(now), berlin)), expected);
    }

    void remindersRelativeToTheDeadline()
    {
        const Calendar calendar = Calendar::utc();
        const QDateTime now = utc("2026-03-05T10:00:00Z");
        const auto labels = [](const QList<Preset> &presets) {
            QStringList out;
            for (const Preset &p : presets)
                out.append(p.label);
            return out;
        };
        const QStringList quick{"In 15 min", "In 30 min", "In 1 hour", "In 2 hours", "Tomorrow 9 AM"};
        QCOMPARE(labels(reminderPresets(now, std::nullopt, calendar)), quick);
        // The deadline is at 10:20, so both extra presets, 10:20 and 10:10, still lie ahead of
        // now. A deadline already past adds none.
        QCOMPARE(labels(reminderPresets(now, now.addSecs(20 * 60), calendar)),
                 quick + QStringList({"At deadline", "10 min before"}));
        QCOMPARE(labels(reminderPresets(now, now.addSecs(-60), calendar)), quick);
        QCOMPARE(presetTime(reminderPresets(now, std::nullopt, calendar), "Tomorrow 9 AM"),
                 utc("2026-03-06T09:00:00Z"));

        const QList<Preset> deadlines = deadlinePresets(utc("2026-01-31T20:00:00Z"), calendar);
        // February has no 31st, so the month step stops at the 28th. The time is 9:00, not the
        // 20:00 of now.
        QCOMPARE(presetTime(deadlines, "In 1 month"), utc("2026-02-28T09:00:00Z"));
        QCOMPARE(presetTime(deadlines, "In 3 days"), utc("2026-02-03T09:00:00Z"));
    }

    void scheduleTexts()
    {
        const Calendar berlin = Calendar::inZone("Europe/Berlin");
        const QDateTime now = utc("2026-03-05T22:00:00Z"); // 23:00 in Berlin
        // The space before PM is a narrow no-break space, U+202F; an ordinary space would fail the
        // comparison.
        QCOMPARE(dateText(utc("2026-03-05T22:30:00Z"), now, berlin, en), QStringLiteral("Today at 11:30\u202FPM"));
        // Still the 5th in UTC but 00:30 on the 6th in Berlin: the day words follow the calendar's
        // zone.
        QCOMPARE(dateText(utc("2026-03-05T23:30:00Z"), now, berlin, en), QStringLiteral("Tomorrow at 12:30\u202FAM"));
        QCOMPARE(dateText(utc("2026-03-04T08:00:00Z"), now, berlin, en), QStringLiteral("Yesterday at 9:00\u202FAM"));
        QCOMPARE(dateText(utc("2026-03-08T08:00:00Z"), now, berlin, en), QStringLiteral("Sun, Mar 8 at 9:00\u202FAM"));
        QCOMPARE(plannedDayLabel("2026-03-06", now, berlin, en), QStringLiteral("Tomorrow"));
        QCOMPARE(plannedDayLabel("2026-03-12", now, berlin, en), QStringLiteral("Mar 12"));
        QCOMPARE(plannedDayLabel("", now, berlin, en), QString());
        // The separator belongs to the suffix, so an unreadable time gives an empty string and
        // leaves no stray dot behind.
        QCOMPARE(createdSuffix("2026-03-14T10:00:00Z", berlin, en), QStringLiteral(" \u00B7 Created Mar 14"));
        QCOMPARE(createdSuffix("yesterday", berlin, en), QString());

        // The popover's presets count from today and keep the chosen time of day.
        const QDateTime chosen = utc("2026-03-08T13:30:00Z"); // 14:30 in Berlin, three days ahead
        // Zero days means today, the 5th, at 14:30 Berlin time. That is earlier than now, 23:00,
        // and is returned all the same.
        QCOMPARE(presetDate(0, chosen, now, berlin), utc("2026-03-05T13:30:00Z"));
        QCOMPARE(presetDate(1, chosen, now, berlin), utc("2026-03-06T13:30:00Z"));
        QCOMPARE(presetDate(7, chosen, now, berlin), utc("2026-03-12T13:30:00Z"));
    }
};

// Runs on a QCoreApplication without a GUI, so the rules tested here must work without widgets or
// a display.
QTEST_GUILESS_MAIN(TestTasksRules)
#include "tst_tasksrules.moc"
