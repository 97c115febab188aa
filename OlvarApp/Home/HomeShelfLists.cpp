/*
 * Derives short display lists from the stores' full lists and leaves those unchanged. Cards are
 * filtered, ranked by creation time and cut, ideas are filtered in place and cut, and stages are
 * indexed by key. No state is kept between calls, so a result depends on the arguments alone.
 */
#include "OlvarApp/Home/HomeShelfLists.h"

#include "OlvarCore/Rules/DateKey.h"

#include <algorithm>
#include <limits>

namespace HomeShelfLists {

QList<PlannerCard> recentCards(const QList<PlannerCard> &cards)
{
    struct Dated
    {
        qint64 created; // milliseconds since the epoch; the smallest value for no time
        // Points into the caller's list, so sorting moves small pairs, not whole cards.
        const PlannerCard *card;
    };
    QList<Dated> dated;
    dated.reserve(cards.size());
    for (const PlannerCard &card : cards) {
        if (card.status == CardStatus::archived())
            continue;
        const auto created = DateKey::timestamp(card.createdAt);
        dated.append({created ? created->toMSecsSinceEpoch() : std::numeric_limits<qint64>::min(), &card});
    }
    // With fewer unarchived cards than the limit, say 2, all of them are kept.
    const qsizetype kept = std::min(recentLimit, dated.size());
    std::stable_sort(dated.begin(), dated.end(), [](const Dated &a, const Dated &b) { return a.created > b.created; });
    QList<PlannerCard> recent;
    recent.reserve(kept);
    for (qsizetype i = 0; i < kept; ++i)
        recent.append(*dated[i].card);
    return recent;
}

QHash<QString, PipelineStage> stagesByKey(const QList<PipelineStage> &stages)
{
    QHash<QString, PipelineStage> byKey;
    for (const PipelineStage &stage : stages)
        if (!byKey.contains(stage.key.rawValue))
            byKey.insert(stage.key.rawValue, stage);
    return byKey;
}

QList<PlannerIdea> savedIdeas(const QList<PlannerIdea> &ideas)
{
    QList<PlannerIdea> saved;
    for (const PlannerIdea &idea : ideas) {
        if (idea.isArchived)
            continue;
        saved.append(idea);
        // Tested after the append, so the scan ends with the sixth idea.
        if (saved.size() == savedLimit)
            break;
    }
    return saved;
}

} // namespace HomeShelfLists
