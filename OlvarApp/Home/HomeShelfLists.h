#pragma once

#include "OlvarCore/Model/PlannerCard.h"
#include "OlvarCore/Model/PlannerIdea.h"
#include "OlvarUI/Presentation/PipelineStage.h"

#include <QHash>
#include <QList>

// The lists behind the home shelves, worked out again on every draw from the stores' lists.
namespace HomeShelfLists {

inline constexpr qsizetype recentLimit = 4;
inline constexpr qsizetype savedLimit = 6;

// The newest unarchived cards, newest first; equal times keep the board's order and cards
// without a readable creation time come last.
QList<PlannerCard> recentCards(const QList<PlannerCard> &cards);
// Stages by key; where keys repeat, the first stage stays.
QHash<QString, PipelineStage> stagesByKey(const QList<PipelineStage> &stages);
// The first unarchived ideas in the store's order.
QList<PlannerIdea> savedIdeas(const QList<PlannerIdea> &ideas);

} // namespace HomeShelfLists
