#pragma once

#include "OlvarCore/Model/PlannerBoard.h"

#include <QWidget>

#include <optional>

class BoardsStore;
class OSymbolButton;
class QLabel;
class QMenu;

// One entry of the board menu, in menu order.
struct BoardMenuEntry
{
    enum class Kind { Board, Divider, NewBoard, EditStages, DeleteBoard };
    Kind kind = Kind::Board;
    QString text; // verbatim
    QString symbol;
    QString boardID; // Board
    bool checked = false; // Board: the active one

    friend bool operator==(const BoardMenuEntry &, const BoardMenuEntry &) = default;
};

// The bar above the board: the board menu with the board's title, the board chat and the new
// card buttons. It acts on the store only to switch boards; everything else it asks the screen.
class BoardToolbar : public QWidget
{
    Q_OBJECT

public:
    explicit BoardToolbar(BoardsStore *store, QWidget *parent = nullptr);

    static QList<BoardMenuEntry> menuEntries(const QList<PlannerBoard> &boards, const std::optional<QString> &activeID,
                                             const std::optional<PlannerBoard> &activeBoard, bool hasMultipleBoards);

    void setTitle(const QString &title);
    void setChatAvailable(bool available);
    // Rebuilds the menu as it is about to show; public for tests.
    void fillMenu();
    QMenu *menu() const { return m_menu; }
    OSymbolButton *chatButton() const { return m_chat; }
    OSymbolButton *newCardButton() const { return m_newCard; }

signals:
    void newBoardRequested();
    void editStagesRequested();
    void deleteBoardRequested(const PlannerBoard &board);
    void chatRequested();
    void newCardRequested();

private:
    void refresh();

    BoardsStore *m_store;
    OSymbolButton *m_menuButton;
    QLabel *m_title;
    QMenu *m_menu;
    OSymbolButton *m_chat;
    OSymbolButton *m_newCard;
    bool m_chatAvailable = false;
};
