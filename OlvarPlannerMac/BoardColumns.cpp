/*
 * Derives a board's column keys and its card count from the boards store. The result of
 * activeBoard() is meant for activeStatuses(), which also accepts no board and then falls back to
 * the built-in statuses.
 */
#include "OlvarPlannerMac/BoardColumns.h"

#include "OlvarData/Boards/BoardsStore.h"

namespace BoardColumns {

std::optional<PlannerBoard> activeBoard(const BoardsStore &store)
{
    if (!store.activeBoardID())
        return std::nullopt;
    for (const PlannerBoard &board : store.boards())
        if (board.id == *store.activeBoardID())
            return board;
    return std::nullopt;
}

QStringList activeStatuses(const std::optional<PlannerBoard> &board)
{
    const QString archived = CardStatus::archived().rawValue;
    QStringList keys;
    // The first filled source wins: pipeline, then columnsOrder, then the built-ins. A pipeline
    // whose stages are all hidden still counts as filled, so it gives no columns rather than
    // falling through.
    if (board && board->settings && board->settings->pipeline && !board->settings->pipeline->isEmpty()) {
        for (const PipelineStageOverride &stage : *board->settings->pipeline)
            if (stage.visible && stage.key.rawValue != archived)
                keys.append(stage.key.rawValue);
        return keys;
    }
    if (board && board->columnsOrder && !board->columnsOrder->isEmpty()) {
        for (const QString &key : *board->columnsOrder)
            if (key != archived)
                keys.append(key);
        return keys;
    }
    for (const CardStatus &status : CardStatus::builtins())
        keys.append(status.rawValue);
    return keys;
}

int unarchivedCardCount(const BoardsStore &store)
{
    int count = 0;
    for (const PlannerCard &card : store.cards())
        count += card.status.rawValue != CardStatus::archived().rawValue ? 1 : 0;
    return count;
}

} // namespace BoardColumns
