#pragma once

#include "OlvarUI/Presentation/PipelineStage.h"

#include "OlvarCore/Model/PlannerBoard.h"
#include "OlvarCore/Model/PlannerCard.h"

#include <QList>
#include <QString>

#include <optional>

// How a board's cards fall into columns and how the kanban pages through them. Pure rules.
namespace BoardColumns {

inline constexpr qreal columnWidth = 290;
inline constexpr qreal columnInset = 4;
inline constexpr qreal columnSpacing = 4;
inline constexpr qreal rowInset = 16;
// A column's width with its insets and the spacing to the next one.
inline constexpr qreal columnStride = columnWidth + 2 * columnInset + columnSpacing;

// What the kanban keeps beside an open card panel: two whole columns.
inline constexpr qreal boardShareBesidePanel = 2 * rowInset + 2 * columnStride;

// The width the card panel is shown at within `available`: the width asked for, narrowed so that
// the board keeps its share, never below `minimum`.
qreal shownPanelWidth(qreal wanted, qreal available, qreal minimum);

// The identity of the column of cards whose status is no stage of the pipeline.
CardStatus otherKey();

// The columns of the active board; without one, the five built-in stages.
QList<PipelineStage> boardStages(const std::optional<PlannerBoard> &activeBoard);
// The stages that hold at least one of the cards.
QList<PipelineStage> populatedStages(const QList<PipelineStage> &stages, const QList<PlannerCard> &cards);
int kanbanColumnCount(int stageCount, bool hasOtherCards);
// How many columns fit in the viewport, never less than one.
int visibleColumns(qreal viewportWidth);
int maxKanbanIndex(int columnCount, qreal viewportWidth);
// The index after one arrow step, kept between 0 and the last page.
int steppedIndex(int index, bool forward, int columnCount, qreal viewportWidth);
// The column an index scrolls to: a stage's key, else the Other column.
CardStatus scrollTarget(const QList<PipelineStage> &stages, int index);

// The label the add-card sheet names for a status.
QString addSheetStageLabel(const QList<PipelineStage> &stages, const std::optional<CardStatus> &pending);
// The status a new card gets from the toolbar: the first column's, else "idea".
CardStatus newCardStatus(const QList<PipelineStage> &stages);

// What a screen reader says for a column's count badge and its add button.
QString countText(int count);
QString addCardHelp(const QString &stageLabel);

} // namespace BoardColumns

// Whether a dropped card is taken, and what the drop asks the store to do.
namespace CardDrop {

enum class Outcome { Refused, Move, Reorder };

struct Decision
{
    Outcome outcome = Outcome::Refused;
    std::optional<PlannerCard> dragged;
};

// Onto a column: the first dropped id must be a loaded card of the board.
Decision onColumn(const QList<QString> &droppedIDs, const QList<PlannerCard> &boardCards);
// Onto a card: as above, and never the card onto itself.
Decision onCard(const QList<QString> &droppedIDs, const QList<PlannerCard> &boardCards, const PlannerCard &target);

} // namespace CardDrop
