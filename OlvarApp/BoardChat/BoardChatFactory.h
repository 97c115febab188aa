#pragma once

#include "OlvarApp/Boards/BoardsScreen.h"

class AuthSession;

// The boards screen's chat: a chat store of the board for the signed-in user, in the board's
// workspace, and a sheet whose attached cards open in the screen's card panel.
namespace BoardChatFactory {

BoardsScreen::ChatFactory make(AuthSession *session);

} // namespace BoardChatFactory
