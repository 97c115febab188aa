/*
 * Checks what the widgets show, which link or tick a click produces, and how the manager opens and
 * places their windows. Small builders make a snapshot by hand and wrap it in an entry; the text
 * and row rules are tested on that entry directly, while the click and picture tests create real
 * views and paint them without showing them. Settings and the Theme are shared by the whole
 * process, so initTestCase sets them up before the tests, and tests that switch widgets on switch
 * them off again.
 */
#include "OlvarWidgets/ApplicationAppearance.h"
#include "OlvarWidgets/BoardGlanceView.h"
#include "OlvarWidgets/QuickAddView.h"
#include "OlvarWidgets/TodayTasksView.h"
#include "OlvarWidgets/WidgetHost.h"
#include "OlvarWidgets/WidgetManager.h"
#include "OlvarWidgets/WidgetPieces.h"
#include "OlvarWidgets/WidgetPlacement.h"
#include "OlvarWidgets/WidgetWindow.h"
#include "tests/OlvarUI/Pictures.h"

#include "OlvarUI/Theme/Tokens.h"

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {
WidgetSnapshot::Todo todo(const QString &id, bool done, int priority = 0)
{
    return {id, QStringLiteral("Task ") + id, done, priority};
}

// `open` open tasks, then `done` completed ones, with the counters the application would write.
WidgetSnapshot dayOf(int open, int done, int overdue = 0)
{
    // dayOf(5, 2) gives o0 to o4 and then d0 and d1, with openCount 5 and doneCount 2. The
    // priorities of the open tasks cycle through 0 to 3, so o4 has priority 0 again.
    WidgetSnapshot s;
    for (int i = 0; i < open; ++i)
        s.todayTodos.append(todo(QStringLiteral("o%1").arg(i), false, i % 4));
    for (int i = 0; i < done; ++i)
        s.todayTodos.append(todo(QStringLiteral("d%1").arg(i), true, 2));
    s.openCount = open;
    s.doneCount = done;
    s.overdueCount = overdue;
    s.userID = QStringLiteral("u-1");
    s.todayKey = QStringLiteral("2026-03-10");
    return s;
}

// isToday is handed in and not worked out from the snapshot's todayKey, so a test can mark the
// very same day as stale.
OlvarEntry entryOf(std::optional<WidgetSnapshot> snapshot, bool isToday = true)
{
    return {QDateTime(QDate(2026, 3, 10), QTime(9, 0)), std::move(snapshot), isToday};
}

QStringList ids(const QList<WidgetSnapshot::Todo> &rows)
{
    QStringList list;
    for (const auto &t : rows)
        list.append(t.id);
    return list;
}

// The day the pictures show: long titles, every priority, an overdue task, a long custom stage.
WidgetSnapshot pictureDay()
{
    // The counters are set by hand because adding to the lists does not change them.
    WidgetSnapshot s = OlvarProvider::preview();
    s.todayTodos.prepend({QStringLiteral("0"),
                          QStringLiteral("Storyboard the behind-the-scenes cut for the sponsor's long-form review"),
                          false, 1});
    s.openCount = 4;
    s.overdueCount = 2;
    s.boardCounts.append({QStringLiteral("final_colour_grading"), QStringLiteral("Final_colour_grading"), 12});
    s.boardCounts.append({QStringLiteral("archived"), QStringLiteral("Published"), 40});
    return s;
}
} // namespace

class TestWidgetViews : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        // The group folder and the bus address come from the environment, so both are changed
        // here, before a test creates a host or a view.
        qputenv("OLVAR_GROUP_DIR", m_home.filePath(QStringLiteral("group")).toUtf8());
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        // Drops settings kept from an earlier run, such as a widget that was still switched on.
        QSettings().clear();
        Theme::install(*qApp);
    }

    // moreOpen counts only the open tasks that got no row. Medium has room for three rows, so 5
    // open tasks leave 2 over; large stops at eight, so 10 open tasks leave 2 over.
    void todayRows_data()
    {
        QTest::addColumn<int>("family");
        QTest::addColumn<int>("open");
        QTest::addColumn<int>("done");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<int>("moreOpen");
        QTest::newRow("medium, 5 open, 2 done") << int(WidgetFamily::Medium) << 5 << 2
                                                << QStringList{"o0", "o1", "o2"} << 2;
        QTest::newRow("large, 5 open, 2 done")
            << int(WidgetFamily::Large) << 5 << 2 << QStringList{"o0", "o1", "o2", "o3", "o4", "d0", "d1"} << 0;
        QTest::newRow("large caps at 8") << int(WidgetFamily::Large) << 10 << 0
                                         << QStringList{"o0", "o1", "o2", "o3", "o4", "o5", "o6", "o7"} << 2;
        // Open tasks take the rows first and completed ones fill the rest. Of the 4 completed
        // tasks two find no row, yet moreOpen stays 0 because they are not open.
        QTest::newRow("medium, 1 open, 4 done") << int(WidgetFamily::Medium) << 1 << 4
                                                << QStringList{"o0", "d0", "d1"} << 0;
    }
    void todayRows()
    {
        QFETCH(int, family);
        QFETCH(int, open);
        QFETCH(int, done);
        QFETCH(QStringList, rows);
        QFETCH(int, moreOpen);
        const TodayTasksView::Content c = TodayTasksView::contentOf(entryOf(dayOf(open, done)), WidgetFamily(family));
        QCOMPARE(ids(c.rows), rows);
        QCOMPARE(c.moreOpen, moreOpen);
    }

    void todayTexts()
    {
        using V = TodayTasksView;
        // The content is built for the medium size; emptyText gets its family separately, so one
        // content can be tried with the wording of several sizes.
        const auto content = [](const WidgetSnapshot &s, bool isToday = true) {
            return V::contentOf(entryOf(s, isToday), WidgetFamily::Medium);
        };
        // A day that is not the entry's shows nothing of it.
        const V::Content stale = content(dayOf(3, 2, 4), false);
        QVERIFY(stale.rows.isEmpty());
        QCOMPARE(V::progressText(stale), QString());
        QCOMPARE(stale.overdueCount, 0);
        QCOMPARE(V::emptyText(stale, WidgetFamily::Small), QStringLiteral("Nothing today"));
        QCOMPARE(V::emptyText(stale, WidgetFamily::Medium), QStringLiteral("Nothing scheduled today"));
        // The text is the completed count over the sum of open and completed: 2 done and 3 open
        // give 2/5. With a sum of 0 there is no text at all, not 0/0.
        QCOMPARE(V::progressText(content(dayOf(3, 0))), QStringLiteral("0/3"));
        QCOMPARE(V::progressText(content(dayOf(3, 2))), QStringLiteral("2/5"));
        QCOMPARE(V::progressText(content(dayOf(0, 0))), QString());
        // The list is empty but one task counts as done, and this counter alone turns the text
        // from nothing scheduled into all done.
        WidgetSnapshot allDone = dayOf(0, 0);
        allDone.doneCount = 1;
        QCOMPARE(V::emptyText(content(allDone), WidgetFamily::Small), QStringLiteral("All done \U0001F389"));
        QCOMPARE(V::emptyText(content(allDone), WidgetFamily::Large), QStringLiteral("All done for today \U0001F389"));
        // Rows come from the list, the empty texts only from an empty list.
        WidgetSnapshot onlyDone = dayOf(0, 2);
        // The counter now contradicts the list, which still holds two completed tasks. Both must
        // get a row, so the rows cannot depend on doneCount.
        onlyDone.doneCount = 0;
        QCOMPARE(content(onlyDone).rows.size(), 2);
    }

    void boardAndQuickAddTexts()
    {
        WidgetSnapshot s = dayOf(2, 0);
        QCOMPARE(BoardGlanceView::boardLine(s), QStringLiteral("Pipeline"));
        // A snapshot starts with a title that reads Pipeline; without a title the line is empty
        // and does not fall back to that word.
        s.boardTitle = QString();
        QCOMPARE(BoardGlanceView::boardLine(s), QString());
        for (int i = 0; i < 6; ++i)
            s.boardCounts.append({QStringLiteral("s%1").arg(i), QStringLiteral("S%1").arg(i), 1});
        // Six stages with one card each add up to 6, and an entry without a snapshot counts as 0.
        QCOMPARE(BoardGlanceView::pipelineTotal(entryOf(s)), 6);
        QCOMPARE(BoardGlanceView::pipelineTotal(entryOf(std::nullopt)), 0);

        QCOMPARE(QuickAddView::statusLine(entryOf(dayOf(1, 0))), QStringLiteral("1 open today"));
        // Three tasks are open, but the day is not the entry's, so the line reads the same as for
        // a day with none open.
        QCOMPARE(QuickAddView::statusLine(entryOf(dayOf(3, 0), false)), QStringLiteral("Nothing today yet"));
        QCOMPARE(QuickAddView::statusLine(entryOf(dayOf(0, 5))), QStringLiteral("Nothing today yet"));
    }

    void stageLabelsShrinkThenElide()
    {
        const QFont font = WidgetPieces::font(9, QFont::Medium);
        const QString label = QStringLiteral("Final_colour_grading_and_mastering");
        // Widths are taken as shares of the label's measured width, so the test does not depend on
        // which font the machine has.
        const qreal natural = QFontMetricsF(font).horizontalAdvance(label);
        QCOMPARE(WidgetPieces::shrunkFont(label, font, natural + 1, 0.7).pixelSize(), 9);
        // At 85 percent of the width the font shrinks in proportion: 9 * 0.85 is 7.65, rounded to
        // 8 pixels.
        QCOMPARE(WidgetPieces::shrunkFont(label, font, natural * 0.85, 0.7).pixelSize(), qRound(9 * 0.85));
        // At 30 percent the lower limit of 0.7 holds: 9 * 0.7 is 6.3, so the font stays at 6
        // pixels although the label is still too wide.
        QCOMPARE(WidgetPieces::shrunkFont(label, font, natural * 0.3, 0.7).pixelSize(), qRound(9 * 0.7));
    }

    void clicksOpenLinksOrTick()
    {
        // Signed out: every widget is the tile that opens Tasks.
        for (const WidgetDescription &d : widgetBundle())
            for (WidgetFamily family : d.families) {
                std::unique_ptr<WidgetView> view(WidgetView::create(d.kind, family));
                view->setEntry(entryOf(std::nullopt));
                // The view is never shown, so grab() makes it paint once before it is clicked.
                view->grab();
                QSignalSpy links(view.get(), &WidgetView::linkActivated);
                QTest::mouseClick(view.get(), Qt::LeftButton, {}, QPoint(60, 60));
                // value(0) gives an empty default when no signal came, so a missing link fails the
                // comparison instead of reading past the end of the list.
                QCOMPARE(links.value(0).value(0).toUrl(), WidgetLinks::tasks());
            }
        // The link a click on the widget's own ground opens; nullopt means that it must open
        // nothing, as in the medium list, where only single areas react.
        const QList<std::tuple<WidgetKind, WidgetFamily, std::optional<QUrl>>> whole = {
            {WidgetKind::TodayTasks, WidgetFamily::Small, WidgetLinks::tasks()},
            {WidgetKind::TodayTasks, WidgetFamily::Medium, std::nullopt},
            {WidgetKind::BoardGlance, WidgetFamily::Medium, WidgetLinks::firstCard()},
            {WidgetKind::QuickAdd, WidgetFamily::Small, WidgetLinks::newTask()},
        };
        for (const auto &[kind, family, link] : whole) {
            std::unique_ptr<WidgetView> view(WidgetView::create(kind, family));
            view->setEntry(entryOf(dayOf(2, 1)));
            view->grab();
            QSignalSpy links(view.get(), &WidgetView::linkActivated);
            // The point lies 20 pixels from the right edge at half height, which in the medium
            // list must be neither a checkbox nor a link.
            QTest::mouseClick(view.get(), Qt::LeftButton, {}, QPoint(view->width() - 20, view->height() / 2));
            QCOMPARE(links.isEmpty(), !link.has_value());
            if (link)
                QCOMPARE(links.value(0).value(0).toUrl(), *link);
        }

        // In the list, a checkbox ticks its own task and opens nothing; the overdue line opens Tasks.
        TodayTasksView list(WidgetFamily::Medium);
        list.setEntry(entryOf(dayOf(2, 1, 3)));
        list.grab();
        QSignalSpy ticks(&list, &WidgetView::toggleRequested);
        QSignalSpy links(&list, &WidgetView::linkActivated);
        // Two open tasks and one completed task give three checkboxes in row order, at 0 to 2, and
        // the overdue line follows at 3.
        QCOMPARE(list.hotspots().size(), 4);
        QCOMPARE(list.hotspots()[1].toggleID, QStringLiteral("o1"));
        QTest::mouseClick(&list, Qt::LeftButton, {}, list.hotspots()[1].rect.center().toPoint());
        QCOMPARE(ticks.value(0).value(0).toString(), QStringLiteral("o1"));
        QVERIFY(links.isEmpty());
        QCOMPARE(list.hotspots()[3].name, QStringLiteral("3 overdue"));
        QTest::mouseClick(&list, Qt::LeftButton, {}, list.hotspots()[3].rect.center().toPoint());
        QCOMPARE(links.value(0).value(0).toUrl(), WidgetLinks::tasks());
        // The click on the overdue line must not have ticked a task as well, so the count is still
        // the one from o1.
        QCOMPARE(ticks.size(), 1);
    }

    void pictures()
    {
        const QList<std::pair<QString, OlvarEntry>> states = {
            {QStringLiteral("signed-out"), entryOf(std::nullopt)},
            {QStringLiteral("today"), entryOf(pictureDay())},
            {QStringLiteral("not-today"), entryOf(pictureDay(), false)},
        };
        for (const WidgetDescription &d : widgetBundle())
            for (WidgetFamily family : d.families)
                for (const auto &[state, entry] : states) {
                    std::unique_ptr<WidgetView> view(WidgetView::create(d.kind, family));
                    // One view is drawn in both appearances, so it has to pick up the new colours
                    // without being created again.
                    view->setEntry(entry);
                    for (Appearance appearance : {Appearance::Light, Appearance::Dark}) {
                        const QString name = QStringLiteral("widget-%1-%2-%3")
                                                 .arg(d.id, familyName(family).toLower(), state);
                        const QImage image = Pictures::render(*view, appearance, name);
                        QCOMPARE(image.size(), widgetSize(family));
                        // The paper ground, inside the rounded corners, in the appearance's colour.
                        QVERIFY2(Pictures::near(image.pixelColor(4, image.height() / 2), oColor(OColors::paper)),
                                 qPrintable(name));
                        // Either ink will do, since the states differ in the text they draw; a
                        // picture with neither would be an empty tile.
                        QVERIFY2(Pictures::contains(image, image.rect(), oColor(OColors::inkSecondary), 30)
                                     || Pictures::contains(image, image.rect(), oColor(OColors::ink), 30),
                                 qPrintable(name));
                    }
                }
    }

    void managerGallery()
    {
        WidgetHost host;
        WidgetManager manager(host);
        manager.resize(1000, 1240);
        for (Appearance appearance : {Appearance::Light, Appearance::Dark})
            Pictures::render(manager, appearance, QStringLiteral("widget-manager"));
        // The product's switches and buttons, none of the system's.
        QVERIFY(manager.findChildren<QCheckBox *>().isEmpty());
        QVERIFY(manager.findChildren<QPushButton *>().isEmpty());
        manager.setShown(WidgetKind::QuickAdd, WidgetFamily::Small, true);
        QVERIFY(manager.isShown(WidgetKind::QuickAdd, WidgetFamily::Small));
        // The key joins the widget's id, the family in lower case and "shown". Reading it through
        // a new QSettings object proves that the choice was stored and not just remembered by the
        // manager.
        QVERIFY(QSettings().value(QStringLiteral("widgets/OlvarQuickAdd-small/shown")).toBool());
        manager.setShown(WidgetKind::QuickAdd, WidgetFamily::Small, false);
        QVERIFY(!manager.isShown(WidgetKind::QuickAdd, WidgetFamily::Small));
    }

    // The screen is 1024 by 768 and the new widget 170 by 170. After a widget at x 800 the next
    // would end beyond 800 + 170 + 170 = 1140, so it starts a new row. At y 600 a new row would
    // end beyond 940, so placing starts again at the top left.
    void placement_data()
    {
        QTest::addColumn<std::optional<QRect>>("last");
        QTest::addColumn<QPoint>("expected");
        const int g = WidgetPlacement::gap;
        QTest::newRow("the first") << std::optional<QRect>() << QPoint(g, g);
        QTest::newRow("beside the last") << std::optional<QRect>(QRect(g, g, 170, 170)) << QPoint(g + 170 + g, g);
        QTest::newRow("the row is full: below, from the left")
            << std::optional<QRect>(QRect(800, g, 170, 170)) << QPoint(g, g + 170 + g);
        QTest::newRow("the screen is full: back at the top")
            << std::optional<QRect>(QRect(800, 600, 170, 170)) << QPoint(g, g);
    }
    void placement()
    {
        QFETCH(std::optional<QRect>, last);
        QFETCH(QPoint, expected);
        QCOMPARE(WidgetPlacement::next(last, QSize(170, 170), QRect(0, 0, 1024, 768)), expected);
    }

    // Widgets switched on one after the other stand side by side, never on each other.
    void newWidgetsStandBesideEachOther()
    {
        // Positions and switches left by earlier tests would otherwise decide where the windows
        // open.
        QSettings().clear();
        WidgetHost host;
        WidgetManager manager(host);
        manager.setShown(WidgetKind::TodayTasks, WidgetFamily::Small, true);
        manager.setShown(WidgetKind::QuickAdd, WidgetFamily::Small, true);
        manager.setShown(WidgetKind::BoardGlance, WidgetFamily::Medium, true);
        const QRect first = manager.window(WidgetKind::TodayTasks, WidgetFamily::Small)->frameGeometry();
        const QRect second = manager.window(WidgetKind::QuickAdd, WidgetFamily::Small)->frameGeometry();
        const QRect third = manager.window(WidgetKind::BoardGlance, WidgetFamily::Medium)->frameGeometry();
        QVERIFY(!first.intersects(second) && !second.intersects(third) && !first.intersects(third));
        // QRect::right() is the last column inside the rectangle: with left 0 and width 170 it is
        // 169. The added 1 gives the first free column, and the gap follows from there.
        QCOMPARE(second.left(), first.right() + 1 + WidgetPlacement::gap);
        // Switches the three widgets off again so that the test does not leave them stored as
        // shown.
        for (const auto &[kind, family] : {std::pair{WidgetKind::TodayTasks, WidgetFamily::Small},
                                           std::pair{WidgetKind::QuickAdd, WidgetFamily::Small},
                                           std::pair{WidgetKind::BoardGlance, WidgetFamily::Medium}})
            manager.setShown(kind, family, false);
    }

    // Where the desktop cannot show through the cut corners, they are the ground's colour, not
    // black; elsewhere they stay clear.
    void squareCornersWithoutAlpha()
    {
        std::unique_ptr<WidgetView> view(WidgetView::create(WidgetKind::TodayTasks, WidgetFamily::Small));
        view->setEntry(entryOf(pictureDay()));
        for (Appearance appearance : {Appearance::Light, Appearance::Dark}) {
            // Set on each pass because the pass before left the corners square; the second pass
            // therefore also proves that they turn clear again.
            view->setSquareCorners(false);
            const QImage round = Pictures::render(*view, appearance, QStringLiteral("widget-corners-round"));
            QCOMPARE(round.pixelColor(0, 0).alpha(), 0);
            view->setSquareCorners(true);
            const QImage square = Pictures::render(*view, appearance, QStringLiteral("widget-corners-square"));
            QVERIFY(Pictures::near(square.pixelColor(0, 0), oColor(OColors::paper)));
            // The paper colour alone is not enough: the corner must be fully opaque, or whatever
            // lies behind the window would still shine through.
            QCOMPARE(square.pixelColor(0, 0).alpha(), 255);
        }
    }

    // The widgets take the light or dark the user chose in the application, and follow a change.
    void appearanceFollowsTheApplication()
    {
        QSettings application(ApplicationAppearance::settingsPath(), QSettings::IniFormat);
        application.setValue(QLatin1String(Theme::settingsKey), QStringLiteral("dark"));
        // QSettings buffers its writes; sync() puts the value into the file, where the follower
        // can find it.
        application.sync();
        // Created only after the file says dark, so the first check needs no waiting: the choice
        // is taken over in the constructor.
        ApplicationAppearance follower;
        QCOMPARE(Theme::instance().appearance(), Appearance::Dark);
        application.setValue(QLatin1String(Theme::settingsKey), QStringLiteral("light"));
        application.sync();
        // The change reaches the running follower through the event loop, so the check repeats for
        // up to five seconds.
        QTRY_COMPARE_WITH_TIMEOUT(Theme::instance().appearance(), Appearance::Light, 5000);
        application.remove(QLatin1String(Theme::settingsKey));
        application.sync();
        // The Theme outlives this test, so the mode goes back to following the system.
        Theme::instance().setMode(Theme::Mode::System);
    }
};

// Widgets need a full QApplication, which the guiless main would not create.
QTEST_MAIN(TestWidgetViews)
#include "tst_widgetviews.moc"
