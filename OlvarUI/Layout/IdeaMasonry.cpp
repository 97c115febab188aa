/*
 * Picks a column count, estimates card heights and deals idea ids into columns through deal().
 * SplitCache repeats the dealing only when the ids, their order or the count change.
 */
#include "OlvarUI/Layout/IdeaMasonry.h"

#include <cmath>

namespace IdeaMasonry {

int columns(qreal width, qreal spacing)
{
    if (!std::isfinite(width) || width <= 0)
        return 2;
    // With spacing 10, a width of 710 gives 720 / 240 = 3 columns. The cap keeps the conversion to
    // int in range.
    const double count = std::trunc((width + spacing) / (spacing + columnTarget));
    return count > 2 ? int(std::min(count, 1e6)) : 2;
}

double heightEstimate(const PlannerIdea &idea)
{
    if (idea.thumbnailUrl) {
        // A 400 by 600 thumbnail gives 1.5 + 0.32 = 1.82; missing sizes or sizes below 1 are kept
        // out of the division.
        if (idea.thumbnailWidth && idea.thumbnailHeight && *idea.thumbnailWidth >= 1 && *idea.thumbnailHeight >= 1)
            return double(*idea.thumbnailHeight) / double(*idea.thumbnailWidth) + 0.32;
        return 1.57;
    }
    if (idea.imageUrl)
        return 1.57;
    return 0.94;
}

QList<QStringList> split(const QList<PlannerIdea> &ideas, int columns)
{
    QList<QStringList> out(std::max(1, columns));
    const QList<int> dealt = deal(ideas.size(), columns, [&](qsizetype i) { return heightEstimate(ideas.at(i)); });
    for (qsizetype i = 0; i < ideas.size(); ++i)
        out[dealt.at(i)].append(ideas.at(i).id);
    return out;
}

const QList<QStringList> &SplitCache::columnsFor(const QList<PlannerIdea> &ideas, int columns)
{
    QStringList ids;
    ids.reserve(ideas.size());
    for (const PlannerIdea &idea : ideas)
        ids.append(idea.id);
    const int n = std::max(1, columns);
    if (m_key && m_key->second == n && m_key->first == ids)
        return m_columns;
    m_columns = split(ideas, n);
    m_key = std::make_pair(std::move(ids), n);
    return m_columns;
}

} // namespace IdeaMasonry
