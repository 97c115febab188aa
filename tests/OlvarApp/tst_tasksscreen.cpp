// The Tasks screen offscreen, over a tasks store filled from its disk cache and a backend that
// cannot be reached: the day's sections and texts, the week strip and its keys, the calendar, the
// search, the editor's registration of unsaved edits, the debounced reminder registration, and
// pictures of the screen in both appearances.

#include "OlvarApp/Services/DeepLinkRouter.h"
#include "OlvarApp/Services/PendingSaveRegistry.h"
#include "OlvarApp/Shell/ShellLook.h"
#include "OlvarApp/Tasks/TaskButton.h"
#include "OlvarApp/Tasks/TaskCalendarPane.h"
#include "OlvarApp/Tasks/TaskEditor.h"
#include "OlvarApp/Tasks/TaskScheduleRow.h"
#include "OlvarApp/Tasks/TaskWeekStrip.h"
#include "OlvarApp/Tasks/TasksView.h"

#include "OlvarCore/Rules/DateKey.h"
#include "OlvarData/Backend/OlvarSupabase.h"
#include "OlvarData/Cache/JSONDiskCache.h"
#include "OlvarData/Todos/TodosStore.h"
#include "OlvarUI/Components/LazyRowColumn.h"
#include "OlvarUI/Components/OSwitch.h"
#include "OlvarUI/Components/QuickAddField.h"
#include "OlvarUI/Components/TaskRow.h"

#include "tests/OlvarApp/ScreenSuiteEnvironment.h"
#include "tests/OlvarUI/Pictures.h"
#include "OlvarUI/Accessibility/PaintedAccessibility.h"
#include "tests/Support/UnreachableBackend.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString me = QStringLiteral("00000000-0000-4000-8000-000000000001");

QString day(int offset)
{
    return DateKey::shift(TodosStore::currentDayKey(), offset, DateKey::gregorianLocal());
}

PlannerTodo todo(const QString &id, const QString &title, const QString &key, bool done = false)
{
    PlannerTodo t;
    t.id = id;
    t.userId = me;
    t.title = title;
    t.plannedForDate = key;
    t.sortOrder = id.back().digitValue();
    t.createdAt = QStringLiteral("2026-03-01T08:00:00Z");
    if (done)
        t.completedAt = QStringLiteral("2026-03-01T09:00:00Z");
    return t;
}

// Four tasks today (one done, one high priority), two overdue.
std::unique_ptr<TodosStore> seededStore()
{
    const QString today = TodosStore::currentDayKey();
    QList<PlannerTodo> todays{todo("t1", "Film the intro", today), todo("t2", "Edit <b>b-roll</b> & cuts", today),
                              todo("t3", "Email the sponsor", today), todo("t4", "Buy batteries", today, true)};
    todays[1].priority = TodoPriority::High;
    todays[1].description = QStringLiteral("Trim the FILM down to two minutes");
    todays[2].dueDate = QStringLiteral("2030-01-01T17:00:00Z");
    QList<PlannerTodo> late{todo("o1", "Send the invoice", day(-3)), todo("o2", "Back up footage", day(-1))};
    TodosStore(unreachable(), me, std::nullopt, today).cache().save(today, todays, late);
    JSONDiskCache::waitForPendingWrites();
    return std::make_unique<TodosStore>(unreachable(), me, std::nullopt, today);
}

// What the sections show: the list keeps its parts and hides those the day has no use for, and a
// row that went is deleted once the event loop is back.
QStringList rowIDs(QWidget *sections)
{
    QStringList ids;
    for (const TaskRow *row : sections->findChildren<TaskRow *>()) {
        if (row->isVisibleTo(sections))
            ids.append(row->todo().id);
    }
    return ids;
}

QStringList labelTexts(QWidget *widget)
{
    QStringList texts;
    for (const QLabel *label : widget->findChildren<QLabel *>()) {
        if (label->isVisibleTo(widget))
            texts.append(label->text());
    }
    for (const TaskButton *button : widget->findChildren<TaskButton *>()) {
        if (button->isVisibleTo(widget))
            texts.append(button->accessibleName());
    }
    return texts;
}

} // namespace

class TestTasksScreen : public QObject
{
    Q_OBJECT

    ScreenSuiteEnvironment m_environment;

private slots:
    void initTestCase()
    {
        m_environment.prepare();
        QLocale::setDefault(QLocale(QStringLiteral("en_US")));
    }

    void cleanup() { PendingSaveRegistry::reset(); }

    void todayShowsItsSectionsAndPictures()
    {
        auto store = seededStore();
        DeepLinkRouter router;
        TasksView view(store.get(), nullptr, &router);
        view.resize(1180, 900);
        view.show();

        QCOMPARE(view.dayTitle(), QStringLiteral("Today"));
        QCOMPARE(view.windowSubtitle(), QStringLiteral("Today"));
        QVERIFY(view.showsProgress());
        QCOMPARE(view.progressLines(), std::make_pair(QStringLiteral("1 of 4 done"), QStringLiteral("3 left")));
        // OVERDUE in the store's order, then OPEN with the high priority first; COMPLETED collapsed.
        QCOMPARE(rowIDs(view.sectionsWidget()), QStringList({"o1", "o2", "t2", "t1", "t3"}));
        const QStringList texts = labelTexts(view.sectionsWidget());
        QVERIFY(texts.contains(QStringLiteral("OVERDUE \u00B7 2")));
        QVERIFY(texts.contains(QStringLiteral("OPEN \u00B7 3")));
        QVERIFY(texts.contains(QStringLiteral("COMPLETED \u00B7 1")));
        QVERIFY(texts.contains(QStringLiteral("Move all to today")));
        QCOMPARE(view.quickAdd()->placeholder(), QStringLiteral("Type here to add a task\u2026"));

        // A day that fits shows no scroll bar, in either appearance.
        QScrollArea *dayScroll = nullptr;
        for (QScrollArea *scroll : view.findChildren<QScrollArea *>())
            if (scroll->accessibleName() == QLatin1String("Tasks of the day"))
                dayScroll = scroll;
        QVERIFY(dayScroll);
        QCOMPARE(dayScroll->verticalScrollBar()->maximum(), 0);
        for (const Appearance appearance : {Appearance::Light, Appearance::Dark}) {
            Pictures::render(view, appearance, QStringLiteral("tasks-today"));
            QVERIFY2(Pictures::drawsNothing(*dayScroll->verticalScrollBar()), "a bar with nothing to scroll should not show");
        }

        // The calendar beside the list, then the editor on a task.
        view.toggleCalendar();
        QVERIFY(view.calendarPane());
        QCOMPARE(view.calendarPane()->visibleKeys().size(), 42);
        QCOMPARE(view.calendarFrom(), view.calendarPane()->visibleKeys().first());
        view.openTask(store->today().at(1));
        QVERIFY(view.editor());
        QCoreApplication::processEvents();
        Pictures::render(view, Appearance::Light, QStringLiteral("tasks-calendar-editor"));
        Pictures::render(view, Appearance::Dark, QStringLiteral("tasks-calendar-editor"));

        // Hiding the calendar forgets its range.
        view.toggleCalendar();
        QVERIFY(!view.calendarFrom() && !view.calendarPane());
        QCOMPARE(view.visibleRange(), std::make_pair(view.weekAnchor(), DateKey::shift(view.weekAnchor(), 6, DateKey::gregorianLocal())));
    }

    void theOpenCardHoldsItsRowsBesideTheEditor()
    {
        // Titles and notes that take one line each at full width and two beside the editor.
        const QString today = TodosStore::currentDayKey();
        QList<PlannerTodo> todays;
        for (int n = 1; n <= 6; ++n) {
            todays << todo(QStringLiteral("t%1").arg(n),
                           QStringLiteral("Film the intro of the desk setup episode with the lamp and the cables, take %1").arg(n), today);
            todays.last().description = QStringLiteral("Keep the best three takes of the lamp and the cables");
        }
        TodosStore(unreachable(), me, std::nullopt, today).cache().save(today, todays, {});
        JSONDiskCache::waitForPendingWrites();
        TodosStore store(unreachable(), me, std::nullopt, today);
        TasksView view(&store, nullptr, nullptr);
        view.resize(900, 1000);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        view.openTask(store.today().first());
        QVERIFY(view.editor());
        // Every row whole inside its card, once the layouts have settled.
        const auto cutRow = [&]() -> QString {
            int rows = 0;
            for (LazyRowColumn *column : view.sectionsWidget()->findChildren<LazyRowColumn *>()) {
                if (!column->isVisibleTo(&view))
                    continue;
                for (QWidget *row : column->rowWidgets()) {
                    ++rows;
                    if (row->height() < row->heightForWidth(row->width()) || row->geometry().bottom() >= column->height())
                        return QStringLiteral("a row to %1 in a column of %2").arg(row->geometry().bottom()).arg(column->height());
                }
            }
            return rows == 6 ? QString() : QStringLiteral("%1 rows").arg(rows);
        };
        QTRY_COMPARE_WITH_TIMEOUT(cutRow(), QString(), 3000);
        Pictures::render(view, Appearance::Light, QStringLiteral("tasks-editor-open"));
        Pictures::render(view, Appearance::Dark, QStringLiteral("tasks-editor-open"));
        Pictures::setAppearance(Appearance::Light);
    }

    void searchFiltersListsButNotCounts()
    {
        auto store = seededStore();
        TasksView view(store.get(), nullptr, nullptr);
        view.resize(1000, 800);
        view.searchField()->setText(QStringLiteral("  film \t"));
        QVERIFY(view.isSearching());
        // Title or notes; the overdue list has no match; the completed one none either.
        QCOMPARE(rowIDs(view.sectionsWidget()), QStringList({"t2", "t1"}));
        QVERIFY(!labelTexts(view.sectionsWidget()).contains(QStringLiteral("Move all to today")));
        QCOMPARE(view.progressLines().first, QStringLiteral("1 of 4 done"));

        view.setSearchText(QStringLiteral("batteries"));
        // Only the done task matches: it shows expanded, and OPEN says nothing matches.
        QCOMPARE(rowIDs(view.sectionsWidget()), QStringList{"t4"});
        QCOMPARE(view.emptyState().title, QStringLiteral("No matching tasks"));
        // The finished row, faded over its card, in both appearances.
        view.show();
        Pictures::render(view, Appearance::Light, QStringLiteral("tasks-search-done"));
        Pictures::render(view, Appearance::Dark, QStringLiteral("tasks-search-done"));

        view.setSearchText(QStringLiteral("   "));
        QVERIFY(!view.isSearching());
        QVERIFY(labelTexts(view.sectionsWidget()).contains(QStringLiteral("Move all to today")));
        Pictures::render(view, Appearance::Light, QStringLiteral("tasks-search-cleared"));
    }

    void anotherDayAndTheWeek()
    {
        auto store = seededStore();
        TasksView view(store.get(), nullptr, nullptr);
        view.resize(1000, 800);
        QSignalSpy loads(&view, &TasksView::rangeLoadStarted);
        const QString anchor = view.weekAnchor();
        // A day inside the shown week loads nothing.
        const QString inWeek = anchor == view.selectedKey() ? DateKey::shift(anchor, 1, DateKey::gregorianLocal()) : anchor;
        view.setSelectedKey(inWeek);
        QCOMPARE(view.weekAnchor(), anchor);
        QCOMPARE(loads.count(), 0);
        QCOMPARE(view.emptyState().title, QStringLiteral("Nothing planned for this day"));
        QVERIFY(!view.showsProgress());

        // A day two weeks on moves the week and loads once.
        const QString later = day(14);
        view.setSelectedKey(later);
        QCOMPARE(view.weekAnchor(), TaskDayRules::weekStartKey(later, DateKey::gregorianLocal()));
        QCOMPARE(loads.count(), 1);
        QVERIFY(!view.weekStrip()->todayButton()->isConcealed());
        view.weekStrip()->todayButton()->click();
        QCOMPARE(view.selectedKey(), view.todayKey());
        QVERIFY(view.weekStrip()->todayButton()->isConcealed());
        QVERIFY(!view.weekStrip()->todayButton()->isEnabled());
        QCOMPARE(view.weekStrip()->previousButton()->toolTip(), QStringLiteral("Previous week (Ctrl+\u2190)"));
        QCOMPARE(view.weekStrip()->nextButton()->toolTip(), QStringLiteral("Next week (Ctrl+\u2192)"));
    }

    void ctrlArrowsMoveWordsInFieldsAndWeeksElsewhere()
    {
        auto store = seededStore();
        TasksView view(store.get(), nullptr, nullptr);
        view.resize(1000, 800);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        const QString anchor = view.weekAnchor();

        QLineEdit *field = view.quickAdd()->lineEdit();
        field->setFocus();
        QTRY_VERIFY(field->hasFocus());
        QTest::keyClicks(field, QStringLiteral("film the intro"));
        QTest::keyClick(field, Qt::Key_Left, Qt::ControlModifier);
        QCOMPARE(field->cursorPosition(), 9); // before "intro"
        QCOMPARE(view.weekAnchor(), anchor);

        view.weekStrip()->cell(0)->setFocus();
        QTRY_VERIFY(view.weekStrip()->cell(0)->hasFocus());
        QTest::keyClick(view.weekStrip()->cell(0), Qt::Key_Right, Qt::ControlModifier);
        QCOMPARE(view.weekAnchor(), DateKey::shift(anchor, 7, DateKey::gregorianLocal()));
        QCOMPARE(view.selectedKey(), view.todayKey()); // paging keeps the selection
    }

    void rowsTakeTheKeyboardAndTheirMenu()
    {
        auto store = seededStore();
        TasksView view(store.get(), nullptr, nullptr);
        view.resize(1000, 800);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        TaskRow *row = nullptr;
        for (TaskRow *candidate : view.sectionsWidget()->findChildren<TaskRow *>())
            if (candidate->todo().id == QStringLiteral("t1"))
                row = candidate;
        QVERIFY(row);
        row->setFocus();
        QTest::keyClick(row, Qt::Key_Return);
        QVERIFY(view.editor());
        QCOMPARE(view.editing()->id, QStringLiteral("t1"));

        std::unique_ptr<QMenu> open(view.rowMenu(store->overdue().first(), true, nullptr));
        QStringList items;
        for (QAction *action : open->actions())
            items.append(action->isSeparator() ? QStringLiteral("-") : action->text());
        QCOMPARE(items, QStringList({"Edit task", "Mark as done", "Move to today", "-", "Delete"}));
        std::unique_ptr<QMenu> done(view.rowMenu(store->today().last(), false, nullptr));
        QCOMPARE(done->actions().at(1)->text(), QStringLiteral("Mark as not done"));
        QCOMPARE(done->actions().size(), 4);

        // Space ticks the overdue row under the keyboard: the task leaves that list while its row
        // still handles the key, and comes back when the unreachable server refuses.
        TaskRow *late = nullptr;
        for (TaskRow *candidate : view.sectionsWidget()->findChildren<TaskRow *>())
            if (candidate->todo().id == QStringLiteral("o1"))
                late = candidate;
        QVERIFY(late);
        late->setFocus();
        QSignalSpy overdueChanges(store.get(), &TodosStore::overdueChanged);
        QTest::keyClick(late, Qt::Key_Space);
        QTRY_VERIFY(overdueChanges.count() >= 2); // out at once, back after the refusal
        QTRY_VERIFY_WITH_TIMEOUT(rowIDs(view.sectionsWidget()).mid(0, 2) == QStringList({"o1", "o2"}), 20000);
        QTRY_VERIFY(!store->overdue().first().completedAt);
    }

    // The capsule is swapped for a spinner while the run goes on and back after it, in its place
    // in the header row. Swapping it once broke the row's layout, and showing the day crashed.
    void moveAllSwapsItsButtonInPlaceEachRun()
    {
        auto store = seededStore();
        TasksView view(store.get(), nullptr, nullptr);
        view.resize(1000, 800);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        const auto moveAll = [&]() -> TaskButton * {
            for (TaskButton *button : view.sectionsWidget()->findChildren<TaskButton *>()) {
                if (button->accessibleName() == QStringLiteral("Move all to today") && button->isVisibleTo(&view))
                    return button;
            }
            return nullptr;
        };
        for (int run = 0; run < 2; ++run) {
            TaskButton *button = moveAll();
            QVERIFY(button);
            QVERIFY(button->isEnabled());
            QTest::mouseClick(button, Qt::LeftButton);
            QVERIFY(view.isMovingAllOverdue());
            QVERIFY(!moveAll()->isEnabled());
            QTRY_VERIFY_WITH_TIMEOUT(!view.isMovingAllOverdue(), 20000);
            // Header, stretch, space, then the one capsule of this run's end.
            QLayout *bar = moveAll()->parentWidget()->layout();
            QCOMPARE(bar->count(), 4);
            QCOMPARE(bar->itemAt(3)->widget(), moveAll());
            QVERIFY(moveAll()->isEnabled());
            // The run against an unreachable server puts the tasks back: overdue again.
            QTRY_COMPARE(store->overdue().size(), 2);
            QTRY_VERIFY(view.sections().showsOverdue);
        }
    }

    void theEditorRegistersExactlyWhatASaveWouldWrite()
    {
        auto store = seededStore();
        PlannerTodo task = store->today().first();
        int closed = 0;
        int saved = 0;
        {
            TaskEditor editor(store.get(), task, [&] { ++closed; }, [&] { ++saved; });
            const QString key = QStringLiteral("todo-") + task.id;
            QVERIFY(!PendingSaveRegistry::contains(key));
            editor.setTitle(QStringLiteral("Film the new intro"));
            QVERIFY(PendingSaveRegistry::contains(key));
            editor.setTitle(task.title);
            QVERIFY(!PendingSaveRegistry::contains(key));
            // A title of spaces cannot be finished; one of line breaks can, and keeps the stored title.
            editor.setTitle(QStringLiteral("  \t"));
            QVERIFY(!editor.canFinish() && !editor.doneButton()->isEnabled());
            editor.setTitle(QStringLiteral("\n"));
            QVERIFY(editor.canFinish());
            QVERIFY(!PendingSaveRegistry::contains(key));
            editor.setTitle(task.title);
            // Untouched, Done only closes.
            editor.finish();
            QCOMPARE(closed, 1);
            QCOMPARE(saved, 0);
        }
        QVERIFY(PendingSaveRegistry::isEmpty());

        // Delete drops unsaved edits and their entry, and closes once the delete returns.
        TaskEditor doomed(store.get(), task, [&] { ++closed; }, [&] { ++saved; });
        doomed.setPriority(TodoPriority::Low);
        QVERIFY(!PendingSaveRegistry::isEmpty());
        doomed.deleteTask();
        QVERIFY(PendingSaveRegistry::isEmpty());
        QTRY_COMPARE(closed, 2);
    }

    // Over the accessibility bus the priority chips offered Toggle, which only flipped their
    // check: the chip looked chosen while the task kept its priority. The folded COMPLETED header
    // read as an unchecked box and its Toggle left it folded. Press and Toggle do what Space does,
    // and the header reads as collapsed or expanded.
    void accessibleActionsDoWhatSpaceDoes_data()
    {
        QTest::addColumn<QString>("action");
        QTest::newRow("toggle") << QAccessibleActionInterface::toggleAction();
        QTest::newRow("press") << QAccessibleActionInterface::pressAction();
    }
    void accessibleActionsDoWhatSpaceDoes()
    {
        QFETCH(QString, action);
        Accessibility::install();
        const auto act = [&action](QWidget *widget) {
            QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(widget);
            QVERIFY(iface && iface->actionInterface());
            iface->actionInterface()->doAction(action);
        };
        const auto named = [](QWidget &root, const QString &name) -> TaskButton * {
            for (TaskButton *button : root.findChildren<TaskButton *>())
                if (button->accessibleName().startsWith(name))
                    return button;
            return nullptr;
        };
        auto store = seededStore();
        {
            TaskEditor editor(store.get(), store->today().first(), [] {}, [] {});
            TaskButton *high = named(editor, QStringLiteral("High priority"));
            QVERIFY(high);
            act(high);
            QTRY_COMPARE(editor.draft().priority, TodoPriority::High);
            QVERIFY(high->isChecked());
            // The chosen priority stays chosen: another chip replaces it, a second action does not.
            act(high);
            QTest::qWait(200);
            QCOMPARE(editor.draft().priority, TodoPriority::High);
            QVERIFY(high->isChecked());
            TaskButton *none = named(editor, QStringLiteral("None priority"));
            QVERIFY(none);
            act(none);
            QTRY_COMPARE(editor.draft().priority, TodoPriority::None);
            QVERIFY(!high->isChecked());
        }

        TasksView view(store.get(), nullptr, nullptr);
        view.resize(1180, 900);
        view.show();
        QVERIFY(!view.isCompletedExpanded());
        QVERIFY(!rowIDs(view.sectionsWidget()).contains(QStringLiteral("t4")));
        TaskButton *completed = named(*view.sectionsWidget(), QStringLiteral("COMPLETED"));
        QVERIFY(completed);
        QAccessibleInterface *folded = QAccessible::queryAccessibleInterface(completed);
        QVERIFY(folded);
        QVERIFY(folded->state().expandable);
        QVERIFY(folded->state().collapsed);
        QVERIFY(!folded->state().expanded);
        QVERIFY(!folded->state().checkable);
        QVERIFY(folded->actionInterface()->actionNames().contains(action));
        act(completed);
        QTRY_VERIFY(view.isCompletedExpanded());
        QTRY_VERIFY(rowIDs(view.sectionsWidget()).contains(QStringLiteral("t4")));
        TaskButton *unfolded = named(*view.sectionsWidget(), QStringLiteral("COMPLETED"));
        QVERIFY(unfolded);
        QVERIFY(QAccessible::queryAccessibleInterface(unfolded)->state().expanded);
        act(unfolded);
        QTRY_VERIFY(!view.isCompletedExpanded());
    }

    void presetsAndScheduleRows()
    {
        auto store = seededStore();
        PlannerTodo task = store->today().first();
        QDateTime now = QDateTime::currentDateTimeUtc();
        TaskEditor editor(store.get(), task, {}, {}, [&] { return now; });
        editor.resize(340, 1100);
        editor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
        QCOMPARE(editor.reminderPresetLabels().size(), 5);
        editor.setDeadline(now.addSecs(20 * 60));
        editor.setDeadlineOn(true);
        // Turning the row on opens its popover at once.
        QVERIFY(editor.deadlineRow()->isPickerShown());
        QCOMPARE(editor.deadlineRow()->dateButton()->toolTip(), QStringLiteral("Change deadline"));
        QCOMPARE(editor.reminderPresetLabels().mid(5), QStringList({"At deadline", "10 min before"}));
        for (const Appearance appearance : {Appearance::Light, Appearance::Dark})
            Pictures::render(*editor.deadlineRow()->popover(), appearance, QStringLiteral("tasks-schedule-popover"));
        QTest::keyClick(editor.deadlineRow()->popover(), Qt::Key_Escape);
        QTRY_VERIFY(!editor.deadlineRow()->isPickerShown());

        editor.applyReminderPreset(QStringLiteral("10 min before"));
        QVERIFY(editor.draft().hasReminder);
        QCOMPARE(editor.draft().reminder, now.addSecs(10 * 60));
        editor.deadlineRow()->toggle()->click();
        QVERIFY(!editor.draft().hasDeadline);
        QCOMPARE(editor.reminderPresetLabels().size(), 5);
        QVERIFY(editor.pendingChanges()->reminderAt.isSet());
        QTRY_VERIFY(editor.titleField()->height() < 50); // one line: the field fits its text
        Pictures::render(editor, Appearance::Light, QStringLiteral("tasks-editor"));
        Pictures::render(editor, Appearance::Dark, QStringLiteral("tasks-editor"));
        PendingSaveRegistry::reset();
    }

    void threeQuickChangesMakeOneReminderFetch()
    {
        auto store = seededStore();
        TasksView view(store.get(), nullptr, nullptr);
        QSignalSpy fetches(&view, &TasksView::reminderFetchStarted);
        // Three changes of today's list well inside two seconds.
        for (const QString &id : {QStringLiteral("t1"), QStringLiteral("t2"), QStringLiteral("t3")}) {
            view.toggleTask(*std::find_if(store->today().cbegin(), store->today().cend(),
                                          [&](const PlannerTodo &t) { return t.id == id; }));
            QTest::qWait(150);
        }
        QTest::qWait(1200);
        QCOMPARE(fetches.count(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(fetches.count(), 1, 4000);
        QTest::qWait(2500);
        QCOMPARE(fetches.count(), 1);
    }

    void aNewTaskDestinationFocusesQuickAdd()
    {
        auto store = seededStore();
        DeepLinkRouter router;
        // Already pending as the screen appears.
        router.setPending(DeepLinkRouter::Destination::of(DeepLinkRouter::Destination::Kind::TasksNew));
        TasksView view(store.get(), nullptr, &router);
        view.setSelectedKey(day(3));
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QTRY_VERIFY_WITH_TIMEOUT(!router.pending(), 5000);
        QCOMPARE(view.selectedKey(), view.todayKey());
        QTRY_VERIFY(view.quickAdd()->isFieldFocused());

        // Another destination stays for the window.
        router.setPending(DeepLinkRouter::Destination::card(QStringLiteral("c1")));
        QVERIFY(router.pending());
        view.setSelectedKey(day(2));
        router.setPending(DeepLinkRouter::Destination::of(DeepLinkRouter::Destination::Kind::TasksNew));
        QVERIFY(!router.pending());
        QCOMPARE(view.selectedKey(), view.todayKey());
    }
};

QTEST_MAIN(TestTasksScreen)
#include "tst_tasksscreen.moc"
