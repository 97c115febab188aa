/*
 * Runs the ideas inbox and the widgets around it inside one process, drives them by clicks, keys,
 * menu actions and deep links, then checks widgets, stores and rendered pictures. Cases that need
 * ideas or tags write them to the disk cache through seededStore, build a store on that cache and
 * hand it to the widget under test. Cache, QSettings and the application's appearance are shared
 * by the whole run, so cases seed again, set the view mode before building an inbox, and end in
 * the light appearance after rendering a dark one.
 */
#include "OlvarApp/Ideas/AddIdeaSheet.h"
#include "OlvarApp/Ideas/IdeaCard.h"
#include "OlvarApp/Ideas/IdeaDetailInspector.h"
#include "OlvarApp/Ideas/InboxFilterColumn.h"
#include "OlvarApp/Ideas/InboxRowButton.h"
#include "OlvarApp/Ideas/InboxView.h"
#include "OlvarApp/Ideas/TagManagerRules.h"
#include "OlvarApp/Ideas/TagManagerView.h"
#include "OlvarApp/Services/DeepLinkRouter.h"
#include "OlvarApp/Shell/ShellLook.h"

#include "OlvarData/Backend/OlvarSupabase.h"
#include "OlvarData/Boards/BoardsStore.h"
#include "OlvarData/Cache/JSONDiskCache.h"
#include "OlvarData/Ideas/IdeasStore.h"

#include "OlvarCore/Model/WorkspaceSummary.h"
#include "OlvarUI/Accessibility/PaintedAccessibility.h"
#include "OlvarUI/Accessibility/UnnamedControls.h"
#include "OlvarUI/Components/IdeaMasonryGrid.h"
#include "OlvarUI/Components/LazyRowColumn.h"
#include "OlvarUI/Components/OAlert.h"
#include "OlvarUI/Components/OSymbolButton.h"
#include "OlvarUI/Presentation/PipelineStage.h"
#include "OlvarUI/Theme/Tokens.h"

#include "tests/OlvarUI/Pictures.h"
#include "tests/Support/UnreachableBackend.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QDir>
#include <QGlyphRun>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRawFont>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextLayout>
#include <QToolButton>
#include <QVBoxLayout>

using Kind = DeepLinkRouter::Destination::Kind;

namespace {

// The user that the sample ideas, tags and stores belong to. The store that names the cache keys
// and the store that reads them are both built for this user, so the two agree on the keys.
const QString me = QStringLiteral("00000000-0000-4000-8000-000000000001");

// Pads n with zeros to twelve decimal digits, so uuid(31) ends in 000000000031. The result keeps
// the shape of a UUID, which the deep link case needs: it expects uuid(1) to be opened and a
// string of another shape to be dropped.
QString uuid(int n)
{
    return QStringLiteral("00000000-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0'));
}

// Gives each idea the same two timestamps, so time cannot tell two of them apart. The cases
// address ideas by position, such as ideas().first() for idea 1, and so count on the store keeping
// the order of the seeded list.
PlannerIdea idea(int n, const QString &title)
{
    PlannerIdea i;
    i.id = uuid(n);
    i.userId = me;
    i.title = title;
    i.createdAt = QStringLiteral("2025-05-30T09:30:00Z");
    i.updatedAt = i.createdAt;
    return i;
}

// Filled by position, so a change in the order of PlannerTag's fields changes where these values
// land. The id is a short "t1" and not a UUID, which lets the cases write an idea's tags as {"t1",
// "t2"}.
PlannerTag tag(int n, const QString &name, const QString &color)
{
    return PlannerTag{QStringLiteral("t%1").arg(n), me, std::nullopt, name, color, QString(), QString()};
}

// Collects the labels that would be seen if root were on screen. isVisibleTo asks about visibility
// relative to root, so this works on widgets that a case builds but does not show, where isVisible
// would be false for each label.
QStringList texts(const QWidget &root)
{
    QStringList found;
    for (const QLabel *label : root.findChildren<QLabel *>())
        if (label->isVisibleTo(&root))
            found << label->text();
    return found;
}

// The ideas store of a user whose ideas and tags sit in the disk caches; the backend never answers.
std::unique_ptr<IdeasStore> seededStore(const QList<PlannerIdea> &ideas, const QList<PlannerTag> &tags)
{
    // This first store serves to name the cache keys. It is built with the same arguments as the
    // returned one, so what is saved under its keys is what the returned store looks up.
    IdeasStore probe(unreachable(), me, std::nullopt);
    JSONDiskCache::save(ideas, probe.ideasCacheKey());
    JSONDiskCache::save(tags, probe.tagsCacheKey());
    // The saves may still be under way when save returns. Without this wait the store built next
    // could read a missing or older cache, and the cases look at its ideas as soon as they have
    // it.
    JSONDiskCache::waitForPendingWrites();
    return std::make_unique<IdeasStore>(unreachable(), me, std::nullopt);
}

// Five ideas chosen so that the filters give different answers. Idea 1 is a YouTube one with both
// tags, 2 is read and tagged t2, 3 is archived, 4 is a favourite, promoted and on TikTok, and 5
// has no title. Several cases rely on these positions and counts, so a change here changes the
// numbers they expect.
QList<PlannerIdea> sampleIdeas()
{
    QList<PlannerIdea> ideas{idea(1, "Desk setup tour"), idea(2, "Lighting on a budget"), idea(3, "Old archived one"),
                             idea(4, "Favourite R&D clip"), idea(5, "")};
    ideas[0].platform = ContentPlatform::Youtube;
    ideas[0].tagIds = {"t1", "t2"};
    ideas[0].note = QStringLiteral("Walk through the desk, cables and the lamp.");
    ideas[1].isRead = true;
    ideas[1].tagIds = {"t2"};
    ideas[2].isArchived = true;
    ideas[3].isFavorited = true;
    ideas[3].platform = ContentPlatform::Tiktok;
    ideas[3].promotedAt = QStringLiteral("2025-05-31T10:00:00Z");
    return ideas;
}

// The third colour is no colour key, which sends the widgets through their handling of an unknown
// one. No sample idea carries t3, so the cases that want it on an idea add it themselves.
QList<PlannerTag> sampleTags()
{
    return {tag(1, "Gear", "blue"), tag(2, "Lighting", "amber"), tag(3, "Odd colour", "nonsense")};
}

// Filled by position: a function that answers whether the user may manage, then a callback that
// does nothing. The flag is captured by value because the function is called after this one has
// returned.
InboxView::Session session(bool canManage)
{
    return {[canManage] { return canManage; }, [] {}};
}

// Asks again every 20 ms for up to five seconds. qWait runs the event loop, which lets a box open
// that depends on a later answer. The final call decides the result, so it is null when no box
// came in time.
OAlert *waitForBox(const std::function<OAlert *()> &box)
{
    QDeadlineTimer deadline(5000);
    while (!box() && !deadline.hasExpired())
        QTest::qWait(20);
    return box();
}

// Clicks the first button whose text is exactly the one given. A missing button records a failure,
// but QFAIL returns from this helper alone, so the calling case runs on to its next check.
void press(OAlert *box, const QString &text)
{
    for (QAbstractButton *button : box->buttons())
        if (button->text() == text) {
            button->click();
            // Leaves at once, since the click may close the box and its buttons should not be
            // looked at again.
            return;
        }
    QFAIL(qPrintable(QStringLiteral("no button ") + text));
}

// A row for each way the inbox shows the ideas, by the setting's value.
void inboxViewModes()
{
    QTest::addColumn<QString>("mode");
    // The row's name is for the test log; the value is what goes into the setting. It also ends
    // the name of the picture in the search case.
    QTest::newRow("grid") << QStringLiteral("visual");
    QTest::newRow("list") << QStringLiteral("list");
}

// The sample ideas in the list view, shown.
struct SampleListInbox
{
    // The members are built in this order and destroyed in reverse, so the inbox goes before the
    // two stores it holds pointers to. Keep the inbox last.
    std::unique_ptr<IdeasStore> store = seededStore(sampleIdeas(), sampleTags());
    BoardsStore boards{unreachable(), me, std::nullopt};
    std::unique_ptr<InboxView> inbox;

    SampleListInbox()
    {
        // Written before the inbox is built, because the inbox takes its starting mode from the
        // setting. init removes the key again before the next case.
        QSettings().setValue(QLatin1String(InboxRules::viewModeKey), QStringLiteral("list"));
        inbox = std::make_unique<InboxView>(store.get(), &boards, nullptr, session(true));
        inbox->resize(1000, 700);
        inbox->show();
    }
};

} // namespace

// Qt Test runs the private slots in the order they are declared, apart from the ones it treats
// specially: initTestCase runs once at the start, init before each case and each data row, and a
// slot ending in _data fills the table for the case of the same name. One object serves the whole
// run, so the temporary folder lives until the last case is done.
class TestIdeasInbox : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;

private slots:
    void initTestCase()
    {
        // Has to come first: test mode moves the standard locations away from the user's own
        // folders. Without it the next line would delete the real application's data, with
        // everything below it.
        QStandardPaths::setTestModeEnabled(true);
        QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).removeRecursively();
        // Points this at a folder inside the temporary directory, which is removed when the test
        // object goes. It is set before any case builds a store.
        qputenv("OLVAR_GROUP_DIR", m_home.filePath(QStringLiteral("group")).toUtf8());
        // Without this variable a D-Bus client started in this process is not pointed at the
        // session bus of whoever runs the tests.
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        // A view mode or an active board left by an earlier run would otherwise decide how the
        // first inbox opens or whether a board is found.
        QSettings().clear();
        ShellLook::applyAppearance(*qApp);
        // Fixes the locale that a default QLocale takes, so that numbers and dates formatted
        // through it, and the texts compared here, do not change with the machine.
        QLocale::setDefault(QLocale(QStringLiteral("en_US")));
    }

    // Gives each case and data row the default view, which is the grid;
    // theInspectorLiesOverTheIdeas uses grid() without setting a mode. Other settings stay, so an
    // active board stored by one case is still there for those after it.
    void init() { QSettings().remove(QLatin1String(InboxRules::viewModeKey)); }

    void filtersCountsAndEmptyState()
    {
        auto store = seededStore(sampleIdeas(), sampleTags());
        BoardsStore boards(unreachable(), me, std::nullopt);
        InboxView inbox(store.get(), &boards, nullptr, session(true));
        inbox.resize(1100, 720);
        InboxFilterColumn *column = inbox.filterColumn();

        // Of the five sample ideas one is archived, which leaves 4. Of those, idea 2 is read, so 3
        // are unread. Archived counts idea 3 alone and Promoted idea 4 alone.
        QCOMPARE(inbox.subtitle(), QStringLiteral("4 shown"));
        QCOMPARE(column->filterRow("All")->trailing(), QStringLiteral("4"));
        QCOMPARE(column->filterRow("Unread")->trailing(), QStringLiteral("3"));
        QCOMPARE(column->filterRow("Archived")->trailing(), QStringLiteral("1"));
        QCOMPARE(column->filterRow("Promoted")->trailing(), QStringLiteral("1"));
        QVERIFY(column->filterRow("All")->isSelected());
        QVERIFY(column->showsPlatformGroup());
        // A platform gets a row when some idea is on it: ideas 1 and 4 bring YouTube and TikTok,
        // and no sample idea is on X, so that lookup gives null.
        QVERIFY(column->platformRow("YouTube") && column->platformRow("TikTok") && !column->platformRow("X"));

        // The selected platform stays selected when clicked again; the selected tag clears.
        column->platformRow("YouTube")->click();
        QCOMPARE(store->platform(), std::optional(ContentPlatform::Youtube));
        column->platformRow("YouTube")->click();
        QCOMPARE(store->platform(), std::optional(ContentPlatform::Youtube));
        // The counts follow the chosen platform. The one favourite is on TikTok, so under YouTube
        // there are 0, and a count of 0 comes out as an empty text.
        QCOMPARE(column->filterRow("Favorites")->trailing(), QString()); // 0 draws no number
        // The platform has to be widened before the tag is tried. Tag t2 sits on ideas 1 and 2,
        // which gives the 2 expected below; with YouTube still chosen only idea 1 would be left.
        column->platformRow("All platforms")->click();
        column->tagRow("Lighting")->click();
        QCOMPARE(store->tagID(), std::optional<QString>("t2"));
        QCOMPARE(inbox.subtitle(), QStringLiteral("2 shown"));
        column->tagRow("Lighting")->click();
        QCOMPARE(store->tagID(), std::nullopt);
        QVERIFY(column->tagRow("All tags")->isSelected());

        // Spaces alone show the clear button but narrow nothing.
        QLineEdit *search = column->searchField();
        QTest::keyClicks(search, QStringLiteral("  "));
        // The store keeps the search as it was typed, spaces included. The count staying at 4
        // shows that the blanks are left out when matching, not when storing.
        QCOMPARE(store->search(), QStringLiteral("  "));
        QVERIFY(column->clearButton()->isVisibleTo(column));
        QCOMPARE(inbox.subtitle(), QStringLiteral("4 shown"));
        column->clearButton()->click();
        QCOMPARE(search->text(), QString());
        QVERIFY(!column->clearButton()->isVisibleTo(column));

        // A search that hides every favourite: the star with "No matches".
        column->filterRow("Favorites")->click();
        QTest::keyClicks(search, QStringLiteral("zebra"));
        // The Favorites filter alone would leave idea 4. It is the search that empties the view,
        // which is why the text speaks of matches and not of favourites.
        QVERIFY(inbox.showsEmptyState());
        QCOMPARE(inbox.subtitle(), QStringLiteral("0 shown"));
        QVERIFY(texts(*inbox.emptyState()).contains(QStringLiteral("No matches")));
        Pictures::render(inbox, Appearance::Light, QStringLiteral("ideas-inbox-no-matches"));
        column->clearButton()->click();
        column->filterRow("Unread")->click();
        QVERIFY(!inbox.showsEmptyState());
    }

    void anEmptyCatalogueAndNoPlatforms()
    {
        // One idea with neither platform nor tag, and no tags at all. The platform group then has
        // nothing to list and is left out, while the tag group keeps its heading and the row that
        // opens the tag manager.
        auto store = seededStore({idea(1, "Plain")}, {});
        BoardsStore boards(unreachable(), me, std::nullopt);
        InboxView inbox(store.get(), &boards, nullptr, session(false));
        inbox.resize(900, 600);
        QVERIFY(!inbox.filterColumn()->showsPlatformGroup());
        QVERIFY(!inbox.filterColumn()->tagRow("All tags"));
        // Rows are looked up by their exact label, and this one ends in the single ellipsis
        // character, not in three dots.
        QVERIFY(inbox.filterColumn()->tagRow(QStringLiteral("Manage tags\u2026")));
        QVERIFY(texts(*inbox.filterColumn()).contains(QStringLiteral("TAGS")));
        // Sets the filter on the store and not by a click, so the inbox has to follow the store's
        // change by itself. The one idea is not archived, which leaves the view empty.
        store->setFilter(IdeasFilter::Archived);
        QVERIFY(texts(*inbox.emptyState()).contains(QStringLiteral("Nothing archived")));
    }

    void viewModeFollowsTheSetting()
    {
        auto store = seededStore(sampleIdeas(), sampleTags());
        BoardsStore boards(unreachable(), me, std::nullopt);
        // A value that is no known mode. The inbox has to fall back to the grid and not fail or
        // show nothing.
        QSettings().setValue(QLatin1String(InboxRules::viewModeKey), QStringLiteral("mosaic"));
        InboxView inbox(store.get(), &boards, nullptr, session(true));
        QCOMPARE(inbox.viewMode(), InboxRules::ViewMode::Visual);
        // The switch's buttons are found by their accessible name, which is also what a screen
        // reader would announce. The click has to do two things: write the setting and rebuild the
        // cells.
        for (QAbstractButton *button : inbox.findChildren<QAbstractButton *>())
            if (button->accessibleName() == QLatin1String("List"))
                button->click();
        QCOMPARE(QSettings().value(QLatin1String(InboxRules::viewModeKey)).toString(), QStringLiteral("list"));
        QCOMPARE(inbox.cells().size(), 4);
        // The cells keep the store's order without the archived idea: 1, 2, 4, 5. The last is idea
        // 5, whose empty title is replaced by a name that can be read out.
        QCOMPARE(inbox.cells().last()->accessibleName(), QStringLiteral("Untitled idea"));
        QVERIFY(inbox.cells().first()->findChild<IdeaCard *>());

        // A screen reader's Toggle on the switch changes the view as a click does; one of the two
        // always stays on.
        Accessibility::install();
        // The view stands at the list here. The first step leaves it, the second comes back, and
        // the third toggles the segment that is on already; that one must stay checked, or neither
        // would be on.
        for (const auto &[name, raw] : {std::pair("Visual", "visual"), std::pair("List", "list"), std::pair("List", "list")}) {
            // Looked up afresh in each round. If no button has the name this stays null, the query
            // below gives a null interface, and the check reports it.
            QAbstractButton *segment = nullptr;
            for (QAbstractButton *button : inbox.findChildren<QAbstractButton *>())
                if (button->accessibleName() == QLatin1String(name))
                    segment = button;
            QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(segment);
            QVERIFY(iface && iface->actionInterface());
            QVERIFY(iface->actionInterface()->actionNames().contains(QAccessibleActionInterface::toggleAction()));
            iface->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
            QCOMPARE(QSettings().value(QLatin1String(InboxRules::viewModeKey)).toString(), QLatin1String(raw));
            QVERIFY(iface->state().checked);
        }
    }

    void aListRowKeepsItsHeightAfterFavouriting_data()
    {
        QTest::addColumn<bool>("byMenu");
        QTest::newRow("star") << false;
        QTest::newRow("context menu") << true;
    }
    // Marks the first idea as a favourite in one of two ways and checks that no row changes its
    // height or drops out of sight. The view has to be shown and laid out first, as the heights
    // mean nothing before that.
    void aListRowKeepsItsHeightAfterFavouriting()
    {
        QFETCH(bool, byMenu);
        auto store = seededStore(sampleIdeas(), sampleTags());
        BoardsStore boards(unreachable(), me, std::nullopt);
        QSettings().setValue(QLatin1String(InboxRules::viewModeKey), QStringLiteral("list"));
        InboxView inbox(store.get(), &boards, nullptr, session(true));
        inbox.resize(1000, 700);
        inbox.show();
        QVERIFY(QTest::qWaitForWindowExposed(&inbox));
        QCoreApplication::processEvents();
        // Gives 0 for a row that is hidden or whose card is hidden. A row that is still in the
        // list but has gone blank then differs from its height before and fails the comparison.
        const auto heights = [&] {
            QList<int> out;
            for (QWidget *row : inbox.cells())
                out << (row->isVisible() && row->findChild<IdeaCard *>()->isVisible() ? row->height() : 0);
            return out;
        };
        const QList<int> before = heights();
        QCOMPARE(before.size(), 4);
        for (const int height : before)
            QVERIFY2(height > 60, qPrintable(QString::number(height)));

        // A copy, taken while the idea is still unfavourited. The menu action is given the idea as
        // it stood when the menu would have been opened.
        const PlannerIdea first = store->ideas().first();
        if (byMenu)
            inbox.runMenuAction(InboxRules::IdeaAction::Favorite, first);
        else
            inbox.cells().first()->findChild<IdeaCard *>()->favoriteButton()->click();
        // The store shows the change before the backend has answered;
        // aRefusedEditSaysWhichEditOnWhichIdea sees it taken back after the refusal.
        QTRY_VERIFY(store->ideas().first().isFavorited);
        // Lets the event loop run a little longer, so that a relayout caused by the change has
        // happened before the heights are read again.
        QTest::qWait(50);
        QCOMPARE(inbox.subtitle(), QStringLiteral("4 shown"));
        QCOMPARE(heights(), before);
    }

    void pictures()
    {
        QList<PlannerIdea> ideas = sampleIdeas();
        ideas[0].sourceUrl = QStringLiteral("https://www.youtube.com/watch?v=desk");
        // Already read: opening it asks nothing of the backend, which never answers here, so no
        // refusal dims the window in the picture.
        ideas[0].isRead = true;
        auto store = seededStore(ideas, sampleTags());
        BoardsStore boards(unreachable(), me, std::nullopt);
        // Each mode gets an inbox of its own, built after the setting is written and destroyed at
        // the end of the round. The store is shared, so both pictures show the same ideas.
        for (const InboxRules::ViewMode mode : {InboxRules::ViewMode::Visual, InboxRules::ViewMode::List}) {
            QSettings().setValue(QLatin1String(InboxRules::viewModeKey), InboxRules::rawViewMode(mode));
            InboxView inbox(store.get(), &boards, nullptr, session(true));
            inbox.resize(1180, 760);
            inbox.show();
            inbox.selectIdea(store->ideas().first());
            QVERIFY(inbox.inspector());
            QCoreApplication::processEvents();
            const QString name = QStringLiteral("ideas-inbox-") + InboxRules::rawViewMode(mode);
            Pictures::render(inbox, Appearance::Light, name);
            // The pixel read below, 300 across and 700 down in a window of 1180 by 760, is near
            // the bottom and far from the inspector on the right. A layer dimming the ideas would
            // shift it from the paper's colour.
            const QImage dark = Pictures::render(inbox, Appearance::Dark, name);
            // The ideas keep the paper beside the inspector: nothing dims them.
            QVERIFY(Pictures::near(dark.pixelColor(300, 700), QColor(0x0F0F10)));
            Pictures::setAppearance(Appearance::Light);
        }
    }

    void keyboardMovesBetweenCellsAndOpensTheInspector()
    {
        SampleListInbox sample;
        InboxView &inbox = *sample.inbox;
        QVERIFY(QTest::qWaitForWindowExposed(&inbox));
        const QList<QWidget *> cells = inbox.cells();
        // The list is one column, so Down goes from the first cell to the second, which holds idea
        // 2. Return then opens whatever cell has the focus, and the id checks that it is that one.
        cells.first()->setFocus();
        QTest::keyClick(cells.first(), Qt::Key_Down);
        QCOMPARE(QApplication::focusWidget(), cells.at(1));
        QTest::keyClick(cells.at(1), Qt::Key_Return);
        QCOMPARE(inbox.selected()->id, uuid(2));
        // Ctrl+F from a cell reaches the search; typing in a field is left alone.
        cells.first()->setFocus();
        // The key goes to the cell and not to the window, so the shortcut has to work from inside
        // the ideas as well.
        QTest::keyClick(cells.first(), Qt::Key_F, Qt::ControlModifier);
        QCOMPARE(QApplication::focusWidget(), inbox.filterColumn()->searchField());
    }

    // A row of the list wears the focus ring only when the keyboard brought the focus to it.
    void aClickedListRowShowsNoFocusRing()
    {
        SampleListInbox sample;
        InboxView &inbox = *sample.inbox;
        // A widget has the keyboard focus only in the active window, so hasFocus would stay false
        // below if the window were merely shown.
        QApplication::setActiveWindow(&inbox);
        QVERIFY(QTest::qWaitForWindowActive(&inbox));
        // The ring is the one blue in the two pixels left of the card.
        const auto ringed = [](QWidget *cell) {
            const QImage image = cell->grab().toImage();
            // Looks at the second quarter of the height, clear of the corners, in columns 0 to 2.
            // A pixel counts as blue when its blue is more than 60 above its red: the dark paper
            // #0F0F10 gives 16 - 15 = 1 and does not count, while a value like (0, 100, 255) gives
            // 255 and does.
            for (int y = image.height() / 4; y < image.height() / 2; ++y)
                for (int x = 0; x < 3; ++x) {
                    const QColor c = image.pixelColor(x, y);
                    if (c.alpha() > 0 && c.blue() - c.red() > 60)
                        return true;
                }
            return false;
        };
        const QList<QWidget *> cells = inbox.cells();
        // Clicks 6 pixels from the right edge and 8 from the top, near the row's corner and away
        // from what the middle of the card holds.
        QTest::mouseClick(cells.first(), Qt::LeftButton, {}, QPoint(cells.first()->width() - 6, 8));
        QTRY_VERIFY(cells.first()->hasFocus());
        QVERIFY(!ringed(cells.first()));
        // Goes off the row and back, so that the focus reaches the same row by keyboard this time.
        // The second key is sent to whatever widget took the focus, since that need not be the
        // next row.
        QTest::keyClick(cells.first(), Qt::Key_Tab);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        QTRY_VERIFY(cells.first()->hasFocus());
        QVERIFY(ringed(cells.first()));
        // A mouse click again after the keyboard, on another row, so the pictures show a list
        // whose last focus came from the mouse.
        QTest::mouseClick(cells.at(1), Qt::LeftButton, {}, QPoint(cells.at(1)->width() - 6, 8));
        QTRY_VERIFY(cells.at(1)->hasFocus());
        for (const Appearance appearance : {Appearance::Dark, Appearance::Light})
            Pictures::render(inbox, appearance, QStringLiteral("ideas-inbox-list-clicked"));
    }

    void aSearchThatNarrowsThenWidensShowsTheMatchesInOrder_data() { inboxViewModes(); }
    // Takes one inbox through a series of searches and compares it after each with a plain search
    // over the titles. The order matters: each query starts from the cells the one before left
    // behind, and that reuse is what is under test.
    void aSearchThatNarrowsThenWidensShowsTheMatchesInOrder()
    {
        QFETCH(QString, mode);
        const QStringList kinds{QStringLiteral("Sponsor reel"), QStringLiteral("Sponsor cut"), QStringLiteral("Camera")};
        QList<PlannerIdea> ideas;
        // n % 3 picks the kind: 1 is "Sponsor cut 1", 2 is "Camera 2", 3 is "Sponsor reel 3". That
        // makes 20 of each, so "sponsor" finds 40, "sponsor r" 20 and "camera 4" three: 41, 44 and
        // 47.
        for (int n = 1; n <= 60; ++n)
            ideas << idea(n, QStringLiteral("%1 %2").arg(kinds.at(n % 3)).arg(n));
        auto store = seededStore(ideas, sampleTags());
        BoardsStore boards(unreachable(), me, std::nullopt);
        QSettings().setValue(QLatin1String(InboxRules::viewModeKey), mode);
        InboxView inbox(store.get(), &boards, nullptr, session(true));
        inbox.resize(1000, 700);
        inbox.show();
        QVERIFY(QTest::qWaitForWindowExposed(&inbox));
        QLineEdit *search = inbox.filterColumn()->searchField();
        // Typed on, taken back a letter at a time, then another word, then words asked before
        // (answered from what the search kept): the cards kept from one keystroke to the next must
        // still show their own ideas, and the filter column count them.
        const QStringList queries{"s",   "sp",       "sponsor", "sponsor r", "sponsor ", "spo",
                                  "",    "cam",      "camera 4", "sponsor",  "s",        "camera 4"};
        for (const QString &query : queries) {
            // setText does not emit textEdited, which Qt keeps for changes made by the user. The
            // signal is sent by hand so that the whole query arrives as one edit.
            search->setText(query);
            emit search->textEdited(query);
            QList<PlannerIdea> expected;
            // The titles are lowered but the queries are not, so a query added to the list has to
            // be in lower case or it will match nothing here.
            for (const PlannerIdea &each : ideas)
                if (each.title.toLower().contains(query))
                    expected << each;
            QCOMPARE(store->count(IdeasFilter::All), expected.size());
            // grid() is null in list mode, so this both picks the checks to run and tells the two
            // modes apart. The grid's checks end in a continue, and what follows the block is for
            // the list.
            if (IdeaMasonryGrid *grid = inbox.grid()) {
                QCOMPARE(grid->count(), expected.size());
                for (qsizetype i = 0; i < expected.size(); ++i)
                    QCOMPARE(grid->ideaAt(i).id, expected.at(i).id);
                QVERIFY(!grid->madeCells().isEmpty() || expected.isEmpty());
                // The grid makes cells for part of its ideas, so the model is checked in full
                // above and the widgets just where they exist. Each must carry both the id and the
                // name of the idea at its own index; a reused cell that kept its old idea would
                // fail one of them.
                for (QWidget *cell : grid->madeCells()) {
                    const qsizetype at = grid->indexOf(cell);
                    QVERIFY2(at >= 0, qPrintable(query));
                    QCOMPARE(cell->property("ideaID").toString(), grid->ideaAt(at).id);
                    QVERIFY2(cell->accessibleName().contains(grid->ideaAt(at).title), qPrintable(cell->accessibleName()));
                }
                continue;
            }
            QCOMPARE(inbox.list()->count(), expected.size());
            for (qsizetype i = 0; i < expected.size(); ++i) {
                // Asked for each index, also for rows below the 700 pixels of the window, and a
                // widget has to come back each time. indexOf must then lead from that widget to
                // the same index.
                QWidget *row = inbox.list()->rowWidgetAt(i);
                QVERIFY2(row, qPrintable(query));
                QCOMPARE(row->property("ideaID").toString(), expected.at(i).id);
                QCOMPARE(inbox.indexOf(row), i);
                QVERIFY2(row->accessibleName().contains(expected.at(i).title), qPrintable(row->accessibleName()));
            }
        }
        for (const Appearance appearance : {Appearance::Light, Appearance::Dark})
            Pictures::render(inbox, appearance, QStringLiteral("ideas-inbox-searched-") + mode);
        Pictures::setAppearance(Appearance::Light);
    }

    void aThousandIdeasMakeOnlyTheCellsInView_data() { inboxViewModes(); }
    // Checks that the number of cells follows the size of the view and not the number of ideas,
    // first at the top, then after scrolling to the end, and that the keyboard can still reach
    // ideas whose cells do not exist yet.
    void aThousandIdeasMakeOnlyTheCellsInView()
    {
        QFETCH(QString, mode);
        QList<PlannerIdea> ideas;
        for (int n = 1; n <= 1000; ++n) {
            // Every third idea has a note and every second one a tag, so the cells differ in
            // height. Positions cannot then be had by multiplying one height, and a reused cell
            // has parts to drop or add.
            ideas << idea(n, QStringLiteral("Idea %1").arg(n));
            ideas.last().note = n % 3 ? QString() : QStringLiteral("A note that takes a line.");
            ideas.last().tagIds = n % 2 ? QStringList{} : QStringList{QStringLiteral("t1")};
        }
        auto store = seededStore(ideas, sampleTags());
        BoardsStore boards(unreachable(), me, std::nullopt);
        QSettings().setValue(QLatin1String(InboxRules::viewModeKey), mode);
        InboxView inbox(store.get(), &boards, nullptr, session(true));
        inbox.resize(1180, 760);
        inbox.show();
        QVERIFY(QTest::qWaitForWindowExposed(&inbox));
        // The cast is needed because the two sides are pointers to different classes, and the
        // conditional operator wants one common type.
        QWidget *ideasView = inbox.grid() ? static_cast<QWidget *>(inbox.grid()) : inbox.list();
        QVERIFY(ideasView);
        // Counts the direct children whether they are in view or not, so cells put aside for reuse
        // are included. cells() alone would not show a view that keeps making new ones and hiding
        // the old.
        const auto cellsEver = [ideasView] { return ideasView->findChildren<QWidget *>(Qt::FindDirectChildrenOnly).size(); };
        QVERIFY2(inbox.cells().size() < 80, qPrintable(QString::number(inbox.cells().size())));
        // The view is as tall as all thousand ideas need although few have a cell, since the
        // scroll bar takes its range from that height.
        QVERIFY(ideasView->height() > 10000);

        // Down the whole inbox a screen at a time: the cells of the first screens serve the last.
        auto *scroll = inbox.findChild<QScrollArea *>(QStringLiteral("ideasScroll"));
        QVERIFY(scroll);
        QScrollBar *bar = scroll->verticalScrollBar();
        // The maximum is read again in each round, as it can change while cells are made and
        // measured. setValue stops at the maximum, so the last step lands on it exactly and ends
        // the loop.
        while (bar->value() < bar->maximum()) {
            bar->setValue(bar->value() + scroll->viewport()->height());
            // Lets the cells for this position be made before the next step; otherwise the view
            // could go from top to bottom without filling the screens between.
            QCoreApplication::processEvents();
        }
        QVERIFY2(cellsEver() < 160, qPrintable(QString::number(cellsEver())));
        const QStringList names = [&] {
            QStringList out;
            for (QWidget *cell : inbox.cells())
                out << cell->accessibleName();
            return out;
        }();
        // The view stands at the end now, so the last idea must have a cell. A height worked out
        // too small would leave it out of reach.
        QVERIFY2(names.join(u'|').contains(QStringLiteral("Idea 1000")), qPrintable(names.join(u'|')));
        // Every cell in view sits inside it, with its own idea's name.
        for (QWidget *cell : inbox.cells()) {
            const QString id = cell->property("ideaID").toString();
            QVERIFY(cell->accessibleName().contains(store->ideas().at(inbox.indexOf(cell)).title));
            QCOMPARE(store->ideas().at(inbox.indexOf(cell)).id, id);
        }
        QVERIFY(Accessibility::unnamedControls(&inbox).isEmpty());

        // Back at the top, the keyboard walks past the edge of the view: the next cell is made,
        // focused and scrolled to.
        bar->setValue(0);
        QCoreApplication::processEvents();
        QWidget *first = inbox.cells().first();
        first->setFocus();
        // Starts on idea 1 and moves one idea on with each key, which ends on idea 31 in the grid
        // as well as in the list. The focus widget is read again for each key, because the target
        // changes and may have just been made.
        for (int step = 0; step < 30; ++step)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        QWidget *focused = QApplication::focusWidget();
        QCOMPARE(focused->property("ideaID").toString(), uuid(31));
        // Puts the focused cell into the viewport's coordinates. Overlapping is enough for the
        // check, so a cell may be cut off at the edge.
        const QRect inView(focused->mapTo(scroll->viewport(), QPoint(0, 0)), focused->size());
        QVERIFY(scroll->viewport()->rect().intersects(inView));
        QTest::keyClick(focused, Qt::Key_Return);
        QCOMPARE(inbox.selected()->id, uuid(31));
    }

    // A list card's age is worked out when the card is drawn, not when it was made.
    void aListCardsAgeIsOfItsDrawing()
    {
        PlannerIdea recent = idea(1, "Recent");
        // Thirty seconds old, so the text is already an "ago" one and is expected to change within
        // the ten seconds allowed below.
        recent.createdAt = QDateTime::currentDateTimeUtc().addSecs(-30).toString(Qt::ISODateWithMs);
        IdeaCard card(recent, {});
        card.resize(320, card.sizeHint().height());
        // repaint does nothing on a hidden widget, so the card has to be shown for the wait below
        // to have any effect.
        card.show();
        auto *age = card.findChild<QLabel *>(QStringLiteral("age"));
        QVERIFY(age);
        const QString made = age->text();
        QVERIFY2(made.contains(QStringLiteral("ago")), qPrintable(made));
        // The comma makes each try paint first and read afterwards. Nothing else is done to the
        // card, so a changed text can only come from the drawing.
        QTRY_VERIFY_WITH_TIMEOUT((card.repaint(), age->text() != made), 10000);
    }

    // A list card handed from one idea to another, as the list does while the search changes,
    // shows the second idea exactly as a card made for it: the same size, the same pixels and
    // the same named parts, whatever the first one showed (dot, note, tags, platform, state).
    void aListCardShownAnotherIdeaLooksMadeForIt()
    {
        // Between them the ideas now have voice, picture, long note, three tags, an archived
        // state, a missing title and several platforms, so that going from one to another turns
        // parts both on and off.
        QList<PlannerIdea> ideas = sampleIdeas();
        ideas[1].voiceUrl = QStringLiteral("https://example.com/voice.m4a");
        ideas[1].imageUrl = QStringLiteral("https://example.com/photo.jpg");
        ideas[1].note = QStringLiteral("A note long enough to wrap onto a second line of the card and then some more words.");
        ideas[2].tagIds = {"t3", "t1"};
        ideas[2].platform = ContentPlatform::Instagram;
        ideas[4].tagIds = {"t1", "t2", "t3"};
        const QList<PlannerTag> tags = sampleTags();
        // Lays the card out at a fixed width and returns what it shows in two forms: a line for
        // each visible child and a picture. The posted events are sent first, because a layout
        // change still waiting there would leave the old positions.
        const auto shown = [](IdeaCard &card) {
            card.resize(360, card.heightForWidth(360));
            card.show();
            QCoreApplication::sendPostedEvents();
            QStringList parts;
            for (const QWidget *part : card.findChildren<QWidget *>())
                if (part->isVisibleTo(&card))
                    parts << QStringLiteral("%1 %2 %3 %4,%5 %6x%7")
                                 .arg(QString::fromLatin1(part->metaObject()->className()), part->objectName(),
                                      part->accessibleName())
                                 .arg(part->x())
                                 .arg(part->y())
                                 .arg(part->width())
                                 .arg(part->height());
            // Sorted because the order of the children is the order they were made in, and a card
            // that changed ideas may have made its parts in another order than a new one.
            parts.sort();
            return std::pair{parts, card.grab().toImage()};
        };
        // Five ideas against five make 25 comparisons, among them each idea with itself. The inner
        // loop keeps the same card, so from its second step on the card comes from the idea of the
        // step before, and the outer idea is where the chain starts.
        for (const PlannerIdea &before : ideas) {
            IdeaCard card(before, tags);
            // The result is not needed. The call makes the card lay out and draw its first idea,
            // so that there is something old to be left over when the next one arrives.
            shown(card);
            for (const PlannerIdea &after : ideas) {
                card.setIdea(after, tags);
                IdeaCard made(after, tags);
                const QString pair = before.title + QStringLiteral(" -> ") + after.title;
                const auto [parts, picture] = shown(card);
                const auto [madeParts, madePicture] = shown(made);
                QCOMPARE(card.height(), made.height());
                QVERIFY2(parts == madeParts, qPrintable(pair + u'\n' + parts.join(u'\n') + QStringLiteral("\n--\n") + madeParts.join(u'\n')));
                QVERIFY2(picture == madePicture, qPrintable(pair));
            }
        }
    }

    // A list card's face is kept between paints: a change of appearance paints the other one.
    void aListCardTakesTheAppearancesSurface()
    {
        IdeaCard card(idea(1, "Lit"), {});
        card.resize(320, card.heightForWidth(320));
        // Light comes twice so that the way back is checked too: a face kept from the first round
        // would pass there, but one left from the dark round would not.
        for (const Appearance appearance : {Appearance::Light, Appearance::Dark, Appearance::Light}) {
            Pictures::setAppearance(appearance);
            const QImage picture = card.grab().toImage();
            // Four pixels in from the left and halfway down, a point where the card shows its bare
            // surface.
            const QColor inside = picture.pixelColor(4, picture.height() / 2);
            QVERIFY2(Pictures::near(inside, oColor(OColors::surface), 1), qPrintable(inside.name()));
        }
    }

    // The inspector lies over the right of the ideas without narrowing them.
    void theInspectorLiesOverTheIdeas()
    {
        QList<PlannerIdea> ideas = sampleIdeas();
        ideas[0].isRead = true; // no refusal to mark it read dims the picture
        auto store = seededStore(ideas, sampleTags());
        BoardsStore boards(unreachable(), me, std::nullopt);
        InboxView inbox(store.get(), &boards, nullptr, session(true));
        inbox.resize(1180, 760);
        inbox.show();
        QVERIFY(QTest::qWaitForWindowExposed(&inbox));
        // The grid's right edge in the inbox's coordinates, so that both a narrower grid and one
        // that was moved give another number.
        const auto gridRight = [&] { return inbox.grid()->mapTo(&inbox, QPoint(inbox.grid()->width(), 0)).x(); };
        const int wide = gridRight();
        const int columns = inbox.grid()->columnCount();
        inbox.selectIdea(store->ideas().first());
        QCoreApplication::processEvents();
        QTRY_VERIFY(inbox.inspector() && inbox.inspector()->isVisible());
        // QRect's right() is left + width - 1, so touching the edge of an inbox 1180 wide means
        // 1179. The check is repeated because the inspector may not have its final place at once.
        QTRY_COMPARE(inbox.inspector()->geometry().right(), inbox.width() - 1);
        QVERIFY(inbox.inspector()->geometry().left() < wide);
        // The inspector starts left of the grid's edge and yet the edge has not moved, so it
        // overlaps the ideas. The unchanged number of columns shows that the cards were not laid
        // out again either.
        QCOMPARE(gridRight(), wide);
        QCOMPARE(inbox.grid()->columnCount(), columns);
        Pictures::render(inbox, Appearance::Light, QStringLiteral("ideas-inspector-over-grid"));
        Pictures::render(inbox, Appearance::Dark, QStringLiteral("ideas-inspector-over-grid"));
        Pictures::setAppearance(Appearance::Light);
        inbox.closeInspector();
        QCOMPARE(gridRight(), wide);
    }

    void unsavedEditsAreGuarded()
    {
        auto store = seededStore(sampleIdeas(), sampleTags());
        BoardsStore boards(unreachable(), me, std::nullopt);
        InboxView inbox(store.get(), &boards, nullptr, session(true));
        inbox.resize(1100, 720);
        // Copies, so that these stay as seeded whatever happens to the store's own ideas while the
        // case runs.
        const PlannerIdea first = store->ideas().at(0);
        const PlannerIdea second = store->ideas().at(1);
        inbox.selectIdea(first);
        QCoreApplication::processEvents();
        QVERIFY(!inbox.isInspectorDirty());
        inbox.inspector()->setTitle(QStringLiteral("Desk setup tour, part 2"));
        QVERIFY(inbox.isInspectorDirty());

        // A tap on the open idea asks nothing.
        inbox.selectIdea(first);
        QVERIFY(!inbox.discardDialog());
        // Selecting the open idea must not load it again either, since that would throw away the
        // typed title without asking.
        QCOMPARE(inbox.inspector()->edits().title, QStringLiteral("Desk setup tour, part 2"));

        inbox.selectIdea(second);
        OAlert *dialog = waitForBox([&] { return inbox.discardDialog(); });
        QVERIFY(dialog);
        QCOMPARE(dialog->message(), QStringLiteral("Your edits to the open idea haven't been saved."));
        // The selection does not move while the question is open. It changes on "Discard changes"
        // alone, so the inspector and the marked idea keep belonging together.
        QCOMPARE(inbox.selected()->id, first.id);
        press(dialog, QStringLiteral("Keep editing"));
        QCOMPARE(inbox.selected()->id, first.id);
        QVERIFY(inbox.isInspectorDirty());

        // After "Keep editing" a second try has to ask again, so the first answer is not
        // remembered.
        inbox.selectIdea(second);
        dialog = waitForBox([&] { return inbox.discardDialog(); });
        press(dialog, QStringLiteral("Discard changes"));
        QCOMPARE(inbox.selected()->id, second.id);
        QVERIFY(!inbox.isInspectorDirty());
        // The inspector now starts from the second idea, with none of the discarded title left in
        // its edits.
        QCOMPARE(inbox.inspector()->edits().title, second.title);
    }

    void tagsOutOfNormalFormMakeTheInspectorDirtyAtOnce()
    {
        QList<PlannerIdea> ideas = sampleIdeas();
        // Out of order on purpose: " t1" becomes t1 once trimmed and t1 comes twice more than
        // needed, so the edits hold {"t1", "t2"}. That differs from the four stored entries, which
        // makes the inspector dirty before anything is touched.
        ideas[0].tagIds = {"t1", " t1", "t2", "t1"};
        auto store = seededStore(ideas, sampleTags());
        BoardsStore boards(unreachable(), me, std::nullopt);
        InboxView inbox(store.get(), &boards, nullptr, session(true));
        inbox.selectIdea(store->ideas().first());
        QTRY_VERIFY(inbox.isInspectorDirty());
        IdeaDetailInspector *inspector = inbox.inspector();
        QCOMPARE(inspector->edits().tagIDs, (QList<QString>{"t1", "t2"}));
        // Cancelling raises the inspector's own question, with its own wording. The one the inbox
        // asks in unsavedEditsAreGuarded is about moving to another idea.
        inspector->cancel();
        QVERIFY(inspector->discardDialog());
        QCOMPARE(inspector->discardDialog()->message(), QStringLiteral("Your edits to this idea haven't been saved."));
        press(inspector->discardDialog(), QStringLiteral("Discard changes"));
        // Discarding closes the inspector as well, and the inbox has to drop its selection with
        // it.
        QVERIFY(!inbox.selected());
    }

    void inspectorTagsAndPlatformChangeOnlyTheEdits()
    {
        auto store = seededStore(sampleIdeas(), sampleTags());
        BoardsStore boards(unreachable(), me, std::nullopt);
        // The inspector is built alone here, without an inbox. The empty third argument leaves it
        // without a board, which the end of the case relies on.
        IdeaDetailInspector inspector(store.get(), store->ideas().first(), std::nullopt, [] { return true; });
        QSignalSpy dirty(&inspector, &IdeaDetailInspector::dirtyChanged);
        const QList<PlannerIdea> before = store->ideas();
        inspector.setPlatform(ContentPlatform::Podcast);
        inspector.toggleTag(QStringLiteral("t3"));
        inspector.toggleTag(QStringLiteral("t1"));
        // From {"t1", "t2"}, adding t3 gives {"t1", "t2", "t3"} and taking t1 off leaves {"t2",
        // "t3"}. The store's ideas are compared below to show that none of this reached them.
        QCOMPARE(inspector.edits().tagIDs, (QList<QString>{"t2", "t3"}));
        QVERIFY(inspector.hasChanges());
        QCOMPARE(store->ideas(), before);
        inspector.setPlatform(ContentPlatform::Youtube);
        inspector.toggleTag(QStringLiteral("t3"));
        inspector.toggleTag(QStringLiteral("t1"));
        // Taking t3 off leaves {"t2"}, and t1 returns at the end. The platform is back at its old
        // value, so the tags, now in another order than the stored {"t1", "t2"}, are the only
        // difference left.
        QCOMPARE(inspector.edits().tagIDs, (QList<QString>{"t2", "t1"}));
        QVERIFY(inspector.hasChanges()); // the order counts
        inspector.clearTags();
        QVERIFY(inspector.edits().tagIDs.isEmpty());
        // With no board, "Add to board" does nothing and the hint shows.
        inspector.addToBoard();
        QVERIFY(!inspector.isWorking());
        QVERIFY(texts(inspector).contains(QStringLiteral("Open the Boards section once to choose a board.")));
        inspector.resize(360, 900);
        Pictures::render(inspector, Appearance::Light, QStringLiteral("ideas-inspector"));
        Pictures::render(inspector, Appearance::Dark, QStringLiteral("ideas-inspector"));
        Pictures::setAppearance(Appearance::Light);
    }

    void inspectorTagDotsTakeTheTagsColours_data()
    {
        QTest::addColumn<Appearance>("appearance");
        QTest::newRow("light") << Appearance::Light;
        QTest::newRow("dark") << Appearance::Dark;
    }
    void inspectorTagDotsTakeTheTagsColours()
    {
        QFETCH(Appearance, appearance);
        auto store = seededStore(sampleIdeas(), sampleTags());
        IdeaDetailInspector inspector(store.get(), store->ideas().first(), std::nullopt, [] { return true; });
        inspector.resize(360, 900);
        QToolButton *pill = nullptr;
        for (QToolButton *button : inspector.findChildren<QToolButton *>())
            if (button->accessibleName() == QLatin1String("Tags"))
                pill = button;
        QVERIFY(pill);
        // Rendering also puts the application in that appearance and leaves it there, so it has to
        // come before the title and the pill are grabbed below.
        Pictures::render(inspector, appearance, QStringLiteral("ideas-inspector-tags"));
        // The title reads in either appearance, though the inspector was made in the light one.
        QLabel *title = nullptr;
        for (QLabel *label : inspector.findChildren<QLabel *>())
            if (label->text() == QLatin1String("Idea"))
                title = label;
        QVERIFY(title);
        const QImage titleImage = title->grab().toImage().convertToFormat(QImage::Format_ARGB32);
        // The ink is resolved for the appearance of this row. A title that kept the colour from
        // the time the inspector was made would pass in the light row and fail in the dark one.
        QVERIFY2(Pictures::contains(titleImage, titleImage.rect(), OColors::ink.resolve(appearance), 24),
                 "the title should be drawn in the appearance's ink");
        const QImage image = pill->grab().toImage().convertToFormat(QImage::Format_ARGB32);
        // "Gear" is blue and "Lighting" amber; the names stay in ink.
        for (const QString &key : {QStringLiteral("blue"), QStringLiteral("amber")})
            QVERIFY2(Pictures::contains(image, image.rect(), *PipelineStage::colorForKey(key), 24), qPrintable(key));
        Pictures::setAppearance(Appearance::Light);
    }

    void theEmptyStateShowsItsWholeMessage_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("wide") << 1100;
        QTest::newRow("narrow") << 640;
    }
    void theEmptyStateShowsItsWholeMessage()
    {
        QFETCH(int, width);
        auto store = seededStore({}, {});
        BoardsStore boards(unreachable(), me, std::nullopt);
        InboxView inbox(store.get(), &boards, nullptr, session(true));
        inbox.resize(width, 600);
        inbox.show();
        QVERIFY(QTest::qWaitForWindowExposed(&inbox));
        QVERIFY(inbox.showsEmptyState());
        QLabel *message = nullptr;
        for (QLabel *label : inbox.emptyState()->findChildren<QLabel *>())
            if (label->text().startsWith(QStringLiteral("Capture ideas")))
                message = label;
        QVERIFY(message);
        QCoreApplication::processEvents();
        // A wrapped label needs heightForWidth at the width it was given. Anything less cuts off
        // the last lines, which is more likely in the narrow row, where the text takes more of
        // them.
        QVERIFY2(message->height() >= message->heightForWidth(message->width()),
                 qPrintable(QStringLiteral("%1 < %2").arg(message->height()).arg(message->heightForWidth(message->width()))));
        // The message names the new-idea button by its full-width plus: some installed face must
        // draw it, or the user reads an empty box where the button's sign should be.
        QTextLayout layout(message->text(), message->font());
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        // Glyph 0 is what a font draws for a character it does not have. A text may be split over
        // several runs with different fonts, so each run is checked and the failure names the font
        // that run used.
        for (const QGlyphRun &run : layout.glyphRuns())
            for (const quint32 glyph : run.glyphIndexes())
                QVERIFY2(glyph != 0, qPrintable(QStringLiteral("a character has no glyph in %1").arg(run.rawFont().familyName())));
        const QString name = QStringLiteral("ideas-inbox-empty-%1").arg(width);
        Pictures::render(inbox, Appearance::Light, name);
        Pictures::render(inbox, Appearance::Dark, name);
        Pictures::setAppearance(Appearance::Light);
    }

    void promotionIsGuardedAndExplained()
    {
        auto store = seededStore(sampleIdeas(), sampleTags());
        BoardsStore boards(unreachable(), me, std::nullopt); // no board at all
        InboxView inbox(store.get(), &boards, nullptr, session(true));
        const PlannerIdea first = store->ideas().first();
        inbox.promoteIdea(first);
        inbox.promoteIdea(first); // a second tap while the first runs does nothing
        // Both calls are over and the id is still in the set, so promotion ends later, in the
        // event loop. The set holds the idea back from a second start meanwhile, and is empty
        // again once the alert is up, so it can be tried anew.
        QCOMPARE(inbox.promotingIDs().size(), 1);
        OAlert *alert = waitForBox([&] { return inbox.promoteAlert(); });
        QCOMPARE(alert->title(), QStringLiteral("Open the Boards section once to choose a board."));
        QVERIFY(inbox.promotingIDs().isEmpty());
        QCOMPARE(inbox.promoteError(), std::optional<QString>(alert->title()));
        press(alert, QStringLiteral("OK"));
        // Closing the alert also clears the error behind it; an error left standing could
        // otherwise bring the alert back.
        QCOMPARE(inbox.promoteError(), std::nullopt);
        QCOMPARE(inbox.findChildren<OAlert *>().size() <= 1, true);

        // An idea promoted already asks nothing.
        inbox.promoteIdea(store->ideas().at(3));
        // Position 3 is idea 4, which has a promotion time. Checked straight after the call, when
        // an accepted promotion would still be in the set.
        QVERIFY(inbox.promotingIDs().isEmpty());
    }

    // An edit the backend refuses (here with no offline queue to keep it) is not passed over:
    // the inbox says which edit failed, and on which idea.
    void aRefusedEditSaysWhichEditOnWhichIdea()
    {
        auto store = seededStore(sampleIdeas(), sampleTags());
        BoardsStore boards(unreachable(), me, std::nullopt);
        InboxView inbox(store.get(), &boards, nullptr, session(true));
        inbox.resize(1000, 700);
        inbox.show();
        QVERIFY(QTest::qWaitForWindowExposed(&inbox));
        const PlannerIdea first = store->ideas().first();
        // The store marks the favourite first and asks the backend afterwards. The refusal arrives
        // through the event loop, which is why the alert is waited for.
        inbox.runMenuAction(InboxRules::IdeaAction::Favorite, first);
        OAlert *alert = waitForBox([&] { return inbox.editAlert(); });
        QCOMPARE(alert->title(), QStringLiteral("Couldn't add the idea to your favorites."));
        // The title says what failed and the message names the idea, in the same words as its cell
        // in the grid.
        QCOMPARE(alert->message(), InboxRules::gridCellName(first));
        QCOMPARE(inbox.editError(), std::optional<QString>(alert->title()));
        // The mark set ahead of the answer is taken back, so the inbox does not go on showing a
        // favourite that was not saved.
        QVERIFY(!store->ideas().first().isFavorited);
        Pictures::render(*alert, Appearance::Light, QStringLiteral("ideas-inbox-refused-edit"));
        Pictures::render(*alert, Appearance::Dark, QStringLiteral("ideas-inbox-refused-edit"));
        Pictures::setAppearance(Appearance::Light);
        press(alert, QStringLiteral("OK"));
        QCOMPARE(inbox.editError(), std::nullopt);
    }

    // Saves a board to the cache and makes it the active one. Neither is removed afterwards, so
    // the cases that need to have no board, such as promotionIsGuardedAndExplained, are declared
    // before this one and have to stay there.
    void aFailedPromotionClearsTheStoreError()
    {
        auto store = seededStore(sampleIdeas(), sampleTags());
        PlannerBoard board;
        board.id = uuid(900);
        board.userId = me;
        board.title = QStringLiteral("Main");
        // The same steps as in seededStore: one store names the keys, the data is written and
        // waited for, and the store to be used is built last, after the active board is in the
        // settings too.
        BoardsStore probe(unreachable(), me, std::nullopt);
        JSONDiskCache::save(QList<PlannerBoard>{board}, probe.boardsCacheKey());
        JSONDiskCache::waitForPendingWrites();
        QSettings().setValue(probe.activeBoardDefaultsKey(), board.id);
        BoardsStore boards(unreachable(), me, std::nullopt);
        QCOMPARE(boards.activeBoardID(), std::optional(board.id));
        InboxView inbox(store.get(), &boards, nullptr, session(true));
        inbox.promoteIdea(store->ideas().first());
        OAlert *alert = waitForBox([&] { return inbox.promoteAlert(); });
        QCOMPARE(alert->title(), QStringLiteral("Couldn't add to the board. Check your connection and try again."));
        // The inbox tells of the failure in its own alert, so the store must not keep an error
        // that would be reported a second time.
        QCOMPARE(store->lastError(), std::nullopt);
        QVERIFY(inbox.promotingIDs().isEmpty());
        QVERIFY(!store->ideas().first().promotedAt);
    }

    void deepLinks()
    {
        auto store = seededStore(sampleIdeas(), sampleTags());
        BoardsStore boards(unreachable(), me, std::nullopt);
        DeepLinkRouter router;
        InboxView inbox(store.get(), &boards, &router, session(true));
        inbox.resize(1000, 700);
        inbox.show();
        // The one favourite is idea 4. The link has to open idea 1 although the list does not show
        // it, so the idea is looked up among all of them and not among the visible cells.
        store->setFilter(IdeasFilter::Favorites); // hides the first idea
        router.setPending(DeepLinkRouter::Destination::idea(uuid(1)));
        // The inbox clears the pending link when it takes it up, so an empty router is the sign
        // that the link was handled.
        QTRY_VERIFY(!router.pending());
        QTRY_VERIFY(inbox.selected());
        QCOMPARE(inbox.selected()->id, uuid(1));

        // Not an id: cleared and looked up nowhere.
        inbox.closeInspector();
        router.setPending(DeepLinkRouter::Destination::idea(QStringLiteral("1' or '1'='1")));
        QTRY_VERIFY(!router.pending());
        QVERIFY(!inbox.selected());

        router.setPending(DeepLinkRouter::Destination::of(Kind::SavedNew));
        QTRY_VERIFY(!router.pending());
        QVERIFY(inbox.addSheet());
        // Closes the sheet so that it is not in the way of the next link.
        inbox.addSheet()->reject();
        // "saved" is the main window's.
        router.setPending(DeepLinkRouter::Destination::of(Kind::Saved));
        // There is no event to wait for when something should not happen, so the loop runs once
        // and the link must still be there.
        QCoreApplication::processEvents();
        QVERIFY(router.pending());
    }

    void theNewIdeaSheetHangsFromTheWindow()
    {
        auto store = seededStore(sampleIdeas(), sampleTags());
        BoardsStore boards(unreachable(), me, std::nullopt);
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        // The 30 pixels at the top stand in for what a window holds above the inbox, so that the
        // top of the window and the top of the inbox are different places in the checks below.
        layout->setContentsMargins(0, 30, 0, 0);
        auto *inbox = new InboxView(store.get(), &boards, nullptr, session(true), &window);
        layout->addWidget(inbox);
        window.resize(1180, 760);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        inbox->showNewIdeaSheet();
        AddIdeaSheet *sheet = inbox->addSheet();
        QVERIFY(sheet);
        QCOMPARE(sheet->parentWidget(), &window);
        QVERIFY(sheet->isWindow());
        // Its top on the top of Saved, below what the window holds above it; centred across.
        const QPoint windowAt = window.mapToGlobal(QPoint(0, 0));
        // Centred on the window and not on the screen: in a window 1180 wide, a sheet 480 wide
        // would start (1180 - 480) / 2 = 350 from its left edge.
        QCOMPARE(sheet->pos(), QPoint(windowAt.x() + (window.width() - sheet->width()) / 2,
                                      inbox->mapToGlobal(QPoint(0, 0)).y()));
        QVERIFY(sheet->pos().y() > windowAt.y());
        Pictures::render(*sheet, Appearance::Light, QStringLiteral("ideas-new-idea-sheet-attached"));
        // The sheet goes with the screen that opened it.
        const QPointer<AddIdeaSheet> held(sheet);
        // The sheet's parent is the window, so Qt's ownership would keep it alive when the inbox
        // goes. The inbox has to delete it itself; the QPointer turns null when that happens.
        delete inbox;
        QVERIFY(!held);
    }

    void newIdeaSheet()
    {
        QList<PlannerTag> tags;
        for (int n = 1; n <= 13; ++n)
            tags << tag(n, QStringLiteral("Tag %1").arg(n, 2, 10, QLatin1Char('0')), "green");
        auto store = seededStore(sampleIdeas(), tags);
        AddIdeaSheet sheet(store.get(), [] { return true; });
        QVERIFY(!sheet.saveButton()->isEnabled());
        QTest::keyClicks(sheet.titleField(), QStringLiteral(" \t "));
        QVERIFY(!sheet.saveButton()->isEnabled());
        QTest::keyClicks(sheet.titleField(), QStringLiteral("Desk tour"));
        QVERIFY(sheet.saveButton()->isEnabled());

        // Twelve picked: every other chip is disabled; the picked ones still toggle.
        for (int n = 12; n >= 1; --n)
            sheet.tagChip(QStringLiteral("t%1").arg(n))->click();
        // The chips were clicked from t12 down to t1, so t12 comes first. Had the list followed
        // the catalogue, it would start with t1.
        QCOMPARE(sheet.pickedTagIDs().size(), 12);
        QCOMPARE(sheet.pickedTagIDs().first(), QStringLiteral("t12")); // pick order
        QVERIFY(!sheet.tagChip("t13")->isEnabled());
        QVERIFY(sheet.tagChip("t1")->isEnabled());
        // Leaves eleven picked, which makes room again and frees t13. It also leaves t1 unpicked
        // for the name typed further down.
        sheet.tagChip("t1")->click();
        QVERIFY(sheet.tagChip("t13")->isEnabled());

        // An existing name in another case picks that tag and clears the field.
        QVERIFY(!sheet.createTagButton()->isVisibleTo(&sheet));
        QTest::keyClicks(sheet.newTagField(), QStringLiteral("   "));
        QVERIFY(!sheet.createTagButton()->isVisibleTo(&sheet));
        sheet.newTagField()->clear();
        QTest::keyClicks(sheet.newTagField(), QStringLiteral("tag 01"));
        QTest::keyClick(sheet.newTagField(), Qt::Key_Return);
        QTRY_VERIFY(sheet.newTagField()->text().isEmpty());
        // "tag 01" is the name of t1 in another case. It is picked anew and so joins at the end,
        // and the catalogue stays at 13 because no tag was created.
        QCOMPARE(sheet.pickedTagIDs().last(), QStringLiteral("t1"));
        QCOMPARE(store->tags().size(), 13);

        sheet.resize(480, 560);
        Pictures::render(sheet, Appearance::Light, QStringLiteral("ideas-new-idea-sheet"));
        Pictures::render(sheet, Appearance::Dark, QStringLiteral("ideas-new-idea-sheet"));
        Pictures::setAppearance(Appearance::Light);
    }

    // The sheet at its own size: a bar shows only where there is something to scroll, and then it
    // is the application's thin one.
    void newIdeaSheetScrollsOnlyWhatDoesNotFit_data()
    {
        QTest::addColumn<int>("tags");
        QTest::addColumn<bool>("canManage");
        QTest::addColumn<bool>("overflows");
        QTest::newRow("no tags, no rights") << 0 << false << false;
        QTest::newRow("three tags and the create row") << 3 << true << true;
        QTest::newRow("forty tags") << 40 << true << true;
    }
    void newIdeaSheetScrollsOnlyWhatDoesNotFit()
    {
        QFETCH(int, tags);
        QFETCH(bool, canManage);
        QFETCH(bool, overflows);
        QList<PlannerTag> catalogue;
        for (int n = 1; n <= tags; ++n)
            catalogue << tag(n, QStringLiteral("Tag %1").arg(n), "green");
        auto store = seededStore(sampleIdeas(), catalogue);
        AddIdeaSheet sheet(store.get(), [canManage] { return canManage; });
        // Shown without a resize, because whether the content fits depends on the size the sheet
        // picks for itself.
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        QScrollArea *scroll = sheet.findChild<QScrollArea *>();
        QVERIFY(scroll);
        QScrollBar *bar = scroll->verticalScrollBar();
        // Compared in two ways: the content against the space it has, and then the bar's range. A
        // bar with a range but nothing hidden, or the reverse, would fail one of the two.
        QCOMPARE(scroll->widget()->height() > scroll->viewport()->height(), overflows);
        QCOMPARE(bar->maximum() > 0, overflows);
        for (const Appearance appearance : {Appearance::Light, Appearance::Dark}) {
            Pictures::render(sheet, appearance, QStringLiteral("ideas-new-idea-") + QTest::currentDataTag());
            QCOMPARE(Pictures::drawsNothing(*bar), !overflows);
            // Thin, as every other list of the application: no arrows, no trough.
            QVERIFY2(bar->width() <= 10, qPrintable(QString::number(bar->width())));
            // An empty note has nothing to scroll either.
            const auto *note = sheet.findChild<QPlainTextEdit *>();
            QVERIFY(note);
            QVERIFY(Pictures::drawsNothing(*note->verticalScrollBar()) || !note->verticalScrollBar()->isVisible());
        }
        Pictures::setAppearance(Appearance::Light);
    }

    void newIdeaSheetWithoutTagRights()
    {
        auto store = seededStore(sampleIdeas(), {});
        AddIdeaSheet sheet(store.get(), [] { return false; });
        // Without the right there is no field to look up at all, not a disabled one, so callers of
        // newTagField have to expect null. The heading stays even when there are no tags.
        QVERIFY(!sheet.newTagField());
        QVERIFY(!sheet.findChild<QWidget *>(QStringLiteral("createTagRow")));
        QVERIFY(texts(sheet).contains(QStringLiteral("TAGS (OPTIONAL)")));
    }

    void tagManagerRights_data()
    {
        // The role decides first and the access level just for a manager: the editor row has
        // "edit" and still may not manage. "Admin" is written with a capital to show that case
        // does not matter.
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("access"); // empty: no map
        QTest::addColumn<bool>("manages");
        QTest::newRow("personal") << QString() << QString() << true;
        QTest::newRow("owner") << "owner" << QString() << true;
        QTest::newRow("admin") << "Admin" << QString() << true;
        QTest::newRow("manager with edit") << "manager" << "edit" << true;
        QTest::newRow("manager without edit") << "manager" << "view" << false;
        QTest::newRow("editor") << "editor" << "edit" << false;
        QTest::newRow("viewer") << "viewer" << QString() << false;
    }
    void tagManagerRights()
    {
        QFETCH(QString, role);
        QFETCH(QString, access);
        QFETCH(bool, manages);
        // An empty text stands for having no map at all, which is not the same as a map without an
        // entry for the planner.
        const std::optional<AppAccessMap> map
            = access.isEmpty() ? std::nullopt : std::optional<AppAccessMap>(AppAccessMap{{"planner", access}});
        const WorkspaceSummary workspace(uuid(70), QStringLiteral("Studio"), role, map);
        // An empty role is the personal case, without a workspace to ask, and may manage. Role and
        // workspace are captured by value, so the function does not depend on the locals around
        // it.
        const std::function<bool()> canManage = [role, workspace] { return role.isEmpty() || workspace.canDelete("planner"); };

        auto empty = seededStore({}, {});
        TagManagerView none(empty.get(), canManage);
        QCOMPARE(none.showsManagement(), manages);
        QCOMPARE(none.findChild<QWidget *>(QStringLiteral("newTagCard")) != nullptr, manages);
        const QStringList shown = texts(none);
        QCOMPARE(shown.contains(TagManagerRules::emptyText(true)), manages);
        QCOMPARE(shown.contains(TagManagerRules::emptyText(false)), !manages);

        auto store = seededStore({}, sampleTags());
        TagManagerView some(store.get(), canManage);
        QCOMPARE(some.findChildren<QWidget *>(QStringLiteral("tagRow")).size(), 3);
        // With rights, three tags and the card for a new one make 4 colour rows. Without them the
        // tags are still listed but no colours are offered.
        QCOMPARE(some.findChildren<QWidget *>(QStringLiteral("colorRow")).size(), manages ? 4 : 0);
        // The rows with rights look the same, so one of them is enough for the pictures.
        if (QTest::currentDataTag() == QLatin1String("owner")) {
            some.resize(460, 560);
            Pictures::render(some, Appearance::Light, QStringLiteral("ideas-tag-manager"));
            Pictures::render(some, Appearance::Dark, QStringLiteral("ideas-tag-manager"));
            Pictures::setAppearance(Appearance::Light);
        }
    }

    void tagManagerAddAndDelete()
    {
        auto store = seededStore({}, sampleTags());
        TagManagerView manager(store.get(), [] { return true; });
        QVERIFY(!manager.addButton()->isEnabled());
        QTest::keyClicks(manager.nameField(), QStringLiteral("  "));
        QVERIFY(!manager.addButton()->isEnabled());
        // Return must hold to the same rule as the disabled button; otherwise a tag named with
        // blanks could be made from the keyboard.
        QTest::keyClick(manager.nameField(), Qt::Key_Return);
        QCOMPARE(store->tags().size(), 3);
        manager.nameField()->clear();
        manager.pickNewColor(QStringLiteral("teal"));
        QTest::keyClicks(manager.nameField(), QStringLiteral("GEAR"));
        QVERIFY(manager.addButton()->isEnabled());
        manager.addButton()->click();
        QTRY_VERIFY(manager.nameField()->text().isEmpty()); // the existing tag answers
        QCOMPARE(store->tags().size(), 3);
        // "GEAR" finds the existing tag, so none is added and the field is emptied. The colour
        // chosen for the new tag stays for the next one.
        QCOMPARE(manager.newColor(), QStringLiteral("teal"));

        manager.askDelete(store->tags().first());
        OAlert *dialog = waitForBox([&] { return manager.deleteDialog(); });
        QCOMPARE(dialog->message(),
                 QStringLiteral("\u201CGear\u201D will be removed from every idea. This can't be undone."));
        QStringList buttons;
        for (QAbstractButton *button : dialog->buttons())
            buttons << button->text();
        // The button that deletes repeats the tag's name in curly quotes, so the texts compared
        // here need those characters and not plain ones.
        QVERIFY(buttons.contains(QStringLiteral("Delete \u201CGear\u201D")));
        press(dialog, QStringLiteral("Cancel"));
        QCOMPARE(store->tags().size(), 3);
    }

    // Renaming asks in the application's own prompt: the name to change in a field of its body,
    // Save answering Enter, Cancel changing nothing.
    void tagManagerRenamePrompt()
    {
        auto store = seededStore({}, sampleTags());
        TagManagerView manager(store.get(), [] { return true; });
        manager.resize(460, 560);
        manager.show();
        manager.askRename(store->tags().first());
        OAlert *prompt = waitForBox([&] { return manager.renamePrompt(); });
        QCOMPARE(prompt->title(), QStringLiteral("Rename tag"));
        QLineEdit *field = prompt->findChild<QLineEdit *>();
        QVERIFY(field);
        QCOMPARE(field->text(), QStringLiteral("Gear"));
        QCOMPARE(field->accessibleName(), QStringLiteral("Tag name"));
        QCOMPARE(prompt->button(OAlert::Role::Default)->text(), QStringLiteral("Save"));
        QCOMPARE(prompt->button(OAlert::Role::Cancel)->text(), QStringLiteral("Cancel"));
        // Changes the text first, so that Cancel has something to throw away. Without this the
        // name would be unchanged even if Cancel saved it.
        field->setText(QStringLiteral("Kit"));
        for (const Appearance appearance : {Appearance::Light, Appearance::Dark})
            Pictures::render(*prompt, appearance, QStringLiteral("ideas-tag-rename"));
        Pictures::setAppearance(Appearance::Light);
        press(prompt, QStringLiteral("Cancel"));
        QCOMPARE(store->tags().first().name, QStringLiteral("Gear"));
    }
};

// Supplies a main that creates the QApplication the widgets need and runs the class. The .moc file
// is included after it because the class is declared in a source file, where its meta-object code
// has to be compiled in the same unit.
QTEST_MAIN(TestIdeasInbox)
#include "tst_ideasinbox.moc"
