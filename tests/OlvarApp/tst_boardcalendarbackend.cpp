// The board calendar over the local backend: a chip dragged onto another day and onto the tray
// changes "due_date" on the server; a viewer's refused move shows "Couldn’t move the card" and
// the chip goes back to its day.

#include "OlvarApp/Calendar/BoardCalendarView.h"
#include "OlvarApp/Calendar/CalendarChipList.h"
#include "OlvarApp/Calendar/CalendarMonthGrid.h"
#include "OlvarApp/Calendar/CalendarTray.h"

#include "OlvarData/Boards/BoardsStore.h"

#include "tests/OlvarApp/ScreenSuiteEnvironment.h"
#include "tests/OlvarDataBackend/CardStoresBackend.h"
#include "OlvarUI/Components/OAlert.h"

#include <QAbstractButton>
#include <QDropEvent>
#include <QMimeData>
#include <QTest>

#include <ctime>

using namespace BackendFixture;

namespace {

const bool zoneFixed = [] {
    qputenv("TZ", "Europe/Berlin");
    tzset();
    return true;
}();

constexpr int patience = 30000;

QString newCard(const SignedInBackend &owner, const QString &board, const QString &title, const QString &due)
{
    return owner.insert("planner_cards", {{"board_id", board}, {"title", title}, {"due_date", due}})
        .value("id")
        .toString();
}

QString storedDue(const QString &id)
{
    return sql("SELECT coalesce(due_date::date::text, '') FROM public.planner_cards WHERE id = $1::uuid",
               {id.toUtf8()})
        .value(0)
        .value(0);
}

// A chip's drop as the platform delivers it: enter, then drop, with the card id as plain text.
bool dropText(QWidget *zone, const QString &text, std::optional<QPoint> place = std::nullopt)
{
    QMimeData mime;
    mime.setText(text);
    const QPoint at = place.value_or(zone->rect().center());
    QDragEnterEvent enter(at, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(zone, &enter);
    QDropEvent drop(QPointF(at), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(zone, &drop);
    return drop.isAccepted();
}

// The calendar of a store, shown on the month of today; `first` and `second` are two days on show.
struct Shown
{
    BoardCalendarView view;
    QString first;
    QString second;

    explicit Shown(BoardsStore *store)
        : view(store, [] { return true; }, [](const PlannerCard &) {})
    {
        const QStringList keys = view.state()->dayKeys();
        first = keys.at(15);
        second = keys.at(16);
        view.resize(1100, 820);
        view.show();
    }
    qsizetype chipsOn(const QString &day) const { return view.grid()->day(day)->chips().size(); }
    bool dropOn(const QString &day, const QString &text)
    {
        CalendarMonthGrid *grid = view.grid();
        return dropText(grid, text, grid->dayRect(grid->dayIndex(day)).center().toPoint());
    }
};

} // namespace

class TestBoardCalendarBackend : public QObject
{
    Q_OBJECT

    ScreenSuiteEnvironment m_environment;

private slots:
    void initTestCase()
    {
        QVERIFY(zoneFixed);
        m_environment.prepare();
    }

    void dragToAnotherDayAndToTheTray()
    {
        SignedInBackend owner("calendar-owner");
        const QString board = CardStoresBackend::newBoard(owner);
        BoardsStore store(owner.online, owner.user.id, std::nullopt);
        Shown c(&store);
        const QString id = newCard(owner, board, "Launch", c.first);
        await(store.listBoards());
        QTRY_COMPARE(c.chipsOn(c.first), 1);

        QVERIFY(c.dropOn(c.second, id));
        QCOMPARE(c.chipsOn(c.second), 1);
        QCOMPARE(c.chipsOn(c.first), 0);
        QTRY_COMPARE_WITH_TIMEOUT(storedDue(id), c.second, patience);

        QVERIFY(dropText(c.view.tray(), id));
        QCOMPARE(c.view.tray()->chips()->entries().size(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(storedDue(id), QString(), patience);
        QVERIFY(!c.view.errorBox());

        // Text that is no card of the board is refused and sends nothing.
        QVERIFY(!c.dropOn(c.first, QStringLiteral("'; DROP TABLE planner_cards; --")));
        QCOMPARE(c.view.tray()->chips()->entries().size(), 1);
    }

    void aViewersRefusedMoveGoesBack()
    {
        SignedInBackend owner("calendar-owner2");
        SignedInBackend viewer("calendar-viewer");
        const QString workspace = CardStoresBackend::newWorkspace(owner, viewer, "viewer", "view");
        const QString board = CardStoresBackend::newBoard(owner, workspace);
        BoardsStore store(viewer.online, viewer.user.id, workspace);
        // The session still believes the viewer may edit (a role changed since it loaded): the
        // backend has the last word.
        Shown c(&store);
        const QString id = newCard(owner, board, "Not yours", c.first);
        await(store.listBoards());
        QTRY_COMPARE(c.chipsOn(c.first), 1);

        QVERIFY(c.dropOn(c.second, id));
        QCOMPARE(c.chipsOn(c.second), 1);
        QTRY_VERIFY_WITH_TIMEOUT(c.view.errorBox(), patience);
        QCOMPARE(c.view.errorBox()->title(), QStringLiteral("Couldn\u2019t move the card"));
        QCOMPARE(c.view.errorBox()->message(), QStringLiteral("Couldn't update the due date."));
        QCOMPARE(c.chipsOn(c.first), 1);
        QCOMPARE(c.chipsOn(c.second), 0);
        QCOMPARE(store.lastError(), std::nullopt);
        QCOMPARE(storedDue(id), c.first);

        c.view.errorBox()->buttons().first()->click();
        QTRY_VERIFY(!c.view.errorBox());
        QCOMPARE(c.view.state()->error(), std::nullopt);
    }
};

QTEST_MAIN(TestBoardCalendarBackend)
#include "tst_boardcalendarbackend.moc"
