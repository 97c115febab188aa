#pragma once

#include "OlvarCore/Model/PlannerCard.h"

#include <functional>

class AuthSession;
class BoardsStore;
class QWidget;

// What the boards screen calls to make its calendar: the user may move cards while the session
// says they may edit, read afresh at each drop and each move.
std::function<QWidget *(BoardsStore *store, std::function<void(const PlannerCard &)> open, QWidget *parent)>
calendarFactory(AuthSession *session);
