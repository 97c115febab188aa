/*
 * Works out which columns a board shows, which cards fall into them and in what order, and what
 * must be saved after a drag. Columns come from the board's own pipeline, then its older column
 * order, then the built-in statuses. Cards are sorted by position with a stable sort throughout,
 * so cards sharing a position keep the order they came in. The functions keep no state between
 * calls and return new lists, leaving the saving to the caller.
 */
#include "OlvarCore/Rules/BoardColumnRules.h"

#include <QSet>

#include <algorithm>

namespace BoardColumnRules {

QList<PipelineStageOverride> defaultStageOverrides()
{
    struct Stage
    {
        const char *label;
        const char *colorKey;
        const char *icon;
    };
    static const QHash<QString, Stage> table{
        {QStringLiteral("idea"), {"Idea", "stone", "Lightbulb"}},
        {QStringLiteral("scripting"), {"Scripting", "teal", "PenLine"}},
        {QStringLiteral("script_done"), {"Script Done", "amber", "FileCheck"}},
        {QStringLiteral("in_production"), {"In Production", "orange", "Video"}},
        {QStringLiteral("in_editing"), {"In Editing", "rose", "Scissors"}},
    };
    QList<PipelineStageOverride> stages;
    for (const CardStatus &status : CardStatus::builtins()) {
        const auto found = table.constFind(status.rawValue);
        if (found == table.cend()) {
            // A built-in status without a table row still gets a stage, labelled with its raw key,
            // so the defaults cover the whole built-in list.
            stages.append({status, status.rawValue, QStringLiteral("stone"), std::nullopt, true, true});
            continue;
        }
        stages.append({status, QString::fromLatin1(found->label), QString::fromLatin1(found->colorKey),
                       QString::fromLatin1(found->icon), true, true});
    }
    return stages;
}

QList<PipelineStageOverride> pipeline(const std::optional<PlannerBoard> &board)
{
    // A stored pipeline is returned as it is, even when empty. The defaults stand in only when
    // there is none.
    if (board && board->settings && board->settings->pipeline)
        return *board->settings->pipeline;
    return defaultStageOverrides();
}

QList<CardStatus> activeStatuses(const std::optional<PlannerBoard> &board)
{
    if (!board)
        return CardStatus::builtins();
    if (board->settings && board->settings->pipeline) {
        QList<CardStatus> keys;
        for (const PipelineStageOverride &stage : *board->settings->pipeline) {
            if (stage.visible && stage.key != CardStatus::archived())
                keys.append(stage.key);
        }
        // A pipeline with no visible stage besides the archive does not leave the board without
        // columns: the choice falls through to the column order.
        if (!keys.isEmpty())
            return keys;
    }
    if (board->columnsOrder && !board->columnsOrder->isEmpty()) {
        QList<CardStatus> keys;
        for (const QString &key : *board->columnsOrder) {
            if (key != CardStatus::archived().rawValue)
                keys.append(CardStatus(key));
        }
        return keys;
    }
    return CardStatus::builtins();
}

QList<PlannerCard> sortedByPosition(QList<PlannerCard> cards)
{
    std::stable_sort(cards.begin(), cards.end(),
                     [](const PlannerCard &a, const PlannerCard &b) { return a.position < b.position; });
    return cards;
}

QHash<CardStatus, QList<PlannerCard>> grouped(const QList<PlannerCard> &cards)
{
    // A card is large: growing and sorting lists of whole cards moves each one many times on a
    // big board. The places are grouped and sorted instead, and every card is copied once.
    QHash<CardStatus, QList<qsizetype>> places;
    // Places are appended in ascending order, which lets the stable sort below settle equal
    // positions by the order of the input. A status that no card has gets no entry in the result.
    for (qsizetype i = 0; i < cards.size(); ++i)
        places[cards.at(i).status].append(i);
    QHash<CardStatus, QList<PlannerCard>> groups;
    groups.reserve(places.size());
    for (auto it = places.begin(); it != places.end(); ++it) {
        QList<qsizetype> &order = it.value();
        std::stable_sort(order.begin(), order.end(),
                         [&](qsizetype a, qsizetype b) { return cards.at(a).position < cards.at(b).position; });
        QList<PlannerCard> &group = groups[it.key()];
        group.reserve(order.size());
        for (const qsizetype i : std::as_const(order))
            group.append(cards.at(i));
    }
    return groups;
}

// Collects the cards that would otherwise vanish from the board because their status has no
// column, such as those of a hidden stage. Archived cards are left out on purpose.
QList<PlannerCard> otherCards(const QList<PlannerCard> &cards, const QList<CardStatus> &columns)
{
    const QSet<CardStatus> known(columns.cbegin(), columns.cend());
    QList<PlannerCard> others;
    for (const PlannerCard &card : cards) {
        if (card.status != CardStatus::archived() && !known.contains(card.status))
            others.append(card);
    }
    return sortedByPosition(std::move(others));
}

qsizetype unarchivedCount(const QList<PlannerCard> &cards)
{
    return std::count_if(cards.cbegin(), cards.cend(),
                         [](const PlannerCard &card) { return card.status != CardStatus::archived(); });
}

QList<PipelineStageOverride> reorderedStages(const QList<PipelineStageOverride> &stages,
                                             const QList<CardStatus> &orderedKeys)
{
    QHash<CardStatus, PipelineStageOverride> byKey;
    for (const PipelineStageOverride &stage : stages) {
        // The first stage with a key wins; later duplicates are not looked up.
        if (!byKey.contains(stage.key))
            byKey.insert(stage.key, stage);
    }
    QList<PipelineStageOverride> result;
    QSet<CardStatus> placed;
    for (const CardStatus &key : orderedKeys) {
        const auto found = byKey.constFind(key);
        // Skips keys that name no stage and keys already placed, so a stale or repeated key adds
        // nothing.
        if (found == byKey.cend() || placed.contains(key))
            continue;
        placed.insert(key);
        result.append(*found);
    }
    // Stages missing from the requested order are kept at the end in their old order. With stages
    // A, B, C and the keys C, A the result is C, A, B.
    const QSet<CardStatus> listed(orderedKeys.cbegin(), orderedKeys.cend());
    for (const PipelineStageOverride &stage : stages) {
        if (!listed.contains(stage.key))
            result.append(stage);
    }
    return result;
}

// Places the moved card directly before the target in the target's column and returns only the
// positions that change. The moved card may come from another column; the cards it leaves behind
// are not renumbered, since a gap does not alter their order.
QList<PositionWrite> reorderWrites(const QList<PlannerCard> &cards, const QString &movedID, const PlannerCard &target)
{
    if (movedID == target.id)
        return {};
    QList<PlannerCard> column;
    for (const PlannerCard &card : cards) {
        if (card.status == target.status && card.id != movedID)
            column.append(card);
    }
    column = sortedByPosition(std::move(column));
    const auto at
        = std::find_if(column.cbegin(), column.cend(), [&](const PlannerCard &card) { return card.id == target.id; });
    // The target is not among the given cards, so there is no place to drop at and nothing is
    // written.
    if (at == column.cend())
        return {};
    // Counted without the moved card. In a column A, B, C, dropping A on C leaves B, C, so the
    // index is 1 and the order becomes B, A, C.
    const qsizetype targetIndex = at - column.cbegin();

    struct Slot
    {
        QString id;
        std::optional<qint64> position; // none for the dropped card, which is always written
    };
    QList<Slot> order;
    for (const PlannerCard &card : column)
        order.append({card.id, card.position});
    order.insert(targetIndex, Slot{movedID, std::nullopt});

    QList<PositionWrite> writes;
    for (qsizetype index = 0; index < order.size(); ++index) {
        const Slot &slot = order.at(index);
        // Positions are renumbered from 0, and a card already at its index is skipped. With A, B,
        // C at 0, 1, 2 and the order B, A, C, B is written as 0 and A as 1, while C stays at 2.
        // The last value is true for the moved card alone.
        if (!slot.position || *slot.position != index)
            writes.append({slot.id, index, !slot.position});
    }
    return writes;
}

} // namespace BoardColumnRules
