/*
 * Works out which columns a board shows, how far the kanban can page, and what a dropped card
 * leads to. The paging functions build on each other: the viewport width gives the columns that
 * fit, these give the last index, and that limits each step. Everything is computed from the
 * arguments, with no state kept.
 */
#include "OlvarApp/Boards/BoardColumns.h"

#include "OlvarUI/Presentation/CardMeta.h"

#include <QSet>

#include <algorithm>
#include <cmath>

namespace BoardColumns {

// A key of its own lets scrollTarget name this column the same way as a stage.
CardStatus otherKey()
{
    return CardStatus(QStringLiteral("__other__"));
}

QList<PipelineStage> boardStages(const std::optional<PlannerBoard> &activeBoard)
{
    if (activeBoard)
        return PipelineStages::of(*activeBoard);
    // The built-in stages; "archived" is the archive, never a column.
    QList<PipelineStage> stages;
    for (const CardStatus &status : CardStatus::builtins())
        stages.append(PipelineStage(status, CardMeta::label(status), CardMeta::dotColor(status)));
    return stages;
}

// The result keeps the order of the stages, whatever the order of the cards.
QList<PipelineStage> populatedStages(const QList<PipelineStage> &stages, const QList<PlannerCard> &cards)
{
    QSet<QString> present;
    for (const PlannerCard &card : cards)
        present.insert(card.status.rawValue);
    QList<PipelineStage> result;
    for (const PipelineStage &stage : stages)
        if (present.contains(stage.key.rawValue))
            result.append(stage);
    return result;
}

int kanbanColumnCount(int stageCount, bool hasOtherCards)
{
    return stageCount + (hasOtherCards ? 1 : 0);
}

// The share is 2 * 16 + 2 * 302 = 636. Wanting 500 of 1000 with a minimum of 320 gives 364; of 900
// it gives 320, as the minimum wins over the share.
qreal shownPanelWidth(qreal wanted, qreal available, qreal minimum)
{
    return std::max(minimum, std::min(wanted, available - boardShareBesidePanel));
}

// A width of 1000 gives (1000 - 32) / 302 = 3.2, so 3 columns.
int visibleColumns(qreal viewportWidth)
{
    const double fit = std::trunc((viewportWidth - 2 * rowInset) / columnStride);
    return fit < 1 ? 1 : int(fit);
}

// Six columns with three visible end at index 3; when all fit, the index stays 0.
int maxKanbanIndex(int columnCount, qreal viewportWidth)
{
    if (columnCount <= 0)
        return 0;
    return std::max(0, columnCount - visibleColumns(viewportWidth));
}

// The limit also pulls back an index left too high by a widened window.
int steppedIndex(int index, bool forward, int columnCount, qreal viewportWidth)
{
    const int next = index + (forward ? 1 : -1);
    return std::max(0, std::min(next, maxKanbanIndex(columnCount, viewportWidth)));
}

CardStatus scrollTarget(const QList<PipelineStage> &stages, int index)
{
    if (index >= 0 && index < stages.size())
        return stages.at(index).key;
    // The Other column comes after the stages, so its index is stages.size(); any other index out
    // of range lands here too.
    return otherKey();
}

QString addSheetStageLabel(const QList<PipelineStage> &stages, const std::optional<CardStatus> &pending)
{
    if (!pending)
        return QStringLiteral("Idea");
    for (const PipelineStage &stage : stages)
        if (stage.key == *pending)
            return stage.label;
    // The status is no stage of this board, so its general label serves.
    return CardMeta::label(*pending);
}

CardStatus newCardStatus(const QList<PipelineStage> &stages)
{
    return stages.isEmpty() ? CardStatus::idea() : stages.first().key;
}

QString countText(int count)
{
    return count == 1 ? QStringLiteral("1 card") : QStringLiteral("%1 cards").arg(count);
}

QString addCardHelp(const QString &stageLabel)
{
    return QStringLiteral("Add a card to ") + stageLabel;
}

} // namespace BoardColumns

namespace CardDrop {

namespace {
std::optional<PlannerCard> draggedCard(const QList<QString> &droppedIDs, const QList<PlannerCard> &boardCards)
{
    if (droppedIDs.isEmpty())
        return std::nullopt;
    const QString &id = droppedIDs.first();
    const auto it = std::find_if(boardCards.begin(), boardCards.end(), [&](const PlannerCard &c) { return c.id == id; });
    if (it == boardCards.end())
        return std::nullopt;
    return *it;
}
} // namespace

// The card's present column isn't compared, so a drop back onto it is also a Move.
Decision onColumn(const QList<QString> &droppedIDs, const QList<PlannerCard> &boardCards)
{
    std::optional<PlannerCard> card = draggedCard(droppedIDs, boardCards);
    if (!card)
        return {};
    return {Outcome::Move, std::move(card)};
}

Decision onCard(const QList<QString> &droppedIDs, const QList<PlannerCard> &boardCards, const PlannerCard &target)
{
    std::optional<PlannerCard> card = draggedCard(droppedIDs, boardCards);
    // An empty Decision means Refused, its default outcome.
    if (!card || card->id == target.id)
        return {};
    return {Outcome::Reorder, std::move(card)};
}

} // namespace CardDrop
