/*
 * Makes the function that opens a board's chat: it checks the session and the board ID, looks up
 * the board's workspace, and builds a ChatStore with a BoardChatSheet that owns it. Without a
 * session, user, boards store or valid ID it returns null.
 */
#include "OlvarApp/BoardChat/BoardChatFactory.h"

#include "OlvarApp/BoardChat/BoardChatSheet.h"
#include "OlvarApp/BoardChat/ChatViewRules.h"

#include "OlvarData/AuthSession/AuthSession.h"
#include "OlvarData/BoardChat/ChatStore.h"
#include "OlvarData/Boards/BoardsStore.h"

#include <QPointer>

namespace BoardChatFactory {

BoardsScreen::ChatFactory make(AuthSession *session)
{
    QPointer<AuthSession> guarded(session);
    return [guarded](const QString &boardID, QWidget *parent) -> QDialog * {
        if (!guarded || !ChatViewRules::isCardID(boardID))
            return nullptr;
        BoardsStore *boards = guarded->boardsStore();
        const std::optional<QString> userID = guarded->userID();
        if (!boards || !userID)
            return nullptr;
        // Stays empty when no listed board has this ID; the chat opens all the same.
        std::optional<QString> workspace;
        for (const PlannerBoard &board : boards->boards()) {
            if (board.id == boardID)
                workspace = board.organizationId;
        }
        auto *store = new ChatStore(guarded->supabase(), boardID, workspace, *userID);
        // Both are weak since the sheet keeps the callback; under a parent that is no BoardsScreen
        // it does nothing.
        QPointer<BoardsScreen> screen(qobject_cast<BoardsScreen *>(parent));
        QPointer<BoardsStore> cards(boards);
        const auto openCard = [screen, cards](const QString &cardID) {
            if (!screen || !cards || !ChatViewRules::isCardID(cardID))
                return;
            for (const PlannerCard &card : cards->cards()) {
                if (card.id.compare(cardID, Qt::CaseInsensitive) == 0) {
                    screen->selectCard(card);
                    return;
                }
            }
        };
        auto *sheet = new BoardChatSheet(store, openCard, parent);
        // The sheet needs the store in its constructor, so ownership can only pass afterwards.
        store->setParent(sheet);
        return sheet;
    };
}

} // namespace BoardChatFactory
