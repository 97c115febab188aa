// The board as a screen reader and a keyboard meet it, offscreen: a kanban column is a group of
// its painted name, count and add button and the list of its cards; a tile is a list item whose
// actions open it and its menu; the keyboard opens the same menu, which moves a card to another
// stage; the view switch is a row of tabs.

#include "OlvarApp/Boards/BoardHeaderBar.h"
#include "OlvarApp/Boards/CardFlowView.h"
#include "OlvarApp/Boards/KanbanColumn.h"
#include "OlvarApp/Boards/KanbanView.h"

#include "OlvarUI/Accessibility/PaintedAccessibility.h"

#include <QAccessibleActionInterface>
#include <QContextMenuEvent>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>

namespace {

// These are the untranslated action names, the keys that doAction() takes and that actionNames()
// is compared with below, so the tests don't depend on the language of the user interface.
const QString press = QAccessibleActionInterface::pressAction();
const QString showMenu = QAccessibleActionInterface::showMenuAction();

PlannerCard card(const QString &id, const QString &title, const CardStatus &status)
{
    PlannerCard c;
    c.id = id;
    c.title = title;
    c.status = status;
    c.platform = ContentPlatform::Youtube;
    return c;
}

// The order matters: the "Move to" entries are expected in this order, less the card's own stage.
// The ampersand in "Edit & Cut" is deliberate too, as it has to be read out as it stands but be
// doubled in a menu.
QList<PipelineStage> stages()
{
    return {PipelineStage(CardStatus::idea(), QStringLiteral("Idea"), QColor(0x8E8E93)),
            PipelineStage(CardStatus::scripting(), QStringLiteral("Scripting"), QColor(0x5E5CE6)),
            PipelineStage(CardStatus::inEditing(), QStringLiteral("Edit & Cut"), QColor(0xFF9F0A))};
}

// A kanban of three stages; Idea holds two cards, one card sits outside the pipeline.
struct Board
{
    KanbanView view;
    Board()
    {
        // The tour card fills the optional fields so that a tile's description has something to
        // say for each: the priority, 3 of 5 checklist items and one tag. The gear card leaves
        // them at their defaults.
        PlannerCard tour = card(QStringLiteral("c1"), QStringLiteral("Studio tour"), CardStatus::idea());
        tour.priority = CardPriority::High;
        tour.checklistDone = 3;
        tour.checklistTotal = 5;
        tour.tags = {QStringLiteral("Vlog")};
        QHash<CardStatus, QList<PlannerCard>> cards;
        cards.insert(CardStatus::idea(),
                     {tour, card(QStringLiteral("c2"), QStringLiteral("Gear review"), CardStatus::idea())});
        view.resize(1200, 700);
        // The third argument holds the cards whose status matches no stage. "b_roll" is not among
        // stages(), and the tests find that card in the column keyed "__other__".
        view.setColumns(stages(), cards,
                        {card(QStringLiteral("c3"), QStringLiteral("Old one"), CardStatus(QStringLiteral("b_roll")))});
        view.show();
        view.activateWindow();
        // A widget has keyboard focus only while its window is active, so the focus and keyboard
        // tests depend on this wait. A timeout just warns here, and the checks that need focus
        // then report the failure themselves.
        if (!QTest::qWaitForWindowActive(&view))
            qWarning("the kanban's window never became active");
    }
    // The column is dereferenced unchecked, so pass only a stage the view has a column for.
    CardFlowView *list(const CardStatus &stage) const { return view.column(stage)->body(); }
};

// One accessible child reduced to plain values. The defaulted comparison lets QCOMPARE match whole
// lists, and so the order of the children as well as their content.
struct Seen
{
    int role;
    QString name;
    friend bool operator==(const Seen &, const Seen &) = default;
};

// The children an assistive technology reads; with `paintedOnly`, without the viewport and scroll
// bars of a scrolling view.
QList<Seen> readOut(QAccessibleInterface *iface, bool paintedOnly = false)
{
    QList<Seen> seen;
    // A painted part has no QObject behind it, so object() is null for it, while the viewport and
    // scroll bars are widgets. The filter rests on that difference alone and would drop any other
    // child that is a widget.
    for (int i = 0; i < iface->childCount(); ++i)
        if (!paintedOnly || !iface->child(i)->object())
            seen.append({int(iface->child(i)->role()), iface->child(i)->text(QAccessible::Name)});
    return seen;
}

// Returns the first exact match, or null if there is none. Names need not be unique: in the Idea
// column both the heading and the list are called "Idea", and this would find the heading.
QAccessibleInterface *childNamed(QAccessibleInterface *iface, const QString &name)
{
    for (int i = 0; i < iface->childCount(); ++i)
        if (iface->child(i)->text(QAccessible::Name) == name)
            return iface->child(i);
    return nullptr;
}

// Texts are returned raw, with mnemonic escapes left in, so a doubled ampersand shows up as "&&".
QStringList entries(const QMenu *menu)
{
    QStringList texts;
    for (const QAction *action : menu->actions())
        if (!action->isSeparator())
            texts.append(action->text());
    return texts;
}

// Null means either that no entry has this text or that the entry opens no submenu, so check the
// result before using it.
QMenu *submenu(const QMenu *menu, const QString &text)
{
    for (const QAction *action : menu->actions())
        if (action->text() == text)
            return action->menu();
    return nullptr;
}

} // namespace

// Test data columns carry their values through the meta-type system. The declaration has to sit at
// global scope, hence after the unnamed namespace is closed.
Q_DECLARE_METATYPE(QList<Seen>)
namespace QTest {
// QCOMPARE prints differing list elements with this. The test library frees the result with
// delete[], which qstrdup's allocation matches. The name goes in last, so a "%1" inside it would
// not be taken for a placeholder.
template<>
inline char *toString(const Seen &seen)
{
    return qstrdup(qPrintable(QStringLiteral("(%1, %2)").arg(seen.role).arg(seen.name)));
}
} // namespace QTest

// Each test that needs a kanban builds its own Board, so selection, focus and open menus don't
// carry over from one test or data row to the next.
class TestBoardsAccessibility : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before the other tests, so the installation comes before the first accessible
    // interface is asked for. Qt caches an interface per object, so a later installation could
    // come too late for a widget already queried.
    void initTestCase() { Accessibility::install(); }

    void columnsReadAsGroupsOfLists_data()
    {
        QTest::addColumn<QString>("stage");
        QTest::addColumn<QList<Seen>>("column");
        QTest::addColumn<QList<Seen>>("list");
        const int heading = int(QAccessible::Heading);
        const int text = int(QAccessible::StaticText);
        const int button = int(QAccessible::Button);
        const int item = int(QAccessible::ListItem);
        QTest::newRow("stage with cards")
            << "idea"
            << QList<Seen>{{heading, "Idea"},
                           {text, "2 cards"},
                           {button, "Add a card to Idea"},
                           {int(QAccessible::List), "Idea"}}
            << QList<Seen>{{item, "Studio tour"}, {item, "Gear review"}, {button, "Add card"}};
        QTest::newRow("empty stage") << "in_editing"
                                     << QList<Seen>{{heading, "Edit & Cut"},
                                                    {text, "0 cards"},
                                                    {button, "Add a card to Edit & Cut"},
                                                    {int(QAccessible::List), "Edit & Cut"}}
                                     << QList<Seen>{{button, "Add card"}};
        // With no heading button this column has three children instead of four, and its list ends
        // without "Add card". The count also covers the singular, "1 card" against "0 cards" and
        // "2 cards".
        QTest::newRow("other column: no add buttons")
            << "__other__" << QList<Seen>{{heading, "Other"}, {text, "1 card"}, {int(QAccessible::List), "Other"}}
            << QList<Seen>{{item, "Old one"}};
    }
    void columnsReadAsGroupsOfLists()
    {
        QFETCH(QString, stage);
        QFETCH(QList<Seen>, column);
        QFETCH(QList<Seen>, list);
        Board board;
        KanbanColumn *c = board.view.column(CardStatus(stage));
        QVERIFY(c);
        QAccessibleInterface *group = QAccessible::queryAccessibleInterface(c);
        QCOMPARE(int(group->role()), int(QAccessible::Grouping));
        // Read without the filter, because the list is itself a widget and paintedOnly would leave
        // it out.
        QCOMPARE(readOut(group), column);
        // The list comes last, at index 3 in a stage and 2 in the other column, so it is taken
        // from the end.
        QAccessibleInterface *listIface = group->child(group->childCount() - 1);
        QCOMPARE(listIface->object(), c->body());
        QCOMPARE(readOut(listIface, true), list);
        // Every part knows its place and its parent, so a reader can walk up and point at it.
        for (int i = 0; i < listIface->childCount(); ++i) {
            QAccessibleInterface *part = listIface->child(i);
            if (part->object())
                continue; // the viewport and the scroll bars
            QCOMPARE(part->parent(), listIface);
            // The index counts the viewport and scroll bars too, so i is compared as it is and not
            // as a count of painted parts.
            QCOMPARE(listIface->indexOfChild(part), i);
            QVERIFY(part->rect().isValid());
        }
    }

    void tileSaysWhatItShows()
    {
        Board board;
        QAccessibleInterface *list = QAccessible::queryAccessibleInterface(board.list(CardStatus::idea()));
        QAccessibleInterface *tile = childNamed(list, QStringLiteral("Studio tour"));
        QVERIFY(tile);
        QCOMPARE(tile->text(QAccessible::Description),
                 QStringLiteral("YouTube, High priority, Checklist 3 of 5 done, Types: Vlog"));
        QCOMPARE(tile->actionInterface()->actionNames(), (QStringList{press, showMenu}));
        QVERIFY(tile->state().focusable);
        QVERIFY(tile->state().selectable);
        QVERIFY(!tile->state().selected);

        board.view.setSelectedID(QStringLiteral("c1"));
        // The tile pointer fetched earlier is read again after each change, so its state must
        // follow the view live. Selection alone must not report focus; that is expected once the
        // list has keyboard focus and the card is current.
        QVERIFY(tile->state().selected);
        QVERIFY(!tile->state().focused);
        board.list(CardStatus::idea())->setFocus();
        board.list(CardStatus::idea())->setCurrentID(QStringLiteral("c1"));
        QVERIFY(tile->state().focused);
        QCOMPARE(list->focusChild(), tile);
    }

    void partsFollowTheCards()
    {
        Board board;
        CardFlowView *idea = board.list(CardStatus::idea());
        QAccessibleInterface *list = QAccessible::queryAccessibleInterface(idea);
        QAccessibleInterface *gear = childNamed(list, QStringLiteral("Gear review"));
        QVERIFY(gear && gear->isValid());
        // The card moves away: its part is gone, the rest are read anew.
        board.view.setColumns(
            stages(),
            {{CardStatus::idea(), {card(QStringLiteral("c1"), QStringLiteral("Studio tour"), CardStatus::idea())}}},
            {});
        // The gear pointer is not touched again after the refill, as its part may be gone; the
        // lookup goes by name. The list interface is reused, so the Idea list itself has to
        // survive setColumns().
        QVERIFY(!childNamed(list, QStringLiteral("Gear review")));
        // Two parts remain: "Studio tour" and the "Add card" button.
        QCOMPARE(readOut(list, true).size(), 2);
    }

    void tileActionsOpenAndShowTheMenu()
    {
        Board board;
        CardFlowView *idea = board.list(CardStatus::idea());
        QSignalSpy selected(idea, &CardFlowView::selectRequested);
        QAccessibleInterface *tile
            = childNamed(QAccessible::queryAccessibleInterface(idea), QStringLiteral("Gear review"));
        tile->actionInterface()->doAction(press);
        QCOMPARE(selected.count(), 1);
        QCOMPARE(selected.first().first().value<PlannerCard>().id, QStringLiteral("c2"));
        QCOMPARE(idea->currentID(), std::optional<QString>(QStringLiteral("c2")));

        tile->actionInterface()->doAction(showMenu);
        QVERIFY(idea->openMenu());
        QTRY_VERIFY(idea->openMenu()->isVisible());
        QCOMPARE(entries(idea->openMenu()),
                 (QStringList{QStringLiteral("Open"), QStringLiteral("Open in New Window"), QStringLiteral("Move to"),
                              QStringLiteral("Delete Card")}));
        idea->openMenu()->close();
    }

    void menuMovesTheCardToAnotherStage()
    {
        Board board;
        QSignalSpy moved(&board.view, &KanbanView::moveRequested);
        CardFlowView *idea = board.list(CardStatus::idea());
        idea->openTileMenu(QStringLiteral("c1"), QPoint(10, 10));
        // The guarded pointer turns null once the menu is destroyed, so the final check waits for
        // its deletion, not merely for it to be hidden.
        QPointer<QMenu> menu = idea->openMenu();
        QMenu *move = submenu(menu, QStringLiteral("Move to"));
        QVERIFY(move);
        // Every other stage, its name as written: an ampersand is no mnemonic.
        QCOMPARE(entries(move), (QStringList{QStringLiteral("Scripting"), QStringLiteral("Edit && Cut")}));
        // Index 1 is "Edit && Cut" in the list just checked. Unlike entries(), actions() counts
        // separators, so one placed before it would shift the index.
        move->actions().at(1)->trigger();
        QCOMPARE(moved.count(), 1);
        QCOMPARE(moved.first().at(0).value<PlannerCard>().id, QStringLiteral("c1"));
        QCOMPARE(moved.first().at(1).value<CardStatus>(), CardStatus::inEditing());
        // Chosen without the mouse, the entry still closes the menu.
        QTRY_VERIFY(!menu);
    }

    void otherColumnOffersNoMovingNorDeleting()
    {
        Board board;
        CardFlowView *other = board.list(CardStatus(QStringLiteral("__other__")));
        other->openTileMenu(QStringLiteral("c3"), QPoint(10, 10));
        // The exact comparison also proves that "Move to" and "Delete Card" are absent.
        QCOMPARE(entries(other->openMenu()),
                 (QStringList{QStringLiteral("Open"), QStringLiteral("Open in New Window")}));
        other->openMenu()->close();
    }

    void keyboardOpensTheCurrentCardsMenu_data()
    {
        QTest::addColumn<bool>("menuKey");
        QTest::newRow("shift+F10") << false;
        QTest::newRow("menu key") << true;
    }
    void keyboardOpensTheCurrentCardsMenu()
    {
        QFETCH(bool, menuKey);
        Board board;
        CardFlowView *idea = board.list(CardStatus::idea());
        idea->setFocus();
        // Nothing current yet: no menu.
        QTest::keyClick(idea, Qt::Key_F10, Qt::ShiftModifier);
        QVERIFY(!idea->openMenu());
        QTest::keyClick(idea, Qt::Key_Down);
        // With nothing current, the first press takes c1 and the second c2. Ending on the second
        // card shows that the menu follows the current card and not simply the first.
        QTest::keyClick(idea, Qt::Key_Down);
        QCOMPARE(idea->currentID(), std::optional<QString>(QStringLiteral("c2")));
        if (menuKey) {
            // The platform turns the menu key into a context menu event from the keyboard, with the
            // pointer wherever it happens to be.
            QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(-50, -50), QPoint(-50, -50));
            // The position lies outside the list, so a lookup by pointer would find no tile; only
            // the current card can lead to c2.
            QApplication::sendEvent(idea, &event);
        } else {
            QTest::keyClick(idea, Qt::Key_F10, Qt::ShiftModifier);
        }
        QVERIFY(idea->openMenu());
        // The spy starts after the arrow keys, so it counts only what the menu's first entry,
        // "Open", emits.
        QSignalSpy selected(idea, &CardFlowView::selectRequested);
        idea->openMenu()->actions().first()->trigger();
        QCOMPARE(selected.count(), 1);
        QCOMPARE(selected.first().first().value<PlannerCard>().id, QStringLiteral("c2"));
    }

    void viewSwitchIsARowOfTabs()
    {
        ViewModePicker picker;
        picker.setCalendarAvailable(false);
        QSignalSpy chosen(&picker, &ViewModePicker::chosen);
        QAccessibleInterface *tabs = QAccessible::queryAccessibleInterface(&picker);
        QCOMPARE(int(tabs->role()), int(QAccessible::PageTabList));
        QCOMPARE(tabs->text(QAccessible::Name), QStringLiteral("View"));
        const int tab = int(QAccessible::PageTab);
        QCOMPARE(readOut(tabs), (QList<Seen>{{tab, "Kanban"}, {tab, "List"}, {tab, "Calendar"}}));
        QVERIFY(tabs->child(0)->state().selected);
        // An unavailable calendar keeps its tab, only disabled, so the indices of the tabs don't
        // change.
        QVERIFY(tabs->child(2)->state().disabled);

        tabs->child(1)->actionInterface()->doAction(press);
        QCOMPARE(chosen.count(), 1);
        QCOMPARE(chosen.first().first().toString(), QStringLiteral("list"));
        QVERIFY(tabs->child(1)->state().selected);
        QVERIFY(!tabs->child(0)->state().selected);
        // An unavailable view cannot be chosen from the bus either.
        tabs->child(2)->actionInterface()->doAction(press);
        // The count stays at 1 from the "List" press, so pressing the disabled tab emitted
        // nothing.
        QCOMPARE(chosen.count(), 1);
    }
};

QTEST_MAIN(TestBoardsAccessibility)
#include "tst_boardsaccessibility.moc"
