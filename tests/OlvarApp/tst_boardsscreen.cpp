// The boards screen offscreen, over a store filled from its disk caches and a backend that cannot
// be reached: columns and list, drops, selection, the panel's width, deep links, the stage editor
// and its deletion sheet, the archive; every look painted in both appearances.

#include "OlvarApp/Boards/ArchiveSheet.h"
#include "OlvarApp/Boards/BoardColumns.h"
#include "OlvarApp/Boards/BoardHeaderBar.h"
#include "OlvarApp/Boards/BoardToolbar.h"
#include "OlvarApp/Boards/BoardsScreen.h"
#include "OlvarApp/Boards/CardFlowView.h"
#include "OlvarApp/Boards/CardPanelResizeHandle.h"
#include "OlvarApp/Boards/DeleteStageSheet.h"
#include "OlvarApp/Boards/KanbanColumn.h"
#include "OlvarApp/Boards/KanbanView.h"
#include "OlvarApp/Boards/PipelineEditorSheet.h"
#include "OlvarApp/Boards/StageEditing.h"
#include "OlvarApp/CardInspector/CardDetailInspector.h"
#include "OlvarApp/Services/DeepLinkRouter.h"

#include "OlvarData/Backend/OlvarSupabase.h"
#include "OlvarData/Boards/BoardsStore.h"
#include "OlvarData/CardDeals/DealChipCache.h"
#include "OlvarData/CardDraft/CardDraftEditor.h"
#include "OlvarData/Cache/JSONDiskCache.h"

#include "tests/OlvarApp/ScreenSuiteEnvironment.h"
#include "tests/OlvarUI/Pictures.h"
#include "tests/Support/UnreachableBackend.h"

#include "OlvarUI/Components/Hairline.h"
#include "OlvarUI/Components/OAlert.h"
#include "OlvarUI/Components/OSymbolButton.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QSettings>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QThreadPool>

namespace {

// The signed-in user for the whole suite. Stores, boards and cards share it, so the fixtures
// belong to the user whose caches are read.
const QString me = QStringLiteral("00000000-0000-4000-8000-000000000001");

// Leaves the settings unset when no pipeline is given, so such a board shows the default stages.
PlannerBoard board(const QString &id, const QString &title, std::optional<QList<PipelineStageOverride>> pipeline = {})
{
    PlannerBoard b;
    b.id = id;
    b.userId = me;
    b.title = title;
    if (pipeline) {
        BoardSettings settings;
        settings.pipeline = std::move(pipeline);
        b.settings = settings;
    }
    return b;
}

// Puts each card on board "b1", the board that cachedStore() makes active in these tests. A test
// that needs a card from elsewhere changes boardId afterwards. The position orders the cards
// within a stage.
PlannerCard card(const QString &id, const QString &title, const QString &status, qint64 position)
{
    PlannerCard c;
    c.id = id;
    c.boardId = QStringLiteral("b1");
    c.userId = me;
    c.title = title;
    c.status = CardStatus(status);
    c.position = position;
    c.platform = ContentPlatform::Youtube;
    return c;
}

// The builtin flag stays unset for these stages, and the stage editor is still expected to caption
// idea as built-in and b_roll as custom.
PipelineStageOverride stage(const QString &key, const QString &label, const QString &colour, bool visible = true)
{
    return PipelineStageOverride(CardStatus(key), label, colour, std::nullopt, std::nullopt, visible);
}

// A store that starts from what the caches hold; its network calls fail.
std::unique_ptr<BoardsStore> cachedStore(const QList<PlannerBoard> &boards, const QList<PlannerCard> &cards)
{
    // Exists only to be asked for its cache and settings keys, so the fixtures land exactly where
    // a store for the same user will look for them.
    BoardsStore probe(unreachable(), me, std::nullopt);
    JSONDiskCache::save(boards, probe.boardsCacheKey());
    if (!boards.isEmpty()) {
        // Cards are written for the first board alone. Switching to a second board therefore shows
        // an empty one, which several tests rely on.
        JSONDiskCache::save(cards, BoardsStore::cardsCacheKey(boards.first().id));
        // Names the first board as the active one, so the new store opens on it whatever an
        // earlier test had selected.
        QSettings().setValue(probe.activeBoardDefaultsKey(), boards.first().id);
    } else {
        // An active board left over from an earlier test would name a board that this store
        // doesn't have.
        QSettings().remove(probe.activeBoardDefaultsKey());
    }
    // Saving finishes in the background. Without this wait the store made next could read the
    // caches before they are complete and start with old or missing data.
    JSONDiskCache::waitForPendingWrites();
    // Has to be a new store, made after the writes: the probe was constructed before the fixtures
    // were on disk.
    return std::make_unique<BoardsStore>(unreachable(), me, std::nullopt);
}

// A board whose pipeline has a custom stage and a hidden one, and cards in all kinds of places.
std::unique_ptr<BoardsStore> richStore()
{
    // The indexes matter to other tests: 2 is the custom stage, holding one card, and 3 is the
    // hidden stage, holding none. The markup in the custom label shows whether a widget draws it
    // as text or interprets it.
    const QList<PipelineStageOverride> pipeline{
        stage("idea", "", "stone"), stage("scripting", "", "teal"), stage("b_roll", "B-roll & <i>cuts</i>", "violet"),
        stage("in_production", "", "orange", false), stage("in_editing", "", "rose")};
    // "c6" has a status that no stage of the pipeline knows and "c7" is archived, so neither
    // belongs in a regular column. Positions restart at zero in each stage.
    QList<PlannerCard> cards{card("c1", "Morning routine vlog", "idea", 0),
                             card("c2", "Ten tips for <b>better</b> lighting", "idea", 1),
                             card("c3", "Studio tour", "scripting", 0), card("c4", "Cut the intro", "b_roll", 0),
                             card("c5", "Gear review", "in_editing", 0), card("c6", "Lost stage card", "shoot", 0),
                             card("c7", "Old upload", "archived", 0)};
    // The first two cards get the optional details, so that the painted boards show tiles with and
    // without priority, due date, excerpt, checklist and tags. The due date lies far in the past
    // and stays overdue whenever the test runs.
    cards[0].priority = CardPriority::Urgent;
    cards[0].dueDate = QStringLiteral("2020-01-01");
    cards[0].script = QStringLiteral("<p>Wake up, coffee, <b>walk</b> the dog and plan the day.</p>");
    cards[1].checklistTotal = 4;
    cards[1].checklistDone = 1;
    cards[1].tags = {QStringLiteral("Tutorial"), QStringLiteral("Short")};
    cards[4].priority = CardPriority::High;
    cards[6].archivedAt = QStringLiteral("2025-03-02T10:00:00Z");
    cards[6].publishedAt = QStringLiteral("2025-03-02T10:00:00Z");
    return cachedStore({board("b1", "Main channel", pipeline), board("b2", "Shorts")}, cards);
}

// Turns a board into strings such as "idea:2", so one comparison covers which columns exist, their
// order and their counts. The extra column is asked for by isOther() and gets its reserved name in
// place of a stage key.
QStringList columnKeys(const KanbanView &kanban)
{
    QStringList keys;
    for (KanbanColumn *c : kanban.columns())
        keys << (c->isOther() ? QStringLiteral("__other__") : c->stage().key.rawValue) + QLatin1Char(':')
                    + QString::number(c->count());
    return keys;
}

} // namespace

// Runs the real widgets without a server. A test fills the caches through cachedStore() or
// richStore(), builds a screen or sheet on that store, acts on it, and checks the widgets, the
// store or the saved settings. The store is held in a unique_ptr declared before the widgets that
// point to it, so it outlives them. Settings, disk caches, the deal chip cache and the appearance
// are shared by the whole process, which is why tests reset what they depend on.
class TestBoardsScreen : public QObject
{
    Q_OBJECT

    ScreenSuiteEnvironment m_environment;

private slots:
    // QTest calls this once before the first test, so the environment is prepared before a store
    // or screen reads settings or caches.
    void initTestCase()
    {
        m_environment.prepare();
    }
    // Runs before each test and each data row. Screens save their view mode and panel width, so
    // without this a test that ends in list mode or with a widened panel would change how the next
    // screen opens.
    void init()
    {
        QSettings().remove(QLatin1String(BoardsScreen::viewModeKey));
        QSettings().remove(QLatin1String(BoardsScreen::panelWidthKey));
    }

    void kanbanColumnsFollowThePipeline()
    {
        // Declared before the screen, so it is destroyed after it: the screen is handed a plain
        // pointer and doesn't keep the store alive.
        auto store = richStore();
        BoardsScreen screen(store.get(), nullptr, nullptr);
        screen.resize(1400, 820);
        screen.show();
        QCOMPARE(screen.title(), QStringLiteral("Main channel"));
        // Hidden stage left out, custom stage in, the card of an unknown stage in Other; archived nowhere.
        QCOMPARE(columnKeys(*screen.kanban()),
                 (QStringList{"idea:2", "scripting:1", "b_roll:1", "in_editing:1", "__other__:1"}));
        // The label must reach the column with its markup as typed, neither stripped nor escaped.
        QCOMPARE(screen.kanban()->column(CardStatus(QStringLiteral("b_roll")))->stage().label,
                 QStringLiteral("B-roll & <i>cuts</i>"));
        Pictures::render(screen, Appearance::Light, QStringLiteral("boards-kanban"));
        const QImage dark = Pictures::render(screen, Appearance::Dark, QStringLiteral("boards-kanban"));
        // The point lies ten pixels above the bottom edge, below the cards, so it shows the
        // board's own background and tells a dark board from one that stayed light.
        QVERIFY(Pictures::near(dark.pixelColor(700, 810), QColor(0x0F0F10)));

        // Paging: five columns, four fit at 1400 wide; the arrows step to the last page and stop.
        QCOMPARE(screen.kanban()->columnCount(), 5);
        QCOMPARE(screen.kanban()->viewportWidth(), 1400.0);
        QVERIFY(screen.kanban()->rightArrowVisible());
        QVERIFY(!screen.kanban()->leftArrowVisible());
        screen.kanban()->scrollKanban(true);
        screen.kanban()->scrollKanban(true);
        QCOMPARE(screen.kanban()->kanbanIndex(), 1);
        QVERIFY(!screen.kanban()->rightArrowVisible());
        QVERIFY(screen.kanban()->leftArrowVisible());
        // Switching boards resets the index.
        store->selectBoard(QStringLiteral("b2"));
        QCOMPARE(screen.kanban()->kanbanIndex(), 0);
        QCOMPARE(screen.title(), QStringLiteral("Shorts"));
    }

    void listShowsOnlyPopulatedStages()
    {
        auto store = richStore();
        BoardsScreen screen(store.get(), nullptr, nullptr);
        // The mode is stored as soon as it is set, not when the screen closes.
        screen.setViewMode(QStringLiteral("list"));
        QCOMPARE(QSettings().value(QLatin1String(BoardsScreen::viewModeKey)).toString(), QStringLiteral("list"));
        screen.resize(1100, 900);
        screen.show();
        // The list is one flat run of items in which headers and cards follow each other, so the
        // headers are picked out to compare them with the kanban's columns. The hidden stage has
        // no header here either.
        QStringList headers;
        for (const CardFlowView::Item &item : screen.list()->items())
            if (item.kind == CardFlowView::Item::Kind::Header)
                headers << (item.other ? QStringLiteral("other") : item.stage.key.rawValue) + QLatin1Char(':')
                               + QString::number(item.count);
        QCOMPARE(headers, (QStringList{"idea:2", "scripting:1", "b_roll:1", "in_editing:1", "other:1"}));
        Pictures::render(screen, Appearance::Light, QStringLiteral("boards-list"));
        Pictures::render(screen, Appearance::Dark, QStringLiteral("boards-list"));

        // Only archived cards: the empty text.
        auto archivedOnly = cachedStore({board("b1", "Done")}, {card("a", "Old", "archived", 0)});
        // Opens in the list because that mode is still stored from above. The single item is the
        // message, without a header above it.
        BoardsScreen empty(archivedOnly.get(), nullptr, nullptr);
        QCOMPARE(empty.list()->items().size(), 1);
        QCOMPARE(empty.list()->items().first().text,
                 QStringLiteral("No cards yet \u2014 use \uFF0B to add your first idea."));

        // An unknown stored mode shows the kanban.
        QSettings().setValue(QLatin1String(BoardsScreen::viewModeKey), QString());
        BoardsScreen fallback(store.get(), nullptr, nullptr);
        QCOMPARE(fallback.headerBar()->viewMode(), QStringLiteral("kanban"));
    }

    // The calendar comes from its factory, opens cards in the panel, and starts afresh each time the
    // user comes back to it.
    void calendarIsMadeAfreshAndOpensCards()
    {
        auto store = richStore();
        BoardsScreen screen(store.get(), nullptr, nullptr);
        // QPointer turns null when its widget is destroyed, which lets the test see that a
        // calendar is gone without touching a dangling pointer.
        QList<QPointer<QWidget>> made;
        BoardsScreen::OpenCard open;
        // The screen is on the kanban at this point, so setting the factory must not call it yet;
        // the count of one further down would be two otherwise.
        screen.setCalendarFactory([&](BoardsStore *, BoardsScreen::OpenCard opener, QWidget *parent) {
            open = std::move(opener);
            made.append(new QWidget(parent));
            made.last()->setAccessibleName(QStringLiteral("Calendar"));
            return made.last().data();
        });
        screen.setViewMode(QStringLiteral("calendar"));
        QCOMPARE(made.size(), 1);
        // Calls the opener as the calendar would on a click, which must select the card just as a
        // click on a tile does.
        open(store->cards().first());
        QCOMPARE(screen.selectedCard()->id, store->cards().first().id);
        screen.setViewMode(QStringLiteral("kanban"));
        // The old calendar is removed through the event loop and may outlive the switch for a
        // moment, so the check is retried instead of made at once.
        QTRY_VERIFY(!made.first());
        screen.setViewMode(QStringLiteral("calendar"));
        QCOMPARE(made.size(), 2);
        QVERIFY(made.last());

        // The main window hands the factory over after making the screen: a board left on its
        // calendar opens on it, and one left on the kanban stays there.
        for (const QString &stored : {QStringLiteral("calendar"), QStringLiteral("kanban")}) {
            QSettings().setValue(QLatin1String(BoardsScreen::viewModeKey), stored);
            BoardsScreen later(store.get(), nullptr, nullptr);
            const qsizetype before = made.size();
            // Here the view mode is known before the factory arrives, so setting the factory has
            // to build the calendar itself when that is the stored mode. With the kanban stored it
            // must build nothing.
            later.setCalendarFactory([&](BoardsStore *, BoardsScreen::OpenCard, QWidget *parent) {
                made.append(new QWidget(parent));
                return made.last().data();
            });
            QCOMPARE(later.headerBar()->viewMode(), stored);
            const bool calendar = stored == QLatin1StringView("calendar");
            QCOMPARE(made.size(), before + (calendar ? 1 : 0));
            if (calendar) {
                // Making the calendar is not enough: it must also be the page on top of the stack,
                // or the screen would say calendar and show another page.
                auto *content = qobject_cast<QStackedWidget *>(made.last()->parentWidget());
                QVERIFY(content);
                QCOMPARE(content->currentWidget(), made.last().data());
            }
        }
    }

    void dropsAreTakenOnlyForCardsOfTheBoard()
    {
        auto store = richStore();
        BoardsScreen screen(store.get(), nullptr, nullptr);
        // The refusals come first and must leave the store alone, since the accepted drop
        // afterwards counts on the cards standing where richStore() put them.
        const PlannerCard target = store->cardsWithStatus(CardStatus::idea()).first();
        QVERIFY(!screen.dropOnColumn({}, CardStatus::scripting()));
        QVERIFY(!screen.dropOnColumn({QStringLiteral("elsewhere")}, CardStatus::scripting()));
        // Dropping a card on itself is refused although it belongs to the board.
        QVERIFY(!screen.dropOnCard({target.id}, target));
        QVERIFY(!screen.dropOnCard({QStringLiteral("elsewhere")}, target));
        // Accepted at once; the unreachable backend then puts the card back and says so.
        QVERIFY(screen.dropOnColumn({QStringLiteral("c3"), QStringLiteral("c5")}, CardStatus::idea()));
        // The long timeout gives the request to the unreachable backend time to fail. Until then
        // the move stands as if it had worked.
        QTRY_COMPARE_WITH_TIMEOUT(screen.boardError(), std::optional<QString>(QStringLiteral("Couldn't move the card.")),
                                  20000);
        // "c3" is the only card in scripting, so a count of one shows that it has been put back.
        QCOMPARE(store->cardsWithStatus(CardStatus::scripting()).size(), 1);
        QTRY_VERIFY(screen.findChild<OAlert *>());
        // Closing the alert is what clears the error. If it stayed set, the same message could
        // come up again.
        screen.findChild<OAlert *>()->reject();
        QTRY_VERIFY(!screen.boardError());
    }

    void panelFollowsTheHandleAndStoresOnlyAtTheEnd()
    {
        auto store = richStore();
        BoardsScreen screen(store.get(), nullptr, nullptr);
        screen.resize(1400, 820);
        screen.show();
        QVERIFY(!screen.panel()->isVisible());
        // Selecting a card is what opens the panel; it starts at the default width because init()
        // removed the stored one.
        screen.selectCard(store->cards().first());
        QVERIFY(screen.panel()->isVisible());
        QCOMPARE(screen.panelWidth(), BoardsScreen::defaultPanelWidth);
        auto *title = qobject_cast<QLabel *>(screen.panelContent()->findChild<QLabel *>());
        QVERIFY(title);
        QCOMPARE(title->text(), QStringLiteral("Morning routine vlog"));
        // Card titles come from users and may hold tags such as those in "c2". Plain text makes
        // the label show them instead of interpreting them.
        QCOMPARE(title->textFormat(), Qt::PlainText);

        CardPanelResizeHandle *handle = screen.resizeHandle();
        const QPoint start(handle->width() / 2, 200);
        QTest::mousePress(handle, Qt::LeftButton, {}, start);
        QTest::mouseMove(handle, start + QPoint(-60, 0));
        // Moving 60 to the left widens the default 460 to 520. The width is live while the button
        // is down, and the stored setting must not exist yet, so a drag doesn't write settings on
        // each mouse move.
        QCOMPARE(screen.livePanelWidth(), std::optional<qreal>(520));
        QVERIFY(!QSettings().contains(QLatin1String(BoardsScreen::panelWidthKey)));
        QTest::mouseMove(handle, start + QPoint(-2000, 0));
        // The travel is far beyond the limit, and the width stops at the maximum instead of
        // following the pointer.
        QCOMPARE(screen.panelWidth(), BoardsScreen::maxPanelWidth);
        QTest::mouseRelease(handle, Qt::LeftButton, {}, start + QPoint(-2000, 0));
        // Letting go turns the live width into the stored one. From here on the panel's width
        // comes from the setting again.
        QVERIFY(!screen.livePanelWidth());
        QCOMPARE(QSettings().value(QLatin1String(BoardsScreen::panelWidthKey)).toDouble(), BoardsScreen::maxPanelWidth);
        Pictures::render(screen, Appearance::Light, QStringLiteral("boards-panel"));
        Pictures::render(screen, Appearance::Dark, QStringLiteral("boards-panel"));

        // The panel gives way to what the inspector makes, fresh for every card.
        int made = 0;
        // A card is already selected, so setting the factory replaces the content at once, which
        // the count of one right after this confirms.
        screen.setCardPanelFactory([&made](const QString &id, QWidget *parent) {
            ++made;
            auto *label = new QLabel(QStringLiteral("inspector ") + id, parent);
            return label;
        });
        QCOMPARE(made, 1);
        screen.selectCard(store->cards().at(1));
        QCOMPARE(made, 2);
        QCOMPARE(qobject_cast<QLabel *>(screen.panelContent())->text(), QStringLiteral("inspector c2"));
        // Selecting the card that is already open must not rebuild its inspector, because that
        // would throw away what the user is typing in it.
        screen.selectCard(store->cards().at(1));
        QCOMPARE(made, 2);

        // Another board closes the panel.
        store->selectBoard(QStringLiteral("b2"));
        QVERIFY(!screen.selectedCard());
        QVERIFY(!screen.panel()->isVisible());
    }

    // Two columns need 636 pixels. At 959 the stored 460 would leave 499, so the panel shrinks to
    // 312 and leaves 647. At 1400 the full 460 fits. At 760, keeping two columns would leave the
    // panel 124, so it stops at its least width of 300 and the board goes down to one column.
    void boardKeepsTwoColumnsBesideThePanel_data()
    {
        QTest::addColumn<int>("screenWidth");
        QTest::addColumn<int>("panelWidth");
        QTest::addColumn<int>("columns");
        QTest::newRow("beside the default window's sidebar") << 959 << 312 << 2;
        QTest::newRow("room for the stored width") << 1400 << 460 << 2;
        QTest::newRow("too narrow for both: the panel's least") << 760 << 300 << 1;
    }
    void boardKeepsTwoColumnsBesideThePanel()
    {
        QFETCH(int, screenWidth);
        QFETCH(int, panelWidth);
        QFETCH(int, columns);
        auto store = richStore();
        BoardsScreen screen(store.get(), nullptr, nullptr);
        screen.resize(screenWidth, 780);
        screen.show();
        // Widths are measured below, so the window has to be shown and its layout done first; the
        // events processed after the selection let the panel take its place.
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        screen.selectCard(store->cards().first());
        QCoreApplication::processEvents();
        QCOMPARE(qRound(screen.shownPanelWidth()), panelWidth);
        // Shrinking is for display alone. If it were saved, a short spell in a narrow window would
        // cost the user the width they had chosen.
        QCOMPARE(screen.panelWidth(), BoardsScreen::defaultPanelWidth); // the stored width stays
        // Uses the kanban's real width, so it also covers the space that the handle takes between
        // board and panel.
        QCOMPARE(BoardColumns::visibleColumns(screen.kanban()->width()), columns);
        if (screenWidth == 959) {
            Pictures::render(screen, Appearance::Light, QStringLiteral("boards-panel-default-window"));
            Pictures::render(screen, Appearance::Dark, QStringLiteral("boards-panel-default-window"));
        }
    }

    void deepLinks()
    {
        auto store = richStore();
        DeepLinkRouter router;
        BoardsScreen screen(store.get(), nullptr, &router);
        screen.show();
        // A card id that is no UUID is dropped before any lookup: "c1" is a card of this store, so
        // a lookup would have found and opened it.
        router.setPending(DeepLinkRouter::Destination::card(QStringLiteral("c1")));
        // A destination the screen handles is cleared even when it leads nowhere. Left pending, it
        // would be tried again later.
        QVERIFY(!router.pending());
        QVERIFY(!screen.selectedCard());

        router.setPending(DeepLinkRouter::Destination::of(DeepLinkRouter::Destination::Kind::BoardsOpenFirstCard));
        QVERIFY(!router.pending());
        // "First" follows the board's order: the first card of the first stage, the same one that
        // the keyboard starts on.
        QCOMPARE(screen.selectedCard()->id, QStringLiteral("c1"));

        router.setPending(DeepLinkRouter::Destination::of(DeepLinkRouter::Destination::Kind::BoardsNew));
        QVERIFY(!router.pending());
        // A link that names no stage gets the first one, which is idea on this board.
        QCOMPARE(screen.pendingAddStatus(), std::optional<CardStatus>(CardStatus::idea()));
        QVERIFY(qobject_cast<QDialog *>(screen.openSheet()));
        // Closed so that an open dialog doesn't stand over the last step.
        screen.openSheet()->close();

        // Other destinations are left for others.
        router.setPending(DeepLinkRouter::Destination::of(DeepLinkRouter::Destination::Kind::Saved));
        // Clearing a destination this screen doesn't know would take it away from the screen it is
        // meant for.
        QVERIFY(router.pending());
    }

    void cardOfAnotherBoardStaysOpen()
    {
        auto store = richStore();
        BoardsScreen screen(store.get(), nullptr, nullptr);
        // Opened from a link: a card that this board's list never holds.
        PlannerCard elsewhere = card(QStringLiteral("x1"), QStringLiteral("From a link"), QStringLiteral("idea"), 0);
        // The helper puts cards on "b1", so the board is changed here to make the card a guest on
        // this screen.
        elsewhere.boardId = QStringLiteral("b2");
        screen.selectCard(elsewhere);
        // Removes "c3", which has nothing to do with the open card. The change still makes the
        // screen compare its selection with the list, and "x1" is missing from that list for a
        // different reason than having been deleted.
        store->deleteCard(store->cards().at(2)); // the list changes at once, before the server answers
        QCOMPARE(screen.selectedCard()->id, QStringLiteral("x1"));

        // A card of this board that leaves its list still closes.
        const PlannerCard own = store->cards().first();
        // A copy, not a reference into the list: deleting the card changes the list that the
        // reference would point into.
        screen.selectCard(own);
        store->deleteCard(own);
        QVERIFY(!screen.selectedCard());
    }

    void publishingSaysItFailedWhenTheStoreHasGone()
    {
        // The store goes away (a sign-out) while the card is being published: nothing can say the
        // write went through, so the inspector stays open and says it did not.
        QPointer<BoardsStore> store = richStore().release();
        // Copied while the store is still there, since the inspector outlives it.
        const PlannerCard shown = store->cards().first();
        bool closed = false;
        CardDetailInspector inspector(nullptr, store, shown, [&closed] { closed = true; }, nullptr, unreachable());
        // The store marks the card at once, then waits for the server; it is gone before the answer.
        connect(store, &BoardsStore::cardsChanged, store, &QObject::deleteLater);
        inspector.confirmPublish();
        QTRY_VERIFY(!store);
        // The error is reported by the inspector's editor, not by the store, so it can still be
        // read after the store has gone.
        QTRY_COMPARE(inspector.editor()->saveError(),
                     std::optional<QString>(QStringLiteral("Couldn't publish the card. Please try again.")));
        // The callback that closes the inspector must not have run, or the user would never see
        // the error.
        QVERIFY(!closed);
    }

    // A personal card's money belongs to its user. A workspace card needs a known role before
    // payment is shown, so not knowing counts as not allowed.
    void paymentOnlyWhereTheMoneyMayBeSeen_data()
    {
        QTest::addColumn<QString>("organization");
        QTest::addColumn<bool>("paymentShown");
        QTest::newRow("personal card") << QString() << true;
        QTest::newRow("workspace card, no role known") << QStringLiteral("o1") << false;
    }
    void paymentOnlyWhereTheMoneyMayBeSeen()
    {
        QFETCH(QString, organization);
        QFETCH(bool, paymentShown);
        auto store = richStore();
        BoardsScreen screen(store.get(), nullptr, nullptr);
        // A copy, so setting the organization changes this card alone and not the one in the
        // store.
        PlannerCard sponsored = store->cards().first();
        if (!organization.isEmpty())
            sponsored.organizationId = organization;
        const DealChipInfo::Payment payment(DealPaymentStatus::Invoiced, QStringLiteral("2026-04-01"));
        // The chip goes into the shared cache under the card's id with its payment included. What
        // visibleChip() returns is then decided by the screen and not by missing data.
        DealChipCache::shared().set(DealChipInfo(sponsored.id, QStringLiteral("Acme"), {}, std::nullopt,
                                                 std::nullopt, payment),
                                    sponsored.id);
        const std::optional<DealChipInfo> chip = screen.visibleChip(sponsored);
        QVERIFY(chip);
        // The brand stays visible in both rows; the payment alone is held back.
        QCOMPARE(chip->brandName, QStringLiteral("Acme"));
        QCOMPARE(chip->payment.has_value(), paymentShown);
        // The pictures below show the store's own cards, which are personal, so painting them for
        // the workspace row would add nothing.
        if (!organization.isEmpty())
            return;
        // A brand longer than the room left on the tile's chip row ends in "…".
        for (const PlannerCard &card : store->cards())
            DealChipCache::shared().set(DealChipInfo(card.id, QStringLiteral("Northwind Outdoor Supply Company"), {},
                                                     std::nullopt, std::nullopt, payment),
                                        card.id);
        screen.resize(1400, 820);
        screen.show();
        // Lets the layout settle, so the chips are cut to the width the tiles really have.
        QCoreApplication::processEvents();
        Pictures::render(screen, Appearance::Light, QStringLiteral("boards-sponsor-chip"));
        Pictures::render(screen, Appearance::Dark, QStringLiteral("boards-sponsor-chip"));
        Pictures::setAppearance(Appearance::Light);
        // The cache lives as long as the process and is keyed by card id, and richStore() uses the
        // same ids in each test. Chips left in it would turn up on later boards and in their
        // pictures.
        for (const PlannerCard &card : store->cards())
            DealChipCache::shared().set(std::nullopt, card.id);
    }

    void emptyStateAndMenu()
    {
        // Empty lists also remove the stored active board, so the store has nothing to open.
        auto store = cachedStore({}, {});
        BoardsScreen screen(store.get(), nullptr, nullptr);
        screen.resize(900, 600);
        screen.show();
        QVERIFY(screen.showsEmptyState());
        QCOMPARE(screen.title(), QStringLiteral("Boards"));
        // A card needs a board to stand on, so the button is disabled until there is one.
        QVERIFY(!screen.toolbar()->newCardButton()->isEnabled());
        using Kind = BoardMenuEntry::Kind;
        QList<Kind> kinds;
        // Takes the boards, the active id, the active board and whether deleting is allowed. With
        // no boards, the entry for making one is all that can be offered, below its divider.
        for (const BoardMenuEntry &e : BoardToolbar::menuEntries({}, std::nullopt, std::nullopt, false))
            kinds << e.kind;
        QCOMPARE(kinds, (QList<Kind>{Kind::Divider, Kind::NewBoard}));
        Pictures::render(screen, Appearance::Light, QStringLiteral("boards-empty"));
        Pictures::render(screen, Appearance::Dark, QStringLiteral("boards-empty"));
        // The invitation wraps onto as many lines as it needs, none cut.
        QLabel *invitation = nullptr;
        // Found by its text. If the wording changes, the search leaves a null pointer and the
        // check after the loop fails before the label is used.
        for (QLabel *l : screen.findChildren<QLabel *>())
            if (l->text() == QStringLiteral("Create your first board to start planning content."))
                invitation = l;
        QVERIFY(invitation);
        // heightForWidth() gives the height that the wrapped text needs at this width, so a label
        // that is less tall would cut off its last line.
        QVERIFY(invitation->height() >= invitation->heightForWidth(invitation->width()));

        const PlannerBoard one = board("b1", "Solo");
        kinds.clear();
        // Deleting is not allowed in this call, and the menu ends with the stages entry instead.
        const QList<BoardMenuEntry> single = BoardToolbar::menuEntries({one}, one.id, one, false);
        for (const BoardMenuEntry &e : single)
            kinds << e.kind;
        QCOMPARE(kinds, (QList<Kind>{Kind::Board, Kind::Divider, Kind::NewBoard, Kind::EditStages}));
        QVERIFY(single.first().checked);
        // An active id naming no loaded board: stages yes, delete no.
        kinds.clear();
        for (const BoardMenuEntry &e :
             BoardToolbar::menuEntries({one, board("b2", "Two")}, QStringLiteral("gone"), std::nullopt, true))
            kinds << e.kind;
        // Deleting is allowed here, but the entry has to name a board and none is loaded for that
        // id.
        QCOMPARE(kinds, (QList<Kind>{Kind::Board, Kind::Board, Kind::Divider, Kind::NewBoard, Kind::EditStages}));
        // With permission and a loaded active board the delete entry comes last, and it names the
        // board so that the user sees which one would go.
        const QList<BoardMenuEntry> two
            = BoardToolbar::menuEntries({one, board("b2", "Two")}, one.id, one, true);
        QCOMPARE(two.last().text, QStringLiteral("Delete \u201CSolo\u201D"));
    }

    void stageEditorAndDeletionSheet()
    {
        auto store = richStore();
        PipelineEditorSheet editor(store.get());
        QCOMPARE(editor.list()->count(), 5); // hidden stages are listed too
        QStringList captions;
        // Gathers a row's label texts into one string such as "Idea/Built-in". Empty labels are
        // skipped, so a caption lists just what the user can read.
        for (int i = 0; i < editor.list()->count(); ++i) {
            QWidget *row = editor.list()->itemWidget(editor.list()->item(i));
            QStringList texts;
            for (QLabel *l : row->findChildren<QLabel *>())
                if (!l->text().isEmpty())
                    texts << l->text();
            captions << texts.join(u'/');
        }
        QCOMPARE(captions.at(2), QStringLiteral("B-roll & <i>cuts</i>/Custom"));
        QCOMPARE(captions.at(0), QStringLiteral("Idea/Built-in"));
        editor.resize(460, 540);
        editor.show();
        // The button positions compared below exist only once the editor has been laid out.
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
        Pictures::render(editor, Appearance::Light, QStringLiteral("boards-stage-editor"));
        Pictures::render(editor, Appearance::Dark, QStringLiteral("boards-stage-editor"));
        // Built-in and custom rows keep their controls in the same columns.
        const auto showHideX = [&](int row) {
            QWidget *widget = editor.list()->itemWidget(editor.list()->item(row));
            for (OSymbolButton *b : widget->findChildren<OSymbolButton *>())
                if (b->accessibleName() == QStringLiteral("Hide") || b->accessibleName() == QStringLiteral("Show"))
                    return b->mapTo(&editor, QPoint()).x();
            return -1;
        };
        // Needed before the comparisons: if no row had the button, each would give -1 and they
        // would all agree.
        QVERIFY(showHideX(0) > 0);
        QCOMPARE(showHideX(2), showHideX(0)); // custom
        QCOMPARE(showHideX(3), showHideX(0)); // hidden
        editor.hide();

        // New stage: the defaults, "Add" only with a name.
        NewStageSheet add;
        QCOMPARE(add.colorKey(), QStringLiteral("blue"));
        QCOMPARE(add.iconName(), QStringLiteral("Flag"));
        QVERIFY(!add.canAdd());
        // A line break counts as blank as well, so this name is no better than none.
        add.setLabel(QStringLiteral(" \n "));
        QVERIFY(!add.canAdd());
        add.setLabel(QStringLiteral("  Thumbnails "));
        add.chooseColor(QStringLiteral("teal"));
        QSignalSpy added(&add, &NewStageSheet::addRequested);
        add.add();
        QCOMPARE(added.count(), 1);
        // The sheet sends the text as typed, with its spaces. Trimming in one place keeps the rule
        // from being written twice.
        QCOMPARE(added.first().at(0).toString(), QStringLiteral("  Thumbnails ")); // the store trims
        QCOMPARE(added.first().at(1).toString(), QStringLiteral("teal"));
        Pictures::render(add, Appearance::Light, QStringLiteral("boards-new-stage"));
        Pictures::render(add, Appearance::Dark, QStringLiteral("boards-new-stage"));

        // Deleting the custom stage with one card: the hidden stage and archived are never offered.
        const PipelineStageOverride custom = store->activePipeline().at(2);
        DeleteStageSheet sheet(store.get(), custom);
        QCOMPARE(sheet.countText(), QStringLiteral("1 card will move to another stage."));
        QStringList offered;
        for (int i = 0; i < sheet.picker()->count(); ++i)
            offered << sheet.picker()->itemData(i).toString();
        // Neither the stage being deleted nor the hidden in_production is offered, since cards
        // sent there would be lost from view.
        QCOMPARE(offered, (QStringList{"idea", "scripting", "in_editing"}));
        // The first stage offered is chosen from the start, so the user can confirm without
        // opening the list.
        QCOMPARE(sheet.fallbackKey(), std::optional<CardStatus>(CardStatus::idea()));
        QVERIFY(sheet.deleteButton()->isEnabled());
        // With a card to move and nowhere to move it, the button must go dead.
        sheet.setFallbackKey(std::nullopt);
        QVERIFY(!sheet.deleteButton()->isEnabled());
        sheet.setFallbackKey(CardStatus::scripting());
        Pictures::render(sheet, Appearance::Light, QStringLiteral("boards-delete-stage"));
        Pictures::render(sheet, Appearance::Dark, QStringLiteral("boards-delete-stage"));

        // A stage without cards says so and shows no picker.
        DeleteStageSheet emptyStage(store.get(), store->activePipeline().at(3));
        QCOMPARE(emptyStage.countText(), QStringLiteral("This stage has no cards."));
        // isHidden() asks whether the picker itself was hidden. The sheet is never shown, so
        // isVisible() would be false here even for a picker that belongs on screen.
        QVERIFY(emptyStage.picker()->isHidden());
        // No destination is needed when nothing moves, so the button is enabled without one.
        QVERIFY(emptyStage.deleteButton()->isEnabled());
    }

    void archiveSheet()
    {
        auto store = richStore();
        ArchiveSheet sheet(store.get(), nullptr);
        // Headings come in capitals and cards are indented by two spaces. The card was archived on
        // 2 March at 10:00 UTC, which is in March in every time zone, so the heading doesn't
        // depend on the machine's own.
        QCOMPARE(sheet.shownSections(), (QStringList{"MARCH 2025", "  Old upload"}));
        sheet.searchField()->setText(QStringLiteral("OLD"));
        // The search ignores case, so heading and card both remain, which makes two lines.
        QCOMPARE(sheet.shownSections().size(), 2);
        sheet.searchField()->setText(QStringLiteral("zzz"));
        QVERIFY(sheet.showsEmptyState());
        // An archive with cards but no hit has its own message, different from the one for an
        // empty archive at the end of this test.
        QCOMPARE(sheet.emptyText(), QStringLiteral("No matches"));
        sheet.searchField()->clear();
        Pictures::render(sheet, Appearance::Light, QStringLiteral("boards-archive"));
        Pictures::render(sheet, Appearance::Dark, QStringLiteral("boards-archive"));

        QSignalSpy opened(&sheet, &ArchiveSheet::openCard);
        // The signal must be sent exactly once, although opening and closing happen in the same
        // call.
        sheet.openAndClose(store->cards().last());
        QCOMPARE(opened.count(), 1);

        // The board has a card, just not an archived one, so the sheet must count archived cards
        // and not cards.
        auto none = cachedStore({board("b1", "Fresh")}, {card("a", "Open", "idea", 0)});
        ArchiveSheet empty(none.get(), nullptr);
        QVERIFY(empty.showsEmptyState());
        QCOMPARE(empty.emptyText(), QStringLiteral("Nothing archived yet"));
    }

    // Sheets opened in the dark keep up when the desktop turns light while they are open.
    void sheetsFollowALiveAppearanceChange()
    {
        auto store = richStore();
        // Set before the sheets are made, so they pick up dark colours when they are built and
        // have something to change later.
        Pictures::setAppearance(Appearance::Dark);
        ArchiveSheet archive(store.get(), nullptr);
        NewStageSheet add;
        DeleteStageSheet remove(store.get(), store->activePipeline().at(2));
        // Pairs each sheet with the text of its heading, by which the label is found again after
        // the switch.
        const QList<std::pair<QDialog *, QString>> sheets{
            {&archive, QStringLiteral("Archive")},
            {&add, QStringLiteral("New stage")},
            {&remove, StageEditing::deleteTitle(store->activePipeline().at(2))}};
        for (const auto &[sheet, title] : sheets) {
            sheet->show();
            QVERIFY(QTest::qWaitForWindowExposed(sheet));
        }
        // Rendering the archive in light switches the appearance. The other two sheets are not
        // rendered here, so they have to follow the change by themselves.
        const QImage light = Pictures::render(archive, Appearance::Light, QStringLiteral("boards-archive-after-switch"));
        for (const auto &[sheet, title] : sheets) {
            QLabel *heading = nullptr;
            for (QLabel *l : sheet->findChildren<QLabel *>())
                if (l->text() == title)
                    heading = l;
            QVERIFY2(heading, qPrintable(title));
            const QImage painted = heading->grab().toImage();
            // The ink colour is looked up after the switch, so it is the light one. A heading that
            // had kept its dark colours would not contain it.
            QVERIFY2(Pictures::contains(painted, painted.rect(), oColor(OColors::ink), 40), qPrintable(title));
        }
        auto *rule = archive.findChild<Hairline *>();
        QVERIFY(rule);
        // Taken from the middle of the rule and mapped to the sheet, because the picture was taken
        // of the whole sheet.
        const QPoint onRule = rule->mapTo(&archive, QPoint(rule->width() / 2, 0));
        QVERIFY(Pictures::near(light.pixelColor(onRule), oColor(OColors::hairline)));
    }

    void keyboardMovesTheCurrentCard()
    {
        auto store = richStore();
        BoardsScreen screen(store.get(), nullptr, nullptr);
        screen.resize(1400, 820);
        screen.show();
        // The arrow keys depend on focus, so the window has to be up before a card is given it.
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        screen.kanban()->focusFirstCard();
        CardFlowView *first = screen.kanban()->columns().first()->body();
        QCOMPARE(first->currentID(), std::optional<QString>(QStringLiteral("c1")));
        QTest::keyClick(first, Qt::Key_Down);
        QCOMPARE(first->currentID(), std::optional<QString>(QStringLiteral("c2")));
        // The next column has one card while the current one is the second in its own, so the move
        // must settle on a row that exists.
        QTest::keyClick(first, Qt::Key_Right);
        CardFlowView *second = screen.kanban()->columns().at(1)->body();
        QCOMPARE(second->currentID(), std::optional<QString>(QStringLiteral("c3")));
        QTest::keyClick(second, Qt::Key_Return);
        // Return opens the current card, so from here on the panel stands beside the board while
        // the focus stays in the column.
        QCOMPARE(screen.selectedCard()->id, QStringLiteral("c3"));
        QTest::keyClick(second, Qt::Key_Delete);
        // Delete asks first. The key alone must not remove anything.
        QVERIFY(screen.openPrompt());
        QCOMPARE(screen.openPrompt()->title(), QStringLiteral("Delete this card?"));
        // Turns the question down, so no deletion is sent and no prompt is open when the screen is
        // destroyed.
        screen.openPrompt()->reject();
    }

    // A board of thousands of cards: the screen is up and the window answers before the cache is
    // read, and then every card stands in its column in order, the counts whole. A board chosen
    // meanwhile never gets the first board's cards.
    void bigBoardIsShownBeforeItsCacheIsRead_data()
    {
        QTest::addColumn<bool>("switchesBoard");
        QTest::newRow("stays on the board") << false;
        QTest::newRow("another board chosen meanwhile") << true;
    }
    void bigBoardIsShownBeforeItsCacheIsRead()
    {
        QFETCH(bool, switchesBoard);
        // Divides evenly among the five stages: 1200 cards in each.
        constexpr int cardCount = 6000;
        const QStringList stages{"idea", "scripting", "script_done", "in_production", "in_editing"};
        QList<PlannerCard> cards;
        for (int i = 0; i < cardCount; ++i) {
            // Positions run against the cache's order, so the columns must be put in order.
            PlannerCard c = card(QStringLiteral("big-%1").arg(i), QStringLiteral("Card %1: a title long enough to wrap now and then").arg(i),
                                 stages.at(i % stages.size()), cardCount - i);
            c.script = QStringLiteral("<p>Open on the desk, then the <b>reveal</b>.</p>");
            cards.append(c);
        }
        auto store = cachedStore({board("b1", "Main channel"), board("b2", "Shorts")}, cards);
        // Guards the premise of the test. The cache has to be larger than one mebibyte to be read
        // in the background; a smaller one would let the checks below pass or fail for the wrong
        // reason.
        QVERIFY2(JSONDiskCache::byteSize(BoardsStore::cardsCacheKey(QStringLiteral("b1"))) > 1 << 20,
                 "the board is not big enough for its cache to be read beside the window");
        BoardsScreen screen(store.get(), nullptr, nullptr);
        screen.resize(1400, 820);
        screen.show();
        // Counted right after show() without letting the event loop run, so cards read in the
        // background can't have been delivered yet.
        int shownAtFirst = 0;
        for (KanbanColumn *c : screen.kanban()->columns())
            shownAtFirst += c->count();
        QCOMPARE_LT(shownAtFirst, cardCount);
        QCOMPARE(screen.title(), QStringLiteral("Main channel"));
        if (switchesBoard) {
            store->selectBoard(QStringLiteral("b2"));
            // The first board's cache read to its end, and its answer delivered.
            QThreadPool::globalInstance()->waitForDone();
            QTest::qWait(100);
            QCOMPARE(screen.title(), QStringLiteral("Shorts"));
            // Nothing was cached for the second board, so a card found here could only be a late
            // delivery for the first.
            QVERIFY(store->cards().isEmpty());
            return;
        }
        // The timeout is generous because reading 6000 cards can take long on a slow or busy
        // machine.
        QTRY_COMPARE_WITH_TIMEOUT(int(store->cards().size()), cardCount, 30000);
        const QString perStage = QString::number(cardCount / stages.size());
        QStringList wholeColumns;
        for (const QString &key : stages)
            wholeColumns << key + QLatin1Char(':') + perStage;
        // The list has no "__other__" entry, so this also shows that no card lost its stage on the
        // way.
        QCOMPARE(columnKeys(*screen.kanban()), wholeColumns);
        for (KanbanColumn *c : screen.kanban()->columns()) {
            // A long column takes its cards over a few turns.
            QTRY_VERIFY(!c->isFilling());
            const QList<QString> ids = c->body()->tileIDs();
            QCOMPARE(ids.size(), cardCount / stages.size());
            // The highest index has the lowest position: the column runs from the cache's end.
            const int stage = int(stages.indexOf(c->stage().key.rawValue));
            // For scripting, stage 1, the first tile is 6000 - 5 + 1 = 5996, whose position is 4,
            // and the last is card 1 with position 5999. Columns left in the cache's order would
            // have the two the other way round.
            QCOMPARE(ids.first(), QStringLiteral("big-%1").arg(cardCount - stages.size() + stage));
            QCOMPARE(ids.last(), QStringLiteral("big-%1").arg(stage));
        }
    }
};

// Supplies main() with the application object that the widgets need. As in any test declared in a
// .cpp file, the moc output has to be included below the class.
QTEST_MAIN(TestBoardsScreen)
#include "tst_boardsscreen.moc"
