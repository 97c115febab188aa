/*
 * Computes the answers that pipeline editing needs from the values passed in, with no state and no
 * store access. For a deletion, otherStages gives the candidates, fallbackFor takes the first of
 * them unless a choice was made, and canDelete weighs that result against the card count.
 */
#include "OlvarApp/Boards/StageEditing.h"

#include "OlvarUI/Presentation/PipelineStage.h"

namespace StageEditing {

// Keys A B C D with offset 0 and destination 3: B and C stay and lie before 3, so insertAt is 2
// and the result is B C A D. Moved keys are not counted, as they no longer take up a place.
QList<CardStatus> moved(const QList<CardStatus> &keys, const QSet<int> &offsets, int destination)
{
    QList<CardStatus> moving;
    QList<CardStatus> staying;
    int insertAt = 0;
    for (int i = 0; i < keys.size(); ++i) {
        if (offsets.contains(i)) {
            moving.append(keys.at(i));
        } else {
            if (i < destination)
                ++insertAt;
            staying.append(keys.at(i));
        }
    }
    for (qsizetype j = 0; j < moving.size(); ++j)
        staying.insert(insertAt + j, moving.at(j));
    return staying;
}

bool isUsableName(const QString &name)
{
    return !name.trimmed().isEmpty();
}

QList<PipelineStageOverride> otherStages(const QList<PipelineStageOverride> &pipeline,
                                         const PipelineStageOverride &deleted)
{
    QList<PipelineStageOverride> others;
    for (const PipelineStageOverride &stage : pipeline)
        if (stage.key != deleted.key && stage.visible && stage.key != CardStatus::archived())
            others.append(stage);
    return others;
}

QString countSentence(qsizetype cardCount)
{
    return QStringLiteral("%1 card%2 will move to another stage.")
        .arg(cardCount)
        .arg(cardCount == 1 ? QString() : QStringLiteral("s"));
}

QString deleteTitle(const PipelineStageOverride &stage)
{
    return QStringLiteral("Delete \u201C") + PipelineStage::resolving(stage).label + QStringLiteral("\u201D?");
}

// An empty stage needs no destination; one with cards does.
bool canDelete(qsizetype cardCount, const std::optional<CardStatus> &fallback)
{
    return cardCount == 0 || fallback.has_value();
}

std::optional<CardStatus> fallbackFor(const std::optional<CardStatus> &chosen,
                                      const QList<PipelineStageOverride> &others)
{
    if (chosen)
        return chosen;
    if (!others.isEmpty())
        return others.first().key;
    return std::nullopt;
}

} // namespace StageEditing
