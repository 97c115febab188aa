// The board calendar offscreen, in a fixed zone with daylight-saving changes (America/New_York) and
// a fixed clock, over a store filled from its caches whose backend cannot be reached: the summary,
// the stage options, what a drop takes, the wide and narrow layouts, the cells' overflow, the
// 23- and 25-hour days, the chip menu and the keyboard; each look painted in both appearances.

#include "OlvarApp/Boards/CardTransfer.h"
#include "OlvarApp/Calendar/BoardCalendarView.h"
#include "OlvarApp/Calendar/CalendarChip.h"
#include "OlvarApp/Calendar/CalendarChipList.h"
#include "OlvarApp/Calendar/CalendarDayPanel.h"
#include "OlvarApp/Calendar/CalendarHeader.h"
#include "OlvarApp/Calendar/CalendarText.h"
#include "OlvarApp/Calendar/CalendarMonthGrid.h"
#include "OlvarApp/Calendar/CalendarTray.h"
#include "OlvarApp/Calendar/CalendarWeekSection.h"
#include "OlvarApp/Calendar/MoveToDateSheet.h"

#include "OlvarData/Boards/BoardsStore.h"
#include "OlvarData/Cache/JSONDiskCache.h"
#include "OlvarUI/Components/Painting.h"
#include "OlvarUI/Presentation/CardMeta.h"
#include "OlvarUI/Presentation/PipelineStage.h"
#include "OlvarUI/Theme/Fonts.h"

#include "tests/OlvarApp/ScreenSuiteEnvironment.h"
#include "tests/OlvarUI/Pictures.h"
#include "tests/Support/UnreachableBackend.h"

#include <QCalendarWidget>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <ctime>

namespace {

// Before anything reads the zone: days here are New York's, whose 9 March 2025 has 23 hours and
// whose 2 November 2025 has 25.
const bool zoneFixed = [] {
    qputenv("TZ", "America/New_York");
    tzset();
    return true;
}();

const QString me = QStringLiteral("00000000-0000-4000-8000-000000000001");
// Wednesday 12 March 2025, 11:00 in New York.
const QDateTime fixedNow = QDateTime(QDate(2025, 3, 12), QTime(15, 0), QTimeZone::utc());

PlannerCard card(const QString &id, const QString &title, std::optional<QString> due = std::nullopt,
                 const QString &status = QStringLiteral("idea"))
{
    PlannerCard c;
    c.id = id;
    c.boardId = QStringLiteral("b1");
    c.userId = me;
    c.title = title;
    c.status = CardStatus(status);
    c.platform = ContentPlatform::Youtube;
    c.dueDate = std::move(due);
    return c;
}

PlannerCard published(const QString &id, const QString &title, const QString &at)
{
    PlannerCard c = card(id, title, std::nullopt, QStringLiteral("archived"));
    c.publishedAt = at;
    c.archivedAt = at;
    return c;
}

PlannerBoard board()
{
    PlannerBoard b;
    b.id = QStringLiteral("b1");
    b.userId = me;
    b.title = QStringLiteral("Main channel");
    return b;
}

std::unique_ptr<BoardsStore> cachedStore(const QList<PlannerCard> &cards)
{
    BoardsStore probe(unreachable(), me, std::nullopt);
    JSONDiskCache::save(QList<PlannerBoard>{board()}, probe.boardsCacheKey());
    JSONDiskCache::save(cards, BoardsStore::cardsCacheKey(QStringLiteral("b1")));
    QSettings().setValue(probe.activeBoardDefaultsKey(), QStringLiteral("b1"));
    JSONDiskCache::waitForPendingWrites();
    return std::make_unique<BoardsStore>(unreachable(), me, std::nullopt);
}

// A user with no board yet: nothing cached, none chosen.
std::unique_ptr<BoardsStore> boardlessStore()
{
    BoardsStore probe(unreachable(), me, std::nullopt);
    JSONDiskCache::save(QList<PlannerBoard>{}, probe.boardsCacheKey());
    QSettings().remove(probe.activeBoardDefaultsKey());
    JSONDiskCache::waitForPendingWrites();
    return std::make_unique<BoardsStore>(unreachable(), me, std::nullopt);
}

// A view on the fixed clock; `canEdit` answers as the session would.
struct Fixture
{
    std::unique_ptr<BoardsStore> store;
    bool canEdit = true;
    QList<QString> opened;
    std::unique_ptr<BoardCalendarView> view;

    explicit Fixture(const QList<PlannerCard> &cards, QSize size = {1100, 820})
        : Fixture(cachedStore(cards), size)
    {
    }
    explicit Fixture(std::unique_ptr<BoardsStore> cached, QSize size)
        : store(std::move(cached))
    {
        view = std::make_unique<BoardCalendarView>(
            store.get(), [this] { return canEdit; }, [this](const PlannerCard &c) { opened.append(c.id); });
        view->state()->setClock([] { return fixedNow; });
        view->resize(size);
        view->show();
        QCoreApplication::processEvents();
    }
    BoardCalendarState *state() const { return view->state(); }
    const CalendarMonthGrid::Day *cell(const QString &key) const { return view->grid()->day(key); }
    // A point of the grid, `offset` into the day.
    QPoint inDay(const QString &key, QPoint offset) const
    {
        return view->grid()->dayRect(view->grid()->dayIndex(key)).topLeft().toPoint() + offset;
    }
    std::optional<QString> dueOf(const QString &id) const
    {
        for (const PlannerCard &c : store->cards())
            if (c.id == id)
                return c.dueDate;
        return std::nullopt;
    }
};

QList<PlannerCard> many(int count, const QString &due)
{
    QList<PlannerCard> cards;
    for (int i = 0; i < count; ++i)
        cards.append(card(QStringLiteral("m%1").arg(i, 3, 10, QLatin1Char('0')),
                          QStringLiteral("Card %1").arg(i, 3, 10, QLatin1Char('0')), due));
    return cards;
}

QStringList menuTexts(QMenu *menu)
{
    QStringList texts;
    for (QAction *action : menu->actions())
        if (!action->isSeparator())
            texts.append(action->text());
    return texts;
}

} // namespace

class TestBoardCalendar : public QObject
{
    Q_OBJECT

    ScreenSuiteEnvironment m_environment;

private slots:
    void initTestCase()
    {
        QVERIFY(zoneFixed);
        m_environment.prepare();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }

    void init()
    {
        QSettings().remove(QLatin1String(BoardCalendarState::viewKey));
        QSettings().remove(QLatin1String(BoardCalendarState::showPublishedKey));
        Pictures::setAppearance(Appearance::Light);
    }

    void summary_data()
    {
        QTest::addColumn<QList<PlannerCard>>("cards");
        QTest::addColumn<bool>("showPublished");
        QTest::addColumn<QString>("expected");
        // March 2025's grid runs from Sunday 23 February to Saturday 5 April.
        QTest::newRow("empty") << QList<PlannerCard>{} << false << "0 due";
        QTest::newRow("published shown, none") << QList<PlannerCard>{card("a", "A", "2025-03-20")} << true
                                              << "1 due \u00B7 0 published";
        QTest::newRow("neighbouring days count, beyond them not")
            << QList<PlannerCard>{card("a", "A", "2025-02-23"), card("b", "B", "2025-04-05"),
                                  card("c", "C", "2025-02-22"), card("d", "D", "2025-04-06")}
            << false << "2 due \u00B7 1 overdue";
        QTest::newRow("overdue and published")
            << QList<PlannerCard>{card("a", "A", "2025-03-11"), card("b", "B", "2025-03-12 "),
                                  published("p", "P", "2025-03-02T10:00:00Z"),
                                  published("q", "Q", "2025-01-02T10:00:00Z")}
            << true << "2 due \u00B7 1 overdue \u00B7 1 published";
        QTest::newRow("published hidden") << QList<PlannerCard>{published("p", "P", "2025-03-02T10:00:00Z")} << false
                                          << "0 due";
    }
    void summary()
    {
        QFETCH(QList<PlannerCard>, cards);
        QFETCH(bool, showPublished);
        Fixture c(cards);
        c.state()->setShowPublished(showPublished);
        QTEST(c.state()->summary(), "expected");
        QCOMPARE(c.view->header()->summaryText(), c.state()->summary());
        QCOMPARE(c.view->header()->rangeTitle(), QStringLiteral("March 2025"));
    }

    void stageOptions()
    {
        const QList<PlannerCard> cards{card("a", "A", {}, "idea"), card("b", "B", {}, "qa_review"),
                                       card("c", "C", {}, "archived"), card("d", "D", {}, "qa_review")};
        QStringList keys;
        for (const auto &option : Fixture(cards).state()->stageOptions())
            keys.append(option.key + QLatin1Char('=') + option.label);
        // The board's own stages first, then the statuses only its cards have; never "archived".
        QStringList expected;
        for (const PipelineStage &stage : PipelineStages::of(board()))
            expected.append(stage.key.rawValue + QLatin1Char('=') + stage.label);
        expected.append(QStringLiteral("qa_review=Qa Review"));
        QCOMPARE(keys, expected);
    }

    // No board chosen: no stages to offer, yet the filter menu, the chip menu and the move sheet
    // work on what there is.
    void withoutABoard()
    {
        Fixture c(boardlessStore(), {1100, 820});
        QVERIFY(!c.store->activeBoard());
        QCOMPARE(c.state()->stageOptions(), QList<BoardCalendarState::StageOption>{});
        const PlannerCard loose = card("x", "Loose", "2025-03-14", "scripting");
        QCOMPARE(c.state()->stageColor(loose), CardMeta::dotColor(loose.status));
        QCOMPARE(c.state()->summary(), QStringLiteral("0 due"));

        emit c.view->header()->filterMenu()->aboutToShow();
        const QStringList filters = menuTexts(c.view->header()->filterMenu());
        QVERIFY(filters.contains(QStringLiteral("Show published")));
        for (const PipelineStage &stage : PipelineStages::of(board()))
            QVERIFY2(!filters.contains(stage.label), qPrintable(stage.label));

        QMenu menu;
        CalendarChip::fillMenu(&menu, c.state(), loose);
        QCOMPARE(menuTexts(&menu), (QStringList{"Move to date\u2026", "Remove date", "Open card"}));
        QVERIFY(!c.state()->handleDrop({QStringLiteral("x")}, QStringLiteral("2025-03-20")));

        c.state()->beginMove(loose);
        QTRY_VERIFY(c.view->moveSheet());
        QCOMPARE(c.view->moveSheet()->chosenKey(), QStringLiteral("2025-03-14"));
        c.view->moveSheet()->cancelButton()->click();
        QTRY_VERIFY(!c.view->moveSheet());
        QVERIFY(c.store->cards().isEmpty());
    }

    void drops_data()
    {
        QTest::addColumn<bool>("canEdit");
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<QString>("target"); // empty: the tray
        QTest::addColumn<bool>("taken");
        QTest::addColumn<QString>("dueAfter"); // of the card "dated"
        QTest::newRow("read only") << false << QStringList{"dated"} << "2025-03-20" << false << "2025-03-14";
        QTest::newRow("nothing") << true << QStringList{} << "2025-03-20" << false << "2025-03-14";
        QTest::newRow("unknown id") << true << QStringList{"nobody"} << "2025-03-20" << false << "2025-03-14";
        QTest::newRow("the kanban's payload") << true << QStringList{R"({"id":"dated"})"} << "2025-03-20" << false
                                              << "2025-03-14";
        QTest::newRow("archived") << true << QStringList{"old"} << "2025-03-20" << true << "2025-03-14";
        QTest::newRow("own day") << true << QStringList{"dated"} << "2025-03-14" << true << "2025-03-14";
        QTest::newRow("undated on the tray") << true << QStringList{"undated"} << "" << true << "2025-03-14";
        QTest::newRow("another day") << true << QStringList{"dated", "undated"} << "2025-03-20" << true
                                     << "2025-03-20";
        QTest::newRow("the tray") << true << QStringList{"dated"} << "" << true << "";
    }
    void drops()
    {
        QFETCH(bool, canEdit);
        QFETCH(QStringList, items);
        QFETCH(QString, target);
        Fixture c({card("dated", "Dated", "2025-03-14"), card("undated", "Undated"),
                    published("old", "Old", "2025-03-02T10:00:00Z")});
        c.canEdit = canEdit;
        c.state()->setDropTarget(QStringLiteral("2025-03-20"), true);
        const std::optional<QString> day = target.isEmpty() ? std::nullopt : std::optional(target);
        QTEST(c.state()->handleDrop(items, day), "taken");
        QCOMPARE(c.state()->dropTarget(), std::nullopt);
        QTEST(c.dueOf(QStringLiteral("dated")).value_or(QString()), "dueAfter");
        QCOMPARE(c.dueOf(QStringLiteral("undated")), std::nullopt);
    }

    // The chip's payload is the bare id, which the kanban does not read as a card.
    void theKanbanReadsNoChip()
    {
        QMimeData chip;
        chip.setText(QStringLiteral("6f1c2e1a-7d0b-4a53-9a41-0c5a2f3f0a11"));
        QCOMPARE(CardTransfer::fromMimeData(&chip), std::nullopt);
    }

    void dropTargetFollowsTheHover()
    {
        Fixture c({});
        BoardCalendarState *s = c.state();
        s->setDropTarget(QStringLiteral("2025-03-10"), true);
        s->setDropTarget(QStringLiteral("2025-03-11"), true);
        s->setDropTarget(QStringLiteral("2025-03-10"), false); // the old day's late "left"
        QCOMPARE(s->dropTarget(), std::optional<QString>("2025-03-11"));
        s->setDropTarget(QStringLiteral("2025-03-11"), false);
        QCOMPARE(s->dropTarget(), std::nullopt);
    }

    // Wide only where a day's chip still reads its title: a window of 1,000 points, less the
    // sidebar, shows the compact days.
    void layoutSwitchesWhereChipsStayReadable()
    {
        QVERIFY(BoardCalendarView::wideFrom > 780);
        Fixture c({card("a", "A", "2025-03-14"), card("u", "Undated")}, {BoardCalendarView::wideFrom, 800});
        QVERIFY(c.view->isWide());
        QVERIFY(c.cell(QStringLiteral("2025-03-14"))->wide);
        // A scroll bar beside the grid may take its few points.
        QVERIFY(c.view->grid()->dayRect(c.view->grid()->dayIndex(QStringLiteral("2025-03-14"))).width()
                >= BoardCalendarView::readableDayWidth - 12);
        QCOMPARE(c.view->tray()->width(), 240);
        QVERIFY(c.view->tray()->showsHint());
        QCOMPARE(c.view->grid()->headerLabels().first(), QStringLiteral("Sun"));
        c.view->resize(BoardCalendarView::wideFrom - 1, 800);
        QCoreApplication::processEvents();
        QVERIFY(!c.view->isWide());
        QVERIFY(!c.cell(QStringLiteral("2025-03-14"))->wide);
        QCOMPARE(c.view->grid()->headerLabels(), (QStringList{"S", "M", "T", "W", "T", "F", "S"}));
        QVERIFY(!c.view->tray()->showsHint());
        QVERIFY(c.view->tray()->showsList());

        // Narrow: the tray folds, and a selected day lists its cards below the grid.
        c.view->tray()->header()->click();
        QVERIFY(!c.view->tray()->showsList());
        c.view->tray()->header()->click();
        QVERIFY(c.view->tray()->showsList());
        QVERIFY(c.view->dayPanel()->isHidden());
        QTest::mouseClick(c.view->grid(), Qt::LeftButton, {}, c.inDay(QStringLiteral("2025-03-13"), QPoint(30, 40)));
        QCOMPARE(c.state()->selectedDay(), std::optional<QString>("2025-03-13"));
        QVERIFY(!c.view->dayPanel()->isHidden());
        QCOMPARE(c.view->dayPanel()->title(), QStringLiteral("Thursday, March 13"));
        QCOMPARE(c.view->dayPanel()->emptyText(),
                 QStringLiteral("Nothing due. Hold a card in the tray to move it here."));
        c.canEdit = false;
        c.view->refresh();
        QCOMPARE(c.view->dayPanel()->emptyText(), QStringLiteral("Nothing due."));
        QVERIFY(c.view->header()->showsViewOnly());
    }

    // The header's last control ends where the calendar under it ends: the tray beside the grid
    // when wide, the tray and grid stacked in their scroll area (its bar's lane kept) when not.
    void headerEndsWhereTheCalendarEnds_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("narrow") << 760;
        QTest::newRow("wide") << BoardCalendarView::wideFrom + 40;
    }
    void headerEndsWhereTheCalendarEnds()
    {
        QFETCH(int, width);
        Fixture c({card("a", "A", "2025-03-14"), card("u", "Undated")}, {width, 820});
        QCoreApplication::processEvents();
        const QWidget *filter = c.view->header()->filterButton();
        const int headerRight = filter->mapTo(c.view.get(), QPoint(filter->width(), 0)).x();
        const QWidget *tray = c.view->tray();
        QCOMPARE(tray->mapTo(c.view.get(), QPoint(tray->width(), 0)).x(), headerRight);
    }

    void cellOverflow_data()
    {
        QTest::addColumn<QString>("view");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("chips");
        QTest::addColumn<QString>("more"); // the menu's label, or empty
        QTest::addColumn<int>("dots");
        QTest::addColumn<bool>("plus");
        QTest::newRow("month 3") << "month" << 1100 << 3 << 3 << "" << 0 << false;
        QTest::newRow("month 4") << "month" << 1100 << 4 << 3 << "+1 more" << 0 << false;
        QTest::newRow("week 50") << "week" << 1100 << 50 << 50 << "" << 0 << false;
        QTest::newRow("week 51") << "week" << 1100 << 51 << 50 << "+1 more" << 0 << false;
        QTest::newRow("compact 4") << "month" << 600 << 4 << 0 << "" << 4 << false;
        QTest::newRow("compact 5") << "month" << 600 << 5 << 0 << "" << 4 << true;
    }
    void cellOverflow()
    {
        QFETCH(QString, view);
        QFETCH(int, width);
        QFETCH(int, count);
        QSettings().setValue(QLatin1String(BoardCalendarState::viewKey), view);
        Fixture c(many(count, QStringLiteral("2025-03-13")), {width, 820});
        const CalendarMonthGrid *grid = c.view->grid();
        const int index = grid->dayIndex(QStringLiteral("2025-03-13"));
        const CalendarMonthGrid::Day *cell = c.cell(QStringLiteral("2025-03-13"));
        QVERIFY(cell);
        QTEST(int(cell->chips().size()), "chips");
        QFETCH(QString, more);
        QCOMPARE(cell->moreText(), more);
        QCOMPARE(grid->moreRect(index).isEmpty(), more.isEmpty());
        if (!more.isEmpty()) {
            QMenu menu;
            grid->fillMoreMenu(&menu, index);
            const QList<QAction *> hidden = menu.actions();
            QCOMPARE(hidden.size(), 1);
            QCOMPARE(hidden.first()->text(), c.state()->calendar().entries(QStringLiteral("2025-03-13")).last().card.title);
            hidden.first()->trigger();
            QCOMPARE(c.opened.size(), 1);
            // Every chip lies inside its day, and the menu below the last one.
            const QRectF day = grid->dayRect(index);
            QVERIFY(day.contains(grid->chipRect(index, int(cell->chips().size()) - 1)));
            QVERIFY(day.contains(grid->moreRect(index)));
            QVERIFY(grid->moreRect(index).top() >= grid->chipRect(index, int(cell->chips().size()) - 1).bottom());
        }
        QTEST(cell->dotCount(), "dots");
        QTEST(cell->showsPlus(), "plus");
        // Announced as the day with all its cards, then each chip and the menu as parts of their own.
        QStringList parts;
        for (int i = 0; i < grid->accessiblePartCount(); ++i)
            parts.append(grid->accessiblePart(i).name);
        const qsizetype at = parts.indexOf(QStringLiteral("Tomorrow, %1 cards").arg(count));
        QVERIFY(at >= 0);
        if (!cell->chips().isEmpty())
            QCOMPARE(parts.at(at + 1), CalendarChip::accessibilityText(cell->chips().first()));
        if (!more.isEmpty())
            QCOMPARE(parts.at(at + 1 + cell->chips().size()), more);
        QVERIFY(grid->dayRect(index).height() >= (view == QLatin1String("week") ? 320 : width < BoardCalendarView::wideFrom ? 48 : 96));
    }

    // 9 March 2025 lasts 23 hours in New York and 2 November 25: each is still one cell, one key.
    void daylightSavingDays_data()
    {
        QTest::addColumn<QDateTime>("anchor");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("changeDay");
        QTest::newRow("23 hours") << QDateTime(QDate(2025, 3, 9), QTime(12, 0), QTimeZone::utc()) << "2025-02-23"
                                  << "2025-03-09";
        QTest::newRow("25 hours") << QDateTime(QDate(2025, 11, 2), QTime(12, 0), QTimeZone::utc()) << "2025-10-26"
                                  << "2025-11-02";
    }
    void daylightSavingDays()
    {
        QFETCH(QDateTime, anchor);
        QFETCH(QString, changeDay);
        const QString next = QDate::fromString(changeDay, Qt::ISODate).addDays(1).toString(Qt::ISODate);
        Fixture c({card("on", "On the day", changeDay), card("after", "The day after", next)});
        c.state()->setClock([anchor] { return anchor; });
        const QStringList keys = c.state()->dayKeys();
        QCOMPARE(keys.size(), 42);
        QTEST(keys.first(), "first");
        for (int i = 1; i < keys.size(); ++i)
            QCOMPARE(QDate::fromString(keys.at(i - 1), Qt::ISODate).daysTo(QDate::fromString(keys.at(i), Qt::ISODate)),
                     1);
        QCOMPARE(c.cell(changeDay)->chips().size(), 1);
        QCOMPARE(c.cell(changeDay)->chips().first().card.id, QStringLiteral("on"));
        QCOMPARE(c.cell(next)->chips().first().card.id, QStringLiteral("after"));
        QVERIFY(c.cell(changeDay)->isToday);

        c.state()->setViewRaw(QStringLiteral("week"));
        QCOMPARE(c.state()->dayKeys().first(), changeDay); // both changes fall on a Sunday
        QCOMPARE(c.state()->dayKeys().size(), 7);
        c.view->resize(600, 900);
        QCoreApplication::processEvents();
        QVERIFY(c.view->showsWeekSections());
        QCOMPARE(c.view->weekSections().first()->heading(),
                 QLocale().toString(QDate::fromString(changeDay, Qt::ISODate), QStringLiteral("ddd d MMM")));
        QVERIFY(!c.view->weekSections().first()->showsDash());
        QVERIFY(c.view->weekSections().at(3)->showsDash());
    }

    void chipMenu()
    {
        Fixture c({card("dated", "Dated & done", "2025-03-14"), card("undated", "Undated")});
        const auto menuOf = [&](const QString &id) {
            QMenu menu;
            for (const PlannerCard &card : c.store->cards())
                if (card.id == id)
                    CalendarChip::fillMenu(&menu, c.state(), card);
            return menuTexts(&menu);
        };
        QCOMPARE(menuOf("dated"), (QStringList{"Move to date\u2026", "Remove date", "Open card"}));
        QCOMPARE(menuOf("undated"), (QStringList{"Move to date\u2026", "Open card"}));
        c.state()->selectDay(QStringLiteral("2025-03-13"));
        QCOMPARE(menuOf("dated"), (QStringList{"Move to date\u2026", "Move to Tomorrow", "Remove date", "Open card"}));
        c.state()->selectDay(QStringLiteral("2025-03-14"));
        QCOMPARE(menuOf("dated"), (QStringList{"Move to date\u2026", "Remove date", "Open card"}));
        QCOMPARE(menuOf("undated"), (QStringList{"Move to date\u2026", "Move to In 2 days", "Open card"}));

        // Accessibility text and who may drag.
        const CardCalendarEntry overdue{card("x", "Launch", "2025-03-01"), CardCalendarEntry::Kind::Due, true};
        QCOMPARE(CalendarChip::accessibilityText(overdue), QStringLiteral("Launch, YouTube, overdue"));
        const CardCalendarEntry shipped{published("p", "Shipped", "2025-03-02T10:00:00Z"),
                                        CardCalendarEntry::Kind::Published, false};
        QCOMPARE(CalendarChip::accessibilityText(shipped), QStringLiteral("Shipped, YouTube, published"));
        QVERIFY(!CalendarChip::isMovable(shipped, true));
        QVERIFY(!CalendarChip::isMovable(overdue, false));
        QVERIFY(CalendarChip::isMovable(overdue, true));
    }

    // In a month cell of about 89 points an overdue chip kept its room for "Overdue" and left the
    // title none. The title takes the room first, ending in "…"; "Overdue" shows only beside a
    // title that fits whole.
    void aChipGivesItsTitleTheRoomFirst_data()
    {
        QTest::addColumn<qreal>("width");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("overdue");
        QTest::addColumn<bool>("markShows");
        QTest::newRow("month cell, overdue") << 89.0 << QStringLiteral("Launch trailer") << true << false;
        QTest::newRow("month cell, on time") << 89.0 << QStringLiteral("Launch trailer") << false << false;
        QTest::newRow("wide, overdue, short title") << 240.0 << QStringLiteral("Intro") << true << true;
        QTest::newRow("wide, overdue, long title")
            << 240.0 << QStringLiteral("A title much longer than the chip is wide, by far") << true << false;
    }
    void aChipGivesItsTitleTheRoomFirst()
    {
        QFETCH(qreal, width);
        QFETCH(QString, title);
        QFETCH(bool, overdue);
        QFETCH(bool, markShows);
        const CardCalendarEntry entry{card("x", title, "2025-03-01"), CardCalendarEntry::Kind::Due, overdue};
        const QRectF rect(0, 0, width, CalendarChip::height);
        const CalendarChip::Parts parts = CalendarChip::parts(rect, entry);
        const qreal titleWidth = CalendarText::width(OFont::caption(), title);
        QVERIFY(rect.contains(parts.title));
        QVERIFY(parts.title.left() >= parts.symbol.right());
        QCOMPARE(!parts.overdue.isEmpty(), markShows);
        if (markShows) {
            QVERIFY(parts.title.width() >= titleWidth);
            QVERIFY(!parts.overdue.intersects(parts.title));
            QVERIFY(rect.contains(parts.overdue));
        } else {
            // All the room after the symbol, up to the inner edge.
            QCOMPARE(parts.title.right(), rect.right() - 5);
        }
        // The title shows at least its first letters and "…".
        QVERIFY(parts.title.width() >= CalendarText::width(OFont::caption(), title.left(3) + QChar(0x2026)));
    }

    void moveSheetOpensOnTheDueDay()
    {
        Fixture c({card("dated", "Dated", "2025-03-14"), card("undated", "Undated")});
        c.state()->beginMove(c.store->cards().first());
        QTRY_VERIFY(c.view->moveSheet());
        QCOMPARE(c.view->moveSheet()->chosenKey(), QStringLiteral("2025-03-14"));
        c.view->moveSheet()->cancelButton()->click();
        QTRY_VERIFY(!c.view->moveSheet());
        QCOMPARE(c.state()->moving(), std::nullopt);
        QCOMPARE(c.dueOf("dated"), std::optional<QString>("2025-03-14"));

        c.state()->beginMove(c.store->cards().last());
        QTRY_VERIFY(c.view->moveSheet());
        QCOMPARE(c.view->moveSheet()->chosenKey(), QStringLiteral("2025-03-12"));
        c.view->moveSheet()->picker()->setSelectedDate(QDate(2025, 3, 21));
        c.view->moveSheet()->moveButton()->click();
        QCOMPARE(c.state()->moving(), std::nullopt);
        QCOMPARE(c.dueOf("undated"), std::optional<QString>("2025-03-21"));
        QCOMPARE(c.cell(QStringLiteral("2025-03-21"))->chips().first().card.id, QStringLiteral("undated"));
    }

    void keyboard()
    {
        Fixture c({card("a", "Alpha", "2025-03-12")});
        CalendarMonthGrid *grid = c.view->grid();
        grid->setFocus();
        QCOMPARE(c.state()->selectedDay(), std::optional<QString>("2025-03-12"));
        QTest::keyClick(grid, Qt::Key_Return);
        QCOMPARE(c.opened, QList<QString>{"a"});
        QTest::keyClick(grid, Qt::Key_Right);
        QCOMPARE(c.state()->selectedDay(), std::optional<QString>("2025-03-13"));
        // The day with the keyboard is the one announced as focused.
        QCOMPARE(grid->accessiblePart(grid->accessibleFocusPart()).name, QStringLiteral("Tomorrow, 0 cards"));
        QVERIFY(grid->accessiblePart(grid->accessibleFocusPart()).state.focused);
        QTest::keyClick(grid, Qt::Key_Down);
        QTest::keyClick(grid, Qt::Key_Down);
        QTest::keyClick(grid, Qt::Key_Down);
        QCOMPARE(c.state()->selectedDay(), std::optional<QString>("2025-04-03"));
        QTest::keyClick(grid, Qt::Key_Down); // beyond the grid: the page turns
        QCOMPARE(c.state()->selectedDay(), std::optional<QString>("2025-04-10"));
        QCOMPARE(c.view->header()->rangeTitle(), QStringLiteral("April 2025"));
        QTest::keyClick(grid, Qt::Key_Right, Qt::ControlModifier);
        QCOMPARE(c.view->header()->rangeTitle(), QStringLiteral("May 2025"));
        QTest::keyClick(grid, Qt::Key_T);
        QCOMPARE(c.view->header()->rangeTitle(), QStringLiteral("March 2025"));
        QCOMPARE(c.state()->selectedDay(), std::optional<QString>("2025-03-12"));
    }

    // The days are painted by one widget: a click on a chip opens its card, a click beside the
    // chips selects the day, and a drag highlights only the day under the pointer and drops there.
    void pointerAndDrag()
    {
        Fixture c({card("a", "Alpha", "2025-03-12"), card("b", "Beta", "2025-03-13")});
        CalendarMonthGrid *grid = c.view->grid();
        const int a = grid->dayIndex(QStringLiteral("2025-03-12"));
        QTest::mouseClick(grid, Qt::LeftButton, {}, grid->chipRect(a, 0).center().toPoint());
        QCOMPARE(c.opened, QList<QString>{"a"});
        QTest::mouseClick(grid, Qt::LeftButton, {}, grid->dayRect(a).bottomRight().toPoint() - QPoint(6, 6));
        QCOMPARE(c.state()->selectedDay(), std::optional<QString>("2025-03-12"));
        QCOMPARE(c.opened.size(), 1);

        QMimeData mime;
        mime.setText(QStringLiteral("b"));
        const QPoint first = c.inDay(QStringLiteral("2025-03-20"), QPoint(30, 60));
        const QPoint second = c.inDay(QStringLiteral("2025-03-21"), QPoint(30, 60));
        const auto dragTo = [&](QPoint at) {
            QDragMoveEvent move(at, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(grid, &move);
            return move.isAccepted();
        };
        QDragEnterEvent enter(first, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(grid, &enter);
        QVERIFY(enter.isAccepted());
        QCOMPARE(c.state()->dropTarget(), std::optional<QString>("2025-03-20"));
        QVERIFY(dragTo(second));
        QCOMPARE(c.state()->dropTarget(), std::optional<QString>("2025-03-21"));
        QVERIFY(!dragTo(QPoint(10, 4))); // the weekday header is no day
        QCOMPARE(c.state()->dropTarget(), std::nullopt);
        QVERIFY(dragTo(second));
        QDragLeaveEvent leave;
        QCoreApplication::sendEvent(grid, &leave);
        QCOMPARE(c.state()->dropTarget(), std::nullopt);

        QCoreApplication::sendEvent(grid, &enter);
        QVERIFY(dragTo(second));
        QDropEvent drop(QPointF(second), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(grid, &drop);
        QVERIFY(drop.isAccepted());
        QCOMPARE(c.dueOf(QStringLiteral("b")), std::optional<QString>("2025-03-21"));
        QCOMPARE(c.cell(QStringLiteral("2025-03-21"))->chips().first().card.id, QStringLiteral("b"));
        QCOMPARE(c.state()->dropTarget(), std::nullopt);
    }

    // Each change of the store's cards places again only the cards it touched; whatever the
    // change, the calendar stays the one a fresh build of the store's cards gives.
    void calendarFollowsTheStore()
    {
        Fixture c({card("a", "Alpha", "2025-03-12"), card("b", "Beta", "2025-03-13"), card("u", "Undated"),
                   card("z", "Zeta", "2025-03-10", QStringLiteral("scripting"))});
        BoardCalendarState *state = c.state();
        const auto fresh = [&] {
            return CardCalendarRules::build(c.store->cards(), state->filters(), fixedNow, BoardCalendarState::zone());
        };
        const auto same = [&] {
            const CardCalendar built = fresh();
            return state->calendar().byDay == built.byDay && state->calendar().undated == built.undated
                && state->calendar().overdueCount == built.overdueCount;
        };
        QVERIFY(same());
        QSignalSpy changed(state, &BoardCalendarState::changed);
        // Refused by the unreachable backend: the move shows at once, then goes back.
        state->move(c.store->cards().at(0), QStringLiteral("2025-03-10"));
        QCOMPARE(state->calendar().entries(QStringLiteral("2025-03-10")).size(), 2);
        QVERIFY(same());
        QTRY_COMPARE(c.dueOf(QStringLiteral("a")), std::optional<QString>("2025-03-12"));
        QVERIFY(same());
        state->move(c.store->cards().at(2), QStringLiteral("2025-03-10"));
        state->move(c.store->cards().at(1), std::nullopt);
        QVERIFY(same());
        QCOMPARE(state->calendar().undated.size(), 1);
        QTRY_COMPARE(c.dueOf(QStringLiteral("u")), std::nullopt);
        QTRY_COMPARE(c.dueOf(QStringLiteral("b")), std::optional<QString>("2025-03-13"));
        QVERIFY(same());
        state->setStage(QStringLiteral("scripting"), true);
        QVERIFY(same());
        QCOMPARE(state->calendar().byDay.size(), 1);
        QVERIFY(changed.size() >= 5);
        QCOMPARE(c.cell(QStringLiteral("2025-03-12"))->entries.size(), 0);
    }

    // Chip titles, day numbers and "+N more" keep their shaped lines between paints, and draw
    // exactly what the shared painting draws: elided, centred, with line breaks, tabs, markup-like
    // text, right-to-left and emoji, at one and two device pixels per point.
    void cachedTextDrawsAsPaintingDoes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("alignment");
        QTest::addColumn<qreal>("ratio");
        const int left = Qt::AlignLeft | Qt::AlignVCenter;
        const int centre = Qt::AlignCenter;
        QTest::newRow("fits") << QStringLiteral("Launch trailer") << left << 1.0;
        QTest::newRow("elided") << "A title far too long for a chip of the month grid" << left << 1.0;
        QTest::newRow("elided, two pixels a point") << "A title far too long for a chip of the month" << left << 2.0;
        QTest::newRow("day number") << "12" << centre << 1.0;
        QTest::newRow("centred and elided") << "A centred title wider than its box" << centre << 2.0;
        QTest::newRow("line break and tab") << "Two\nlines\tand a tab" << left << 1.0;
        QTest::newRow("markup and ampersand") << "<b>Q&A</b> &amp; more" << left << 1.0;
        QTest::newRow("right to left") << "\u05E9\u05DC\u05D5\u05DD world" << left << 1.0;
        QTest::newRow("trailing spaces") << "Ends in spaces   " << centre << 1.0;
        QTest::newRow("emoji") << "Recap \U0001F3AC\U0001F525" << left << 1.0;
        QTest::newRow("empty") << "" << left << 1.0;
    }
    void cachedTextDrawsAsPaintingDoes()
    {
        QFETCH(QString, text);
        QFETCH(int, alignment);
        QFETCH(qreal, ratio);
        const QRectF box(13.5, 4, 120, 16);
        const auto draw = [&](bool cached) {
            QImage image((QSizeF(160, 24) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(ratio);
            image.fill(Qt::white);
            QPainter painter(&image);
            for (int pass = 0; pass < 2; ++pass) { // the second paint reads the kept line
                image.fill(Qt::white);
                if (cached)
                    CalendarText::paint(painter, box, text, OFont::caption(), Qt::black, Qt::Alignment(alignment));
                else
                    Painting::text(painter, box, text, OFont::caption(), Qt::black, Qt::Alignment(alignment));
            }
            return image;
        };
        const QImage painted = draw(false);
        QImage blank(painted.size(), painted.format());
        blank.setDevicePixelRatio(painted.devicePixelRatio());
        blank.fill(Qt::white);
        QCOMPARE(painted == blank, text.isEmpty());
        QCOMPARE(draw(true), painted);
    }

    void filters()
    {
        Fixture c({card("a", "Alpha", "2025-03-12"), card("u", "Undated"),
                    published("p", "Shipped", "2025-03-02T10:00:00Z")});
        CalendarHeader *header = c.view->header();
        QCOMPARE(header->filterButton()->accessibleName(), QStringLiteral("Filters"));
        c.state()->setShowPublished(true);
        QCOMPARE(header->filterButton()->accessibleName(), QStringLiteral("Filters"));
        c.state()->setStage(CardCalendarRules::publishedFilterKey, true);
        QCOMPARE(header->filterButton()->accessibleName(), QStringLiteral("Filters (on)"));
        QCOMPARE(c.state()->summary(), QStringLiteral("0 due \u00B7 1 published"));
        QVERIFY(c.view->tray()->showsEmptyText());
        c.state()->setShowPublished(false);
        QCOMPARE(header->filterButton()->accessibleName(), QStringLiteral("Filters (on)"));
        emit header->filterMenu()->aboutToShow();
        QVERIFY(!menuTexts(header->filterMenu()).contains(QStringLiteral("Published")));
        QVERIFY(menuTexts(header->filterMenu()).contains(QStringLiteral("Clear filters")));
        c.state()->clearFilters();
        QCOMPARE(c.state()->summary(), QStringLiteral("1 due"));
        QVERIFY(c.view->tray()->showsList());
    }

    void pictures_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("view");
        QTest::addColumn<QSize>("size");
        QTest::newRow("month wide") << "calendar-month-wide" << "month" << QSize(1180, 860);
        QTest::newRow("month narrow") << "calendar-month-narrow" << "month" << QSize(600, 1100);
        QTest::newRow("week wide") << "calendar-week-wide" << "week" << QSize(1180, 560);
        QTest::newRow("week narrow") << "calendar-week-narrow" << "week" << QSize(600, 1400);
        // Cells of about 89 points, past days full of overdue cards: their titles must still read.
        QTest::newRow("month crowded") << "calendar-month-crowded" << "month" << QSize(900, 860);
    }
    void pictures()
    {
        QFETCH(QString, name);
        QFETCH(QString, view);
        QFETCH(QSize, size);
        QSettings().setValue(QLatin1String(BoardCalendarState::viewKey), view);
        QList<PlannerCard> cards{card("a", "Morning routine vlog", "2025-03-10"),
                                 card("b", "Studio tour & <b>gear</b>", "2025-03-12", "scripting"),
                                 card("c", "Late edit", "2025-03-04", "in_editing"),
                                 card("d", "Sponsor read", "2025-03-12", "in_production"),
                                 card("e", "Shorts batch", "2025-03-12"),
                                 card("f", "Q&A stream", "2025-03-12", "ready_to_post"),
                                 card("g", "Undated idea"),
                                 card("h", "Another undated idea with a long title that will not fit"),
                                 published("p", "Shipped video", "2025-03-11T15:00:00Z")};
        cards[1].platform = ContentPlatform::Instagram;
        cards[3].platform = ContentPlatform::Podcast;
        if (name == QStringLiteral("calendar-month-crowded")) {
            const QStringList titles{QStringLiteral("Morning routine vlog"), QStringLiteral("Sponsor read"),
                                     QStringLiteral("Shorts batch"), QStringLiteral("Studio tour")};
            for (int i = 0; i < 400; ++i)
                cards.append(card(QStringLiteral("many%1").arg(i), titles.at(i % titles.size()),
                                  QDate(2025, 3, 1 + i % 31).toString(Qt::ISODate)));
        }
        Fixture c(cards, size);
        c.state()->setShowPublished(true);
        c.state()->selectDay(QStringLiteral("2025-03-12"));
        for (Appearance appearance : {Appearance::Light, Appearance::Dark})
            Pictures::render(*c.view, appearance, name);
    }

    void moveSheetPicture()
    {
        Fixture c({card("a", "Morning routine vlog", "2025-03-14")});
        c.state()->beginMove(c.store->cards().first());
        QTRY_VERIFY(c.view->moveSheet());
        MoveToDateSheet *sheet = c.view->moveSheet();
        sheet->resize(380, 460);
        for (Appearance appearance : {Appearance::Light, Appearance::Dark})
            Pictures::render(*sheet, appearance, QStringLiteral("calendar-move-sheet"));
        sheet->reject();
    }
};

QTEST_MAIN(TestBoardCalendar)
#include "tst_boardcalendar.moc"
