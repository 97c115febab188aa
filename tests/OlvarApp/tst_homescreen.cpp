// The home page offscreen, over stores filled from their disk caches and a backend that cannot be
// reached: what each section shows, where each tile and link leads, the "New task" scroll, the
// keyboard, and pictures of the page in both appearances at two widths.

#include "OlvarApp/Home/HomeSectionHeader.h"
#include "OlvarApp/Home/HomeView.h"
#include "OlvarApp/Home/PipelineCard.h"
#include "OlvarApp/Home/QuickActionTile.h"
#include "OlvarApp/Home/RecentCardTile.h"
#include "OlvarApp/Home/SavedIdeaTile.h"
#include "OlvarApp/Home/StatTile.h"
#include "OlvarApp/Home/TodayCard.h"
#include "OlvarApp/Services/DeepLinkRouter.h"

#include "OlvarData/Backend/OlvarSupabase.h"
#include "OlvarData/Boards/BoardsStore.h"
#include "OlvarData/Cache/JSONDiskCache.h"
#include "OlvarData/Ideas/IdeasStore.h"
#include "OlvarData/Todos/TodosStore.h"

#include "OlvarUI/Components/HomePressableStyle.h"
#include "OlvarUI/Components/TaskRow.h"
#include "OlvarUI/Images/ImageLoader.h"
#include "OlvarUI/Presentation/RelativeDate.h"
#include "OlvarUI/Theme/Tokens.h"

#include "tests/OlvarApp/ScreenSuiteEnvironment.h"
#include "tests/OlvarUI/LoopbackServer.h"
#include "tests/OlvarUI/Pictures.h"
#include "tests/Support/UnreachableBackend.h"

#include <QApplication>
#include <QBuffer>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QTimeZone>

using Kind = DeepLinkRouter::Destination::Kind;

// The table of the cover rules has a column of this type, which Qt carries in a QVariant.
Q_DECLARE_METATYPE(PlannerIdea)

namespace {

// The records and the stores that write and read the caches all use this one user id.
const QString me = QStringLiteral("00000000-0000-4000-8000-000000000001");

// Makes a task for the given day. It counts as done by having a completion time, as there is no
// separate flag.
PlannerTodo todo(const QString &id, const QString &title, const QString &day, bool done = false)
{
    PlannerTodo t;
    t.id = id;
    t.userId = me;
    t.title = title;
    t.plannedForDate = day;
    // The last character of the id gives the order, so t1 to t5 sort as numbered. The id must not
    // be empty, and it should end in a digit, since digitValue() returns -1 for other characters.
    t.sortOrder = id.back().digitValue();
    t.createdAt = QStringLiteral("2025-01-01T08:00:00Z");
    if (done)
        t.completedAt = QStringLiteral("2025-01-01T09:00:00Z");
    return t;
}

PlannerCard card(const QString &id, const QString &title, const QString &status, const QString &createdAt)
{
    PlannerCard c;
    c.id = id;
    // This must stay the id that richStores gives its board, because the cards are cached under
    // that board's key.
    c.boardId = QStringLiteral("b1");
    c.userId = me;
    c.title = title;
    c.status = CardStatus(status);
    c.createdAt = createdAt;
    c.platform = ContentPlatform::Youtube;
    return c;
}

// Unread is the default. An unread idea is one that the saved tile and the shelf's header count as
// new.
PlannerIdea idea(const QString &id, const QString &title, bool read = false)
{
    PlannerIdea i;
    i.id = id;
    i.userId = me;
    i.title = title;
    i.isRead = read;
    i.createdAt = QStringLiteral("2025-05-30T10:00:00Z");
    return i;
}

// Owns the stores, while sources() hands out bare pointers to them. A Stores must therefore
// outlive the view built from it, which the tests ensure by declaring it first.
struct Stores
{
    std::unique_ptr<TodosStore> todos;
    std::unique_ptr<BoardsStore> boards;
    std::unique_ptr<IdeasStore> ideas;

    HomeSources sources() const { return HomeSources(todos.get(), boards.get(), ideas.get()); }
};

// Five tasks today (two done), one overdue; a board with a custom stage and six cards; eight ideas.
Stores richStores(bool overdue = true)
{
    // Taken once and used for the tasks, the cache and the final store, so that a run across
    // midnight does not mix two days here.
    const QString today = TodosStore::currentDayKey();
    // The probe stores are there for their cache and their keys. Asking them keeps the seeded data
    // where a store for the same user looks for it, without spelling out a key.
    TodosStore probeTodos(unreachable(), me, std::nullopt, today);
    QList<PlannerTodo> todays{todo("t1", "Film the intro", today), todo("t2", "Edit <b>b-roll</b>", today),
                              todo("t3", "Email the sponsor", today), todo("t4", "Buy batteries", today, true),
                              todo("t5", "Plan the week", today, true)};
    todays[0].priority = TodoPriority::High;
    QList<PlannerTodo> late;
    if (overdue)
        late.append(todo("o1", "Send the invoice", QStringLiteral("2020-01-01")));
    probeTodos.cache().save(today, todays, late);

    BoardsStore probeBoards(unreachable(), me, std::nullopt);
    PlannerBoard board;
    board.id = QStringLiteral("b1");
    board.userId = me;
    board.title = QStringLiteral("Main channel");
    BoardSettings settings;
    // An empty label leaves a stage its built-in name: scripting is shown as Scripting and
    // in_editing as In editing. Only b_roll brings its own. The stage shoot is not listed, which
    // makes c5 a card without a column.
    settings.pipeline = QList<PipelineStageOverride>{
        PipelineStageOverride(CardStatus("idea"), "", "stone", std::nullopt, std::nullopt, true),
        PipelineStageOverride(CardStatus("scripting"), "", "teal", std::nullopt, std::nullopt, true),
        PipelineStageOverride(CardStatus("b_roll"), "B-roll & <i>cuts</i>", "violet", std::nullopt, std::nullopt, true),
        PipelineStageOverride(CardStatus("in_editing"), "", "rose", std::nullopt, std::nullopt, true)};
    board.settings = settings;
    // Board order and age differ, so a ranking can be seen: c4 from 2099 leads, then c2, c3 and c1
    // from 3, 2 and 1 May. c5 has no readable time, and c6 is archived although its date would
    // place it second.
    QList<PlannerCard> cards{card("c1", "Morning routine vlog", "idea", "2025-05-01T10:00:00Z"),
                             card("c2", "", "scripting", "2025-05-03T10:00:00Z"),
                             card("c3", "Ten tips for <b>better</b> lighting with a very long title that wraps",
                                  "b_roll", "2025-05-02T10:00:00Z"),
                             card("c4", "Gear review", "in_editing", "2099-01-01T00:00:00Z"),
                             card("c5", "Lost stage card", "shoot", "not a time"),
                             card("c6", "Old upload", "archived", "2025-05-09T10:00:00Z")};
    // Urgent and High both put a flag on the tile. c1 keeps its default priority and shows none.
    cards[1].priority = CardPriority::Urgent;
    cards[2].priority = CardPriority::High;
    cards[2].dueDate = QStringLiteral("2025-07-04");
    cards[3].dueDate = QStringLiteral("soon");
    JSONDiskCache::save(QList<PlannerBoard>{board}, probeBoards.boardsCacheKey());
    JSONDiskCache::save(cards, BoardsStore::cardsCacheKey(board.id));
    // Which board is active is kept in the settings, apart from the cached boards, so it has to be
    // stored separately.
    QSettings().setValue(probeBoards.activeBoardDefaultsKey(), board.id);

    IdeasStore probeIdeas(unreachable(), me, std::nullopt);
    // i3 is archived below and leaves the shelf, which then holds i1, i2, i4, i5, i6 and i7, with
    // i8 cut off at six. i3, i4 and i6 are read, so 5 ideas are new.
    QList<PlannerIdea> ideas{idea("i1", "Desk setup tour"),
                             idea("i2", ""),
                             idea("i3", "Read and archived", true),
                             idea("i4", "", true),
                             idea("i5", "Podcast clip"),
                             idea("i6", "Promoted one", true),
                             idea("i7", "Seventh"),
                             idea("i8", "Eighth")};
    ideas[1].note = QStringLiteral("  \n a note about lenses \n");
    ideas[1].platform = ContentPlatform::Tiktok;
    ideas[1].voiceUrl = QStringLiteral("https://cdn.example.com/v.m4a");
    ideas[1].voiceDurationSeconds = 42;
    ideas[2].isArchived = true;
    ideas[3].sourceUrl = QStringLiteral("https://www.example.com/post/1");
    ideas[3].isFavorited = true;
    ideas[4].platform = ContentPlatform::Podcast;
    ideas[5].promotedAt = QStringLiteral("2025-05-31T10:00:00Z");
    JSONDiskCache::save(ideas, probeIdeas.ideasCacheKey());
    // The saves may still be under way at this point. Without the wait, the stores built next
    // could find no files and start empty.
    JSONDiskCache::waitForPendingWrites();

    Stores stores;
    // Built with the same user and day as the probes, so that they find what was just written.
    stores.todos = std::make_unique<TodosStore>(unreachable(), me, std::nullopt, today);
    stores.boards = std::make_unique<BoardsStore>(unreachable(), me, std::nullopt);
    stores.ideas = std::make_unique<IdeasStore>(unreachable(), me, std::nullopt);
    // The stores live on the heap, so they keep their addresses when the struct is moved to the
    // caller, and pointers from sources() stay valid.
    return stores;
}

QDateTime fixedNow()
{
    // The system's own zone makes the local hour 9 on every machine, which gives the morning
    // greeting and the same date everywhere.
    return QDateTime(QDate(2025, 6, 1), QTime(9, 30), QTimeZone::systemTimeZone());
}

} // namespace

// The tests that need a full page call richStores themselves and so write the caches anew. None
// relies on data from an earlier test, but all of them rely on initTestCase.
class TestHomeScreen : public QObject
{
    Q_OBJECT

    ScreenSuiteEnvironment m_environment;

private slots:
    void initTestCase()
    {
        // Qt runs initTestCase once before the other tests, so the environment is in place before
        // a test writes settings or caches.
        m_environment.prepare();
        // Dates, ages and similar texts follow the default locale. Fixing it keeps the machine's
        // own language out of the comparisons.
        QLocale::setDefault(QLocale(QStringLiteral("en_US")));
    }

    void sectionsShowTheStores()
    {
        const Stores stores = richStores();
        DeepLinkRouter router;
        // There is no callback for opening a section, as this test only reads the page and clicks
        // nothing.
        HomeView home(stores.sources(), &router, {});
        // Replaces the real time, so it has to be set before the greeting, the date and the ages
        // are read.
        home.setClock(fixedNow);
        home.resize(1180, 900);

        QCOMPARE(home.greetingText(), QStringLiteral("Good morning"));
        QCOMPARE(home.dateText(), QStringLiteral("Sunday, June 1"));

        const QList<StatTile *> tiles = home.statTiles();
        // The fourth tile is Overdue, present because of the late task. A user with nothing
        // overdue gets three tiles.
        QCOMPARE(tiles.size(), 4);
        QCOMPARE(tiles[0]->text().value, QStringLiteral("3 tasks to go"));
        QCOMPARE(tiles[0]->text().detail, QStringLiteral("2 of 5 done"));
        QCOMPARE(tiles[0]->visual().ringLabel, QStringLiteral("2/5"));
        QCOMPARE(tiles[1]->text().value, QStringLiteral("1 task"));
        // Six cards less the archived c6. c5 is counted although its stage is not in the pipeline.
        QCOMPARE(tiles[2]->text().value, QStringLiteral("5 cards"));
        QCOMPARE(tiles[3]->text().value, QStringLiteral("5 new"));

        PipelineCard *pipeline = home.pipelineCard();
        QVERIFY(pipeline);
        QCOMPARE(pipeline->content().boardTitle, QStringLiteral("Main channel"));
        QCOMPARE(pipeline->countText(), QStringLiteral("5 cards"));
        // Label and count are joined into one string per stage, so that a single comparison covers
        // names, numbers and order.
        QStringList columns;
        for (const auto &[stage, count] : pipeline->content().stages)
            columns.append(stage.label + QLatin1Char('=') + QString::number(count));
        QCOMPARE(columns, QStringList({"Idea=1", "Scripting=1", "B-roll & <i>cuts</i>=1", "In editing=1"}));
        // The card in an unlisted stage counts on the tile but makes no segment.
        QCOMPARE(pipeline->segments().size(), 4);

        // Newest first; the future-dated card reads as now and ranks first; the undated one last.
        const QList<RecentCardTile *> recent = home.recentTiles();
        QCOMPARE(recent.size(), 4);
        QCOMPARE(recent[0]->card().id, QStringLiteral("c4"));
        QCOMPARE(recent[1]->card().id, QStringLiteral("c2"));
        QCOMPARE(recent[2]->card().id, QStringLiteral("c3"));
        QCOMPARE(recent[3]->card().id, QStringLiteral("c1"));
        QCOMPARE(recent[0]->ageText(), QStringLiteral("now"));
        QVERIFY(!recent[0]->dueText()); // "soon" is no day
        QVERIFY(recent[2]->dueText());
        // c2 has an empty title. The placeholder shown on the tile differs from the one in the
        // accessible name, so both are checked.
        QCOMPARE(recent[1]->titleText(), QStringLiteral("Untitled card"));
        QCOMPARE(recent[1]->accessibleName(), QStringLiteral("Open card Untitled"));
        QCOMPARE(recent[2]->accessibleName(),
                 QStringLiteral("Open card Ten tips for <b>better</b> lighting with a very long title that wraps"));
        QCOMPARE(recent[2]->stageText(), QStringLiteral("B-roll & <i>cuts</i>"));
        QVERIFY(recent[1]->showsFlag());
        QVERIFY(recent[2]->showsFlag());
        QVERIFY(!recent[3]->showsFlag());
        QCOMPARE(home.recentHeader()->detail(), QStringLiteral("Main channel"));

        const QList<SavedIdeaTile *> saved = home.savedTiles();
        QCOMPARE(saved.size(), 6);
        QCOMPARE(saved[0]->idea().id, QStringLiteral("i1"));
        // The third tile is i4 and not i3, because the archived idea is left out before the places
        // are given.
        QCOMPARE(saved[2]->idea().id, QStringLiteral("i4"));
        QCOMPARE(home.savedHeader()->detail(), QStringLiteral("5 new"));
        QCOMPARE(saved[1]->accessibleName(), QStringLiteral("Open saved idea Untitled"));
        QCOMPARE(saved[0]->accessibleName(), QStringLiteral("Open saved idea Desk setup tour"));

        TodayCard *today = home.todayCard();
        QCOMPARE(today->header()->detail(), QStringLiteral("2 of 5 done"));
        // Only today's three open tasks get rows. The overdue one is not listed, and the two done
        // ones are summed up in the completed line. Dividers stand between rows, so 3 rows have 2.
        QCOMPARE(today->rows().size(), 3);
        QCOMPARE(today->rows().first()->todo().id, QStringLiteral("t1"));
        QCOMPARE(today->dividerCount(), 2);
        QVERIFY(!today->emptyText());
        QCOMPARE(today->completedText(), QStringLiteral("2 completed today"));
        QCOMPARE(today->quickAdd()->text(), QString());
    }

    void sparseUserSeesTheEssentials()
    {
        // No boards or ideas store: no pipeline, no shelves, Boards and Saved invite to start.
        const QString day = TodosStore::currentDayKey();
        // Saves an empty day for a user without data and waits for the write, so that the store
        // below starts from a known cache.
        TodosStore(unreachable(), QStringLiteral("nobody"), std::nullopt, day).cache().save(day, {}, {});
        JSONDiskCache::waitForPendingWrites();
        TodosStore todos(unreachable(), QStringLiteral("nobody"), std::nullopt, day);
        DeepLinkRouter router;
        QList<SidebarItem> selected;
        // Records the sections in the order they are asked for. The lambda holds a reference to
        // the list, so the list is declared before the view and outlives it.
        HomeView home(HomeSources(&todos, nullptr, nullptr), &router, [&](SidebarItem item) { selected.append(item); });
        // 22:00 is the first minute after the evening greeting ends.
        home.setClock([] { return QDateTime(QDate(2025, 6, 1), QTime(22, 0)); });
        QCOMPARE(home.greetingText(), QStringLiteral("Hello"));
        const QList<StatTile *> tiles = home.statTiles();
        // With nothing overdue that tile is left out, so Boards and Saved move up to places 1 and
        // 2.
        QCOMPARE(tiles.size(), 3);
        QCOMPARE(tiles[0]->text().value, QStringLiteral("No tasks yet"));
        QCOMPARE(tiles[0]->visual().ringLabel, QStringLiteral("0/0"));
        QCOMPARE(tiles[1]->text().value, QStringLiteral("Plan content"));
        QCOMPARE(tiles[2]->text().value, QStringLiteral("Capture ideas"));
        QVERIFY(!home.pipelineCard());
        QVERIFY(home.recentTiles().isEmpty());
        QVERIFY(home.recentHeader()->isHidden());
        QVERIFY(home.savedHeader()->isHidden());
        QCOMPARE(home.todayCard()->emptyText(), QStringLiteral("Add your first task above"));
        QVERIFY(!home.todayCard()->completedText());

        home.quickActions()[2]->click(); // New card without boards: the Boards section only
        QCOMPARE(selected, QList<SidebarItem>{SidebarItem::Boards});
        // The section was opened through the callback alone, and no destination is left behind in
        // the router.
        QVERIFY(!router.pending());

        home.resize(1180, 800);
        for (Appearance appearance : {Appearance::Light, Appearance::Dark})
            Pictures::render(home, appearance, QStringLiteral("home-empty"));
    }

    void tilesAndLinksNavigate()
    {
        const Stores stores = richStores();
        DeepLinkRouter router;
        QList<SidebarItem> selected;
        HomeView home(stores.sources(), &router, [&](SidebarItem item) { selected.append(item); });
        home.resize(1180, 900);

        for (StatTile *tile : home.statTiles())
            tile->click();
        home.pipelineCard()->click();
        home.recentHeader()->link()->click();
        home.savedHeader()->link()->click();
        home.todayCard()->header()->link()->click();
        // Eight clicks give eight entries. Today and Overdue both lead to Tasks, then come Boards
        // and Saved. The pipeline and the recent link lead to Boards, the saved link to Saved and
        // the today link to Tasks.
        QCOMPARE(
            selected,
            QList<SidebarItem>({SidebarItem::Tasks, SidebarItem::Tasks, SidebarItem::Boards, SidebarItem::Saved,
                                SidebarItem::Boards, SidebarItem::Boards, SidebarItem::Saved, SidebarItem::Tasks}));
        // Emptied so that the later check sees only what the quick actions add, which must be
        // nothing.
        selected.clear();

        home.quickActions()[1]->click();
        QCOMPARE(router.pending(), DeepLinkRouter::Destination::of(Kind::SavedNew));
        home.quickActions()[2]->click(); // an active board: the new-card destination, no section
        QCOMPARE(router.pending(), DeepLinkRouter::Destination::of(Kind::BoardsNew));
        QVERIFY(selected.isEmpty());

        // Attached after the quick actions, so it counts only the card clicks. The first one
        // changes the destination, and the second sets the same one again, which sends no signal.
        QSignalSpy notified(&router, &DeepLinkRouter::pendingChanged);
        home.recentTiles()[2]->click();
        home.recentTiles()[2]->click(); // twice before it is consumed: one destination
        QCOMPARE(router.pending(), DeepLinkRouter::Destination::card(QStringLiteral("c3")));
        QCOMPARE(notified.count(), 1);
        // A destination that has not been consumed is replaced by the next click and not queued:
        // c3 gives way to i2.
        home.savedTiles()[1]->click();
        QCOMPARE(router.pending(), DeepLinkRouter::Destination::idea(QStringLiteral("i2")));
    }

    void shortcutHintsNameTheBindings()
    {
        const Stores stores = richStores();
        // The view has to work without a router and without a section callback, as long as nothing
        // that needs them is clicked.
        HomeView home(stores.sources(), nullptr, {});
        const QList<QuickActionTile *> actions = home.quickActions();
        QCOMPARE(actions[0]->title(), QStringLiteral("New task"));
        QCOMPARE(actions[0]->shortcutHint(), QStringLiteral("Ctrl+N"));
        QCOMPARE(actions[1]->shortcutHint(), QStringLiteral("Ctrl+Shift+N"));
        // New card has no key binding, and its hint is then an empty string.
        QCOMPARE(actions[2]->shortcutHint(), QString());
    }

    void newTaskScrollsTodayUpAndFocusesTheField()
    {
        const Stores stores = richStores();
        HomeView home(stores.sources(), nullptr, {});
        // At this height the page is longer than the view, so there is something to scroll.
        home.resize(1180, 500);
        home.show();
        // The layout and the scroll range settle only after the window is shown, so the test waits
        // for it and then polls until the range is above 0.
        QVERIFY(QTest::qWaitForWindowExposed(&home));
        QScrollBar *bar = home.scrollArea()->verticalScrollBar();
        QTRY_VERIFY(bar->maximum() > 0);
        home.quickActions()[0]->click();
        // Mapped to the page inside the scroll area and not to the window. The result is the
        // scroll value that brings the card's top edge to the top of the view, and it does not
        // change while the page scrolls.
        const int top = home.todayCard()->mapTo(home.scrollArea()->widget(), QPoint()).y();
        // The card is near the page's end: it scrolls as far as the page goes.
        QTRY_COMPARE(bar->value(), std::min(top, bar->maximum()));
        // Scrolling and focus may need some turns of the event loop, so both are polled instead of
        // read once.
        QTRY_VERIFY(home.todayCard()->quickAdd()->isFieldFocused());

        // A tall window: the card can reach the top exactly.
        home.resize(1180, 320);
        // The lower window changes the scroll range. The wait lets the layout and the bar's
        // maximum settle before the bar is reset.
        QTest::qWait(50);
        // Back at the top, so that reaching the target again takes a real scroll and is not left
        // over from the first one.
        bar->setValue(0);
        // Called directly this time and held to the same result as a click on the tile.
        home.startNewTask();
        // Measured again, since the resize may have moved the card within the page.
        const int again = home.todayCard()->mapTo(home.scrollArea()->widget(), QPoint()).y();
        QTRY_COMPARE(bar->value(), std::min(again, bar->maximum()));
    }

    void tabWalksTheTilesAndSpaceOpensOne()
    {
        const Stores stores = richStores();
        DeepLinkRouter router;
        QList<SidebarItem> selected;
        HomeView home(stores.sources(), &router, [&](SidebarItem item) { selected.append(item); });
        home.resize(1180, 900);
        home.show();
        QVERIFY(QTest::qWaitForWindowExposed(&home));
        // Tab moves on from the focused widget, so the walk needs a known starting point.
        home.statTiles().first()->setFocus();
        QStringList walked;
        for (int i = 0; i < 9; ++i) {
            // The name is noted before Tab is pressed. The first entry is therefore the starting
            // tile itself, and after nine presses the focus rests on the tenth stop, the first
            // card tile.
            walked.append(QApplication::focusWidget()->accessibleName());
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        QCOMPARE(walked.mid(0, 7),
                 QStringList({"Today", "Overdue", "Boards", "Saved", "New task", "Capture idea", "New card"}));
        QCOMPARE(walked[7], QStringLiteral("Pipeline"));
        QCOMPARE(walked[8], QStringLiteral("Open Boards"));
        // Onwards to the first card tile; Space opens it.
        QCOMPARE(QApplication::focusWidget(), home.recentTiles().first());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QCOMPARE(router.pending(), DeepLinkRouter::Destination::card(QStringLiteral("c4")));
        // Return works as well, on a stat tile.
        home.statTiles()[2]->setFocus();
        QTest::keyClick(home.statTiles()[2], Qt::Key_Return);
        QCOMPARE(selected.last(), SidebarItem::Boards);
    }

    void todayListFollowsTicksRowByRow()
    {
        // The card runs without a store. Its callback reports success at once, and the test plays
        // the store's part by calling setTasks with the list as it would be after each change.
        TodayCard card([](const QString &, std::function<void(bool)> done) { done(true); });
        const QString day = TodosStore::currentDayKey();
        QList<PlannerTodo> open{todo("t1", "One", day), todo("t2", "Two", day), todo("t3", "Three", day),
                                todo("t4", "Four", day)};
        // Rows are made only near the view: the card is shown, tall enough for all of them.
        card.resize(500, 900);
        card.show();
        QVERIFY(QTest::qWaitForWindowExposed(&card));
        // The counts are the day's total and the number done. They are passed separately because
        // the list holds open tasks only.
        card.setTasks(open, {4, 0});
        // Gives the rows near the view a turn of the event loop to be made before they are
        // counted.
        QCoreApplication::processEvents();
        // These pointers are the yardstick for the rest of the test. The row of an unchanged task
        // has to remain the same object through each update, so later checks compare addresses and
        // not just ids.
        const QList<TaskRow *> before = card.rows();
        QCOMPARE(before.size(), 4);
        QCOMPARE(card.dividerCount(), 3);

        // A tick in the middle: that row goes with one divider; the others are the same rows.
        open.removeAt(1);
        card.setTasks(open, {4, 1});
        QList<TaskRow *> after = card.rows();
        // The parentheses keep the commas in the braces from being read as separators between
        // macro arguments.
        QCOMPARE(after, (QList<TaskRow *>{before[0], before[2], before[3]}));
        QCOMPARE(card.dividerCount(), 2);
        QCOMPARE(card.completedText(), QStringLiteral("1 completed today"));

        // The write failed and the task is back in its place; at the end, below a new divider.
        open.insert(1, todo("t2", "Two", day));
        card.setTasks(open, {4, 0});
        after = card.rows();
        QCOMPARE(after.size(), 4);
        QCOMPARE(after[1]->todo().id, QStringLiteral("t2"));
        // Only the row of t2 is new. The other three are still the first objects, and the new row
        // has been placed between them.
        QCOMPARE((QList<TaskRow *>{after[0], after[2], after[3]}), (QList<TaskRow *>{before[0], before[2], before[3]}));
        QCOMPARE(card.dividerCount(), 3);
        open.append(todo("t5", "Five", day));
        card.setTasks(open, {5, 0});
        QCOMPARE(card.rows().last()->todo().id, QStringLiteral("t5"));
        // t4 was the last row and keeps its object although t5 now follows it. Five rows need four
        // dividers.
        QCOMPARE(card.rows()[3], before[3]);
        QCOMPARE(card.dividerCount(), 4);
        // Two rows go in a single update, t2 from the middle and t5 from the end, which leaves t1,
        // t3 and t4 as before.
        open.removeAt(1);
        open.removeLast();
        card.setTasks(open, {4, 1});
        QCOMPARE(card.rows(), (QList<TaskRow *>{before[0], before[2], before[3]}));

        // The last row: no divider is left dangling below the new last row.
        open.removeLast();
        card.setTasks(open, {4, 2});
        QCOMPARE(card.rows(), (QList<TaskRow *>{before[0], before[2]}));
        QCOMPARE(card.dividerCount(), 1);

        // A renamed task gets a fresh row in its place; a new order is laid out again.
        open[0].title = QStringLiteral("One, renamed");
        // The id is unchanged, so comparing ids alone would miss the new title. The row of t3
        // beside it must survive.
        card.setTasks(open, {4, 2});
        QCOMPARE(card.rows().size(), 2);
        QCOMPARE(card.rows()[0]->todo().title, QStringLiteral("One, renamed"));
        QCOMPARE(card.rows()[1], before[2]);
        std::swap(open[0], open[1]);
        card.setTasks(open, {4, 2});
        QCOMPARE(card.rows()[0]->todo().id, QStringLiteral("t3"));
        QCOMPARE(card.dividerCount(), 1);

        // Ticked down to none: the empty state with the day's words.
        card.setTasks({}, {4, 4});
        QVERIFY(card.rows().isEmpty());
        QCOMPARE(card.dividerCount(), 0);
        QCOMPARE(card.emptyText(), QString::fromUtf8("All tasks done — nice work"));
        // Delivers the pending deferred deletions while the card still exists, so that objects
        // handed to deleteLater are destroyed within this test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The inset of the text panel is 36 when a platform or favourite badge sits above it and 12
    // otherwise. An empty meta column means that the line is not checked in that row.
    void savedTileCoverRules_data()
    {
        QTest::addColumn<PlannerIdea>("idea");
        QTest::addColumn<bool>("cover");
        QTest::addColumn<qreal>("panelInset");
        QTest::addColumn<QString>("meta");
        PlannerIdea plain = idea("a", "Plain");
        QTest::newRow("no badge") << plain << false << qreal(12) << "";
        PlannerIdea platform = plain;
        platform.platform = ContentPlatform::Youtube;
        QTest::newRow("platform badge") << platform << false << qreal(36) << "";
        PlannerIdea favourite = plain;
        favourite.isFavorited = true;
        QTest::newRow("favourite badge") << favourite << false << qreal(36) << "";
        PlannerIdea promoted = plain;
        promoted.promotedAt = QStringLiteral("2025-05-31T00:00:00Z");
        // Being promoted shows in the meta line and not as a badge, so the inset stays at 12.
        QTest::newRow("on board") << promoted << false << qreal(12) << "On board";
        PlannerIdea covered = plain;
        covered.imageUrl = QStringLiteral("https://cdn.example.com/a.jpg");
        QTest::newRow("cover") << covered << true << qreal(12) << "";
        PlannerIdea brokenThumb = covered;
        // The copy keeps its good imageUrl, yet the broken thumbnail alone leaves the tile without
        // a cover.
        brokenThumb.thumbnailUrl = QStringLiteral("http://exa mple.com/%%");
        QTest::newRow("broken thumbnail") << brokenThumb << false << qreal(12) << "";
    }

    void savedTileCoverRules()
    {
        QFETCH(PlannerIdea, idea);
        QFETCH(bool, cover);
        QFETCH(qreal, panelInset);
        QFETCH(QString, meta);
        SavedIdeaTile tile(idea, 168, fixedNow());
        QCOMPARE(tile.coverUrl().has_value(), cover);
        QCOMPARE(tile.panelTopInset(), panelInset);
        if (!meta.isEmpty())
            QCOMPARE(tile.metaText(), meta);
        // A title row only under a cover: the tile is taller by two reserved lines.
        SavedIdeaTile other(PlannerIdea(), 168, fixedNow());
        QCOMPARE(tile.sizeHint().height() > other.sizeHint().height(), cover);
    }

    // The shelf's cover comes from the loader already scaled to fill the tile and rounded, so the
    // main thread only copies it; a resized tile shows the earlier cover until its own arrives.
    void savedTileCoverIsMadeForItsSize()
    {
        LoopbackServer server;
        QVERIFY(server.isListening());
        // Wider than the tile's cover: filling it cuts off the sides, so only the middle shows.
        QImage picture(400, 200, QImage::Format_RGB32);
        picture.fill(QColor(0x3b, 0x82, 0xf6));
        // Paints the middle 200 of 400 columns in a second colour and leaves 100 on each side in
        // the first. The painter is a temporary and ends with this statement, so the picture is
        // free to be saved afterwards.
        QPainter(&picture).fillRect(QRect(100, 0, 200, 200), QColor(0xf5, 0x9e, 0x0b));
        QByteArray png;
        // The picture is encoded in memory, and the server can answer without a file on disk.
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "PNG");
        server.answer(QStringLiteral("/saved.png"), {200, png});
        // The loader is shared by the whole process. Clearing its memory means that the cover has
        // to be fetched and made during this test.
        OImageLoader::shared().clearMemory();

        PlannerIdea idea;
        idea.id = QStringLiteral("saved");
        idea.title = QStringLiteral("A cover");
        idea.createdAt = fixedNow().addDays(-2).toUTC().toString(Qt::ISODate);
        idea.thumbnailUrl = server.url(QStringLiteral("/saved.png"));
        SavedIdeaTile tile(idea, 168, fixedNow());
        tile.resize(160, tile.sizeHint().height());
        QVERIFY(!tile.hasCoverImage());
        tile.grab(); // only a drawn tile asks
        // Loading runs in the background, so the test polls for up to 10 seconds.
        QVERIFY(QTest::qWaitFor([&tile] { return tile.hasCoverImage(); }, 10000));
        // The lookup takes a shape as well as an address. It succeeds only if the cover was made
        // for the tile's own rectangle and pixel ratio.
        const OImageLoader::CoverShape shape{tile.coverRect().size(), 12, tile.devicePixelRatioF()};
        QVERIFY(OImageLoader::shared().cachedCover(QUrl(*idea.thumbnailUrl), shape));
        const QImage shown = tile.grab().toImage();
        const QPoint middle = tile.coverRect().center().toPoint();
        QVERIFY(Pictures::near(shown.pixelColor(middle), QColor(0xf5, 0x9e, 0x0b)));
        // Close to the left edge the middle colour must still show. Squeezing the whole picture
        // into the tile would put the side colour here, while cropping it has removed that part.
        QVERIFY(Pictures::near(shown.pixelColor(6, middle.y()), QColor(0xf5, 0x9e, 0x0b)));
        for (Appearance appearance : {Appearance::Light, Appearance::Dark})
            Pictures::render(tile, appearance, QStringLiteral("saved-idea-cover"));

        // The cover made for a width of 160 does not fit 200, so the tile reports none of its own
        // until a new one arrives. As before, drawing the tile is what asks for it.
        tile.resize(200, tile.height());
        QVERIFY(!tile.hasCoverImage());
        tile.grab(); // the earlier cover stands in meanwhile
        QVERIFY(QTest::qWaitFor([&tile] { return tile.hasCoverImage(); }, 10000));

        // A new address drops the cover of the old one.
        PlannerIdea other = idea;
        // The check follows setIdea directly, so the old cover must be gone at once and not only
        // when the new load ends.
        other.thumbnailUrl = server.url(QStringLiteral("/missing.png"));
        tile.setIdea(other, fixedNow());
        QVERIFY(!tile.hasCoverImage());
    }

    void hoverLiftsTheCards()
    {
        const Stores stores = richStores();
        HomeView home(stores.sources(), nullptr, {});
        home.resize(1180, 900);
        home.show();
        QVERIFY(QTest::qWaitForWindowExposed(&home));
        RecentCardTile *tile = home.recentTiles().first();
        QCOMPARE(tile->hoverCard()->shadow().strength, 0.0); // no resting shadow
        // Stat tiles differ from card tiles in that they already have a blur of 14 before any
        // hover.
        QCOMPARE(home.statTiles().first()->hoverCard()->shadow().blur, 14.0);
        // The event is sent by hand, so the result does not depend on where the pointer is.
        QEvent enter(QEvent::HoverEnter);
        QApplication::sendEvent(tile, &enter);
        QVERIFY(tile->hoverCard()->isHovering());
        // The hovering flag changes at once, but the lift takes time to reach 1. The raised shadow
        // is read only after that, since its values are still moving before.
        QTRY_COMPARE(tile->hoverCard()->lift(), 1.0);
        QCOMPARE(tile->hoverCard()->shadow().blur, 16.0);
        QCOMPARE(tile->hoverCard()->shadow().y, 7.0);
        QEvent leave(QEvent::HoverLeave);
        QApplication::sendEvent(tile, &leave);
        QTRY_COMPARE(tile->hoverCard()->lift(), 0.0);

        SavedIdeaTile *saved = home.savedTiles().first();
        // The same event object can be sent again, because sendEvent does not take ownership of
        // it.
        QApplication::sendEvent(saved, &enter);
        QTRY_COMPARE(saved->hoverAmount(), 1.0);
    }

    void pictures_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("1180") << 1180;
        QTest::newRow("1600") << 1600;
    }

    void pictures()
    {
        QFETCH(int, width);
        const Stores stores = richStores();
        HomeView home(stores.sources(), nullptr, {});
        home.setClock(fixedNow);
        // Tall enough to hold the whole page, so the picture shows every section.
        home.resize(width, 2000);
        home.show();
        QVERIFY(QTest::qWaitForWindowExposed(&home));
        // Asks the page how tall it is at this width and then fits the window to it, but never
        // below 600, so the picture has no long empty end.
        const int page = home.scrollArea()->widget()->heightForWidth(width);
        home.resize(width, std::max(600, page));
        // The second resize needs a moment of event handling before the column's place is read.
        QTest::qWait(20);
        // The column is centred and never wider than 1120.
        QVERIFY(home.column()->width() <= 1120);
        // At a width of 1180, for example, the column's centre must lie between 580 and 600.
        QVERIFY(qAbs(home.column()->geometry().center().x() - width / 2) <= 10);
        for (Appearance appearance : {Appearance::Light, Appearance::Dark}) {
            const QImage image = Pictures::render(home, appearance, QStringLiteral("home-%1").arg(width));
            // At 1180 the centre is at 580 or more and half the column is at most 560, so the
            // column starts at 20 or further right. The pixel at 4, 4 lies outside it and must
            // show the bare page colour in both appearances.
            QVERIFY(Pictures::near(image.pixelColor(4, 4), oColor(OColors::paper)));
        }
    }
};

// Widgets need a full QApplication, which this macro creates before the tests run.
QTEST_MAIN(TestHomeScreen)
#include "tst_homescreen.moc"
