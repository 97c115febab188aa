#pragma once

#include "OlvarCore/Model/PlannerBoard.h"

#include <QStringList>

#include <optional>

class BoardsStore;

// The active board and the stage keys it shows as columns, as the shell's glances count them.
namespace BoardColumns {
std::optional<PlannerBoard> activeBoard(const BoardsStore &store);
// The visible pipeline stages other than "archived" when the board has a pipeline, else its column
// order less "archived", else the built-in stages.
QStringList activeStatuses(const std::optional<PlannerBoard> &board);
int unarchivedCardCount(const BoardsStore &store);
} // namespace BoardColumns
