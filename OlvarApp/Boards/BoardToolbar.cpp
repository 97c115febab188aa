/*
 * Lays out the row above the board and builds its menu from the store's current state. The menu is
 * filled anew each time it is about to show, in two steps: menuEntries() decides which entries
 * exist, and fillMenu() turns them into actions. Picking a board calls the store directly, while
 * the other choices leave as signals. Changes of the boards, the active board or the appearance
 * lead to refresh(), which sets the button states and the title colour but not the title text,
 * which comes in through setTitle().
 */
#include "OlvarApp/Boards/BoardToolbar.h"

#include "OlvarApp/Boards/BoardPrompts.h"
#include "OlvarApp/Boards/SheetLook.h"

#include "OlvarData/Boards/BoardsStore.h"

#include "OlvarUI/Components/OSymbolButton.h"
#include "OlvarUI/Components/Painting.h"
#include "OlvarUI/Theme/Fonts.h"
#include "OlvarUI/Theme/Symbols.h"
#include "OlvarUI/Theme/Theme.h"
#include "OlvarUI/Theme/Tokens.h"
#include "OlvarUI/Presentation/MenuText.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>

namespace {

OSymbolButton *toolButton(const QString &symbol, const QString &help, QWidget *parent)
{
    OSymbolButton *button = SheetLook::symbolButton(symbol, 18, OColors::ink, 32, help, parent);
    button->setCursor(Qt::PointingHandCursor);
    // Tab reaches the button, but a mouse click does not take the keyboard focus away from where
    // it was.
    button->setFocusPolicy(Qt::TabFocus);
    return button;
}

} // namespace

BoardToolbar::BoardToolbar(BoardsStore *store, QWidget *parent)
    : QWidget(parent)
    , m_store(store)
    , m_menuButton(toolButton(QStringLiteral("rectangle.stack"), QStringLiteral("Switch board"), this))
    , m_title(new QLabel(this))
    , m_menu(new QMenu(this))
    , m_chat(toolButton(QStringLiteral("bubble.left.and.bubble.right"), QStringLiteral("Board chat"), this))
    , m_newCard(toolButton(QStringLiteral("plus"), QStringLiteral("New card"), this))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 10, 12, 2);
    row->setSpacing(6);
    row->addWidget(m_menuButton);
    // Board titles are user text. QLabel would otherwise guess the format and could render a title
    // with tags as rich text.
    m_title->setTextFormat(Qt::PlainText);
    m_title->setFont(OFont::title3());
    row->addWidget(m_title, 1);
    row->addWidget(m_chat);
    row->addWidget(m_newCard);

    // The point (0, height) is the button's lower left corner, so the menu opens just below it.
    // popup() returns at once, and the aboutToShow connection fills the menu before it appears.
    connect(m_menuButton, &QAbstractButton::clicked, this,
            [this] { m_menu->popup(m_menuButton->mapToGlobal(QPoint(0, m_menuButton->height()))); });
    connect(m_menu, &QMenu::aboutToShow, this, &BoardToolbar::fillMenu);
    connect(m_chat, &QAbstractButton::clicked, this, &BoardToolbar::chatRequested);
    connect(m_newCard, &QAbstractButton::clicked, this, &BoardToolbar::newCardRequested);
    connect(store, &BoardsStore::activeBoardIDChanged, this, &BoardToolbar::refresh);
    connect(store, &BoardsStore::boardsChanged, this, &BoardToolbar::refresh);
    connect(&Theme::instance(), &Theme::appearanceChanged, this, &BoardToolbar::refresh);
    refresh();
}

// Works from its arguments alone, without the store. With boards A (active) and B the result is A
// checked, B, divider, "New board", "Edit stages" and a delete entry for A. With A alone the
// delete entry is missing, and with no board and no active id only the divider and "New board"
// remain.
QList<BoardMenuEntry> BoardToolbar::menuEntries(const QList<PlannerBoard> &boards,
                                                const std::optional<QString> &activeID,
                                                const std::optional<PlannerBoard> &activeBoard, bool hasMultipleBoards)
{
    using Kind = BoardMenuEntry::Kind;
    QList<BoardMenuEntry> entries;
    for (const PlannerBoard &board : boards) {
        const bool active = activeID && *activeID == board.id;
        entries.append({Kind::Board, board.title, active ? QStringLiteral("checkmark") : QString(), board.id, active});
    }
    entries.append({Kind::Divider, {}, {}, {}, false});
    entries.append({Kind::NewBoard, QStringLiteral("New board"), QStringLiteral("plus"), {}, false});
    if (activeID)
        entries.append(
            {Kind::EditStages, QStringLiteral("Edit stages"), QStringLiteral("slider.horizontal.3"), {}, false});
    if (hasMultipleBoards && activeBoard)
        entries.append({Kind::DeleteBoard, BoardPrompts::deleteBoardButton(activeBoard->title), QStringLiteral("trash"),
                        activeBoard->id, false});
    return entries;
}

void BoardToolbar::fillMenu()
{
    // Clearing deletes the actions the menu owns, and their connections go with them, so entries
    // do not pile up from one opening to the next.
    m_menu->clear();
    using Kind = BoardMenuEntry::Kind;
    // Read once and used both for the entries and for the delete action below, so the two speak of
    // the same board.
    const std::optional<PlannerBoard> active = m_store->activeBoard();
    const QColor ink = oColor(OColors::ink);
    for (const BoardMenuEntry &entry :
         menuEntries(m_store->boards(), m_store->activeBoardID(), active, m_store->hasMultipleBoards())) {
        switch (entry.kind) {
        case Kind::Divider:
            m_menu->addSeparator();
            break;
        case Kind::Board: {
            QAction *action = m_menu->addAction(MenuText::asTyped(entry.text));
            if (entry.checked)
                action->setIcon(Symbols::icon(entry.symbol, ink));
            // The entry lives in a temporary list that is gone once the loop ends, so the action
            // carries its own copy of the id.
            const QString id = entry.boardID;
            connect(action, &QAction::triggered, this, [this, id] { m_store->selectBoard(id); });
            break;
        }
        case Kind::NewBoard:
            connect(m_menu->addAction(Symbols::icon(entry.symbol, ink), entry.text), &QAction::triggered, this,
                    &BoardToolbar::newBoardRequested);
            break;
        case Kind::EditStages:
            connect(m_menu->addAction(Symbols::icon(entry.symbol, ink), entry.text), &QAction::triggered, this,
                    &BoardToolbar::editStagesRequested);
            break;
        case Kind::DeleteBoard: {
            QAction *action
                = m_menu->addAction(Symbols::icon(entry.symbol, oColor(OColors::priorityHigh)), MenuText::asTyped(entry.text));
            // A delete entry exists only when an active board was passed to menuEntries(), so this
            // dereference has a value. The copy keeps the signal on the board named in the entry,
            // even if the active board changes while the menu is open.
            const PlannerBoard board = *active;
            connect(action, &QAction::triggered, this, [this, board] { emit deleteBoardRequested(board); });
            break;
        }
        }
    }
}

void BoardToolbar::setTitle(const QString &title)
{
    m_title->setText(title);
}

void BoardToolbar::setChatAvailable(bool available)
{
    m_chatAvailable = available;
    // refresh() combines this flag with the active board, so the order in which the two become
    // known does not matter.
    refresh();
}

void BoardToolbar::refresh()
{
    const bool hasBoard = m_store->activeBoardID().has_value();
    SheetLook::setEnabled(m_chat, hasBoard && m_chatAvailable);
    SheetLook::setEnabled(m_newCard, hasBoard);
    // The palette holds a fixed colour, so it has to be set again after each change of appearance.
    QPalette p = m_title->palette();
    p.setColor(QPalette::WindowText, oColor(OColors::ink));
    m_title->setPalette(p);
}
