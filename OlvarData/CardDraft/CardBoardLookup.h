#pragma once

#include "OlvarCore/Model/PlannerBoard.h"

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

class BoardsStore;
class OlvarSupabase;

// The board a card belongs to, which is not always the active one (a card opened from a link,
// the chat or its own window): its pipeline, final stage and types are the ones to edit against.
namespace CardBoardLookup {
// The board as the store has it listed, when it does.
std::optional<PlannerBoard> listed(const BoardsStore *store, const QString &boardID);
// Reads the board's row; nothing when it cannot be read.
QCoro::Task<std::optional<PlannerBoard>> fetch(std::shared_ptr<OlvarSupabase> supabase, QString boardID);
} // namespace CardBoardLookup
