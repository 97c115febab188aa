#pragma once

#include "OlvarCore/Model/PlannerBoard.h"

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

// The pure side of editing a board's pipeline: reordering, and what deleting a stage offers.
namespace StageEditing {

// Moves the elements at the offsets before the element that stood at `destination` (the end when
// it equals the count), keeping their order.
QList<CardStatus> moved(const QList<CardStatus> &keys, const QSet<int> &offsets, int destination);

// A name is usable once spaces and line breaks are trimmed off its ends.
bool isUsableName(const QString &name);

// Where the cards of a deleted stage may go: the other visible stages, never "archived".
QList<PipelineStageOverride> otherStages(const QList<PipelineStageOverride> &pipeline,
                                         const PipelineStageOverride &deleted);
// "3 cards will move to another stage."
QString countSentence(qsizetype cardCount);
QString deleteTitle(const PipelineStageOverride &stage);
bool canDelete(qsizetype cardCount, const std::optional<CardStatus> &fallback);
// The destination a deletion sends: the chosen one, else the first offered; none closes only.
std::optional<CardStatus> fallbackFor(const std::optional<CardStatus> &chosen,
                                      const QList<PipelineStageOverride> &others);

} // namespace StageEditing
