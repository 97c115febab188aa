/*
 * Takes one edit back out of a pipeline that may have changed since, by comparing the lists from
 * before and after the edit with the current one. Stages are matched by key throughout. revert
 * works in a fixed order: added stages go, changed fields return, then the order, and last the
 * removed stages, whose places depend on the stages already put right.
 */
#include "OlvarData/Boards/PipelineStageUndo.h"

#include <algorithm>
#include <optional>

namespace {

std::optional<qsizetype> pipelineUndoIndexOf(const QList<PipelineStageOverride> &stages, const CardStatus &key)
{
    for (qsizetype i = 0; i < stages.size(); ++i) {
        if (stages.at(i).key == key)
            return i;
    }
    return std::nullopt;
}

// The field goes back only where the stage still shows what the edit gave it.
template<typename T>
void pipelineUndoField(T &current, const T &before, const T &after)
{
    // With a label edited from "Draft" to "Script", a current "Script" becomes "Draft" again, but
    // a current "Final" stays.
    if (current == after && before != after)
        current = before;
}

// Keeps the order of the first list and skips stages missing from the second, so added or removed
// stages don't make two orders look different.
QList<CardStatus> pipelineUndoKeysAmong(const QList<PipelineStageOverride> &stages,
                                        const QList<PipelineStageOverride> &others)
{
    QList<CardStatus> keys;
    for (const PipelineStageOverride &stage : stages) {
        if (pipelineUndoIndexOf(others, stage.key))
            keys.append(stage.key);
    }
    return keys;
}

} // namespace

PipelineStageUndo::PipelineStageUndo(QList<PipelineStageOverride> before, QList<PipelineStageOverride> after)
    : m_before(std::move(before))
    , m_after(std::move(after))
{ }

QList<PipelineStageOverride> PipelineStageUndo::revert(QList<PipelineStageOverride> current) const
{
    // Stages the edit added leave.
    current.removeIf([this](const PipelineStageOverride &stage) {
        // A stage in neither list came from elsewhere and stays.
        return !pipelineUndoIndexOf(m_before, stage.key) && pipelineUndoIndexOf(m_after, stage.key);
    });
    // Fields the edit changed go back.
    for (PipelineStageOverride &stage : current) {
        const auto before = pipelineUndoIndexOf(m_before, stage.key);
        const auto after = pipelineUndoIndexOf(m_after, stage.key);
        if (!before || !after)
            continue;
        const PipelineStageOverride &was = m_before.at(*before);
        const PipelineStageOverride &became = m_after.at(*after);
        pipelineUndoField(stage.label, was.label, became.label);
        pipelineUndoField(stage.colorKey, was.colorKey, became.colorKey);
        pipelineUndoField(stage.icon, was.icon, became.icon);
        pipelineUndoField(stage.builtin, was.builtin, became.builtin);
        pipelineUndoField(stage.visible, was.visible, became.visible);
    }
    // An order the edit made goes back while the stages still stand in it.
    const QList<CardStatus> orderBefore = pipelineUndoKeysAmong(m_before, m_after);
    const QList<CardStatus> orderAfter = pipelineUndoKeysAmong(m_after, m_before);
    // Before A B C, after C A B, current C X A B: the places are 0, 2 and 3, and the result is A X
    // B C, with X unmoved. The equal orders also guarantee that each key looked up below is in
    // current.
    if (orderBefore != orderAfter && pipelineUndoKeysAmong(current, m_before) == orderAfter) {
        QList<qsizetype> places;
        QList<PipelineStageOverride> moved;
        for (qsizetype i = 0; i < current.size(); ++i) {
            if (orderBefore.contains(current.at(i).key))
                places.append(i);
        }
        // Collected in full before anything is written back, as writing in place would overwrite
        // stages still to be moved.
        for (const CardStatus &key : orderBefore)
            moved.append(current.at(*pipelineUndoIndexOf(current, key)));
        for (qsizetype i = 0; i < places.size(); ++i)
            current[places.at(i)] = moved.at(i);
    }
    // Stages the edit removed come back after the stage they followed, unless one is there again.
    for (qsizetype i = 0; i < m_before.size(); ++i) {
        const PipelineStageOverride &stage = m_before.at(i);
        if (pipelineUndoIndexOf(m_after, stage.key) || pipelineUndoIndexOf(current, stage.key))
            continue;
        qsizetype at = std::min(i, current.size());
        // Looks back for the nearest earlier stage that is present, else uses the front. If B and
        // C were removed from A B C, B goes after A, and C then finds B.
        for (qsizetype k = i - 1; k >= 0; --k) {
            if (const auto previous = pipelineUndoIndexOf(current, m_before.at(k).key)) {
                at = *previous + 1;
                break;
            }
            if (k == 0)
                at = 0;
        }
        current.insert(at, stage);
    }
    return current;
}
