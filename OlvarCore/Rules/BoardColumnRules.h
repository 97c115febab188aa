#pragma once

#include "OlvarCore/Model/CardStatus.h"
#include "OlvarCore/Model/PlannerBoard.h"
#include "OlvarCore/Model/PlannerCard.h"

#include <QHash>
#include <QList>

#include <optional>

// How a board's cards fall into its columns. A column is a pipeline stage; cards keep the order of
// their positions, and cards with equal positions keep the order they came in.
namespace BoardColumnRules {

// The five built-in stages with their labels, colours and icons, shown by a board that never
// changed its pipeline.
QList<PipelineStageOverride> defaultStageOverrides();

// The board's stored pipeline (also when empty), or the built-in stages.
QList<PipelineStageOverride> pipeline(const std::optional<PlannerBoard> &board);

// The column keys: the visible stages of the pipeline less "archived"; when none is left, the
// board's columns order less "archived" (which may leave no column at all); without either, the
// built-in stages.
QList<CardStatus> activeStatuses(const std::optional<PlannerBoard> &board);

// Stable, by ascending position and nothing else.
QList<PlannerCard> sortedByPosition(QList<PlannerCard> cards);

// The cards of each status, each list sorted by position.
QHash<CardStatus, QList<PlannerCard>> grouped(const QList<PlannerCard> &cards);

// Cards whose status is neither a column nor "archived", sorted by position.
QList<PlannerCard> otherCards(const QList<PlannerCard> &cards, const QList<CardStatus> &columns);

qsizetype unarchivedCount(const QList<PlannerCard> &cards);

// The stages in the given key order: the listed keys first (keys without a stage skipped, a key
// listed twice placed once, the first stage of a key winning), then the unlisted stages in their
// old order.
QList<PipelineStageOverride> reorderedStages(const QList<PipelineStageOverride> &stages,
                                             const QList<CardStatus> &orderedKeys);

// One position write of a reorder.
struct PositionWrite
{
    QString cardID;
    qint64 position = 0;
    bool moved = false; // the dropped card, which also takes the target's status

    friend bool operator==(const PositionWrite &, const PositionWrite &) = default;
};

// Dropping a card on another puts it right before that card in the target's column and numbers
// the column 0, 1, 2, …; only cards whose position changes are written, and the dropped card
// always is. Empty when the drop changes nothing (the card dropped on itself, or a target that is
// not among the cards).
QList<PositionWrite> reorderWrites(const QList<PlannerCard> &cards, const QString &movedID, const PlannerCard &target);

} // namespace BoardColumnRules
