#include "OlvarData/Ideas/IdeasDerivation.h"

#include "OlvarCore/Text/UnicodeText.h"

#include <array>

namespace {

// Title, a space and note, searched without building that text for every idea: only a query
// holding a space can match across the seam.
bool matchesQuery(const PlannerIdea &idea, const QString &query)
{
    if (idea.title.contains(query, Qt::CaseInsensitive) || idea.note.contains(query, Qt::CaseInsensitive))
        return true;
    if (!query.contains(QLatin1Char(' ')))
        return false;
    return (idea.title + QLatin1Char(' ') + idea.note).toLower().contains(query);
}

} // namespace

namespace IdeasDerivation {

QString queryText(const QString &search)
{
    return UnicodeText::trimmedSpacesAndTabs(search).toLower();
}

DerivedIdeas derive(const QList<PlannerIdea> &ideas, IdeasFilter filter, const QString &search,
                    const std::optional<ContentPlatform> &platform, const std::optional<QString> &tagID)
{
    const QString query = queryText(search);
    const QList<IdeasFilter> filters = allCases<IdeasFilter>();
    std::array<qsizetype, 5> counts{};
    std::array<bool, 7> present{};
    DerivedIdeas result;
    for (const PlannerIdea &idea : ideas) {
        if (idea.platform)
            present[size_t(*idea.platform)] = true;
        if (platform && idea.platform != platform)
            continue;
        if (tagID && !idea.tagIds.contains(*tagID))
            continue;
        if (!query.isEmpty() && !matchesQuery(idea, query))
            continue;
        for (IdeasFilter each : filters) {
            if (IdeasFilters::matches(each, idea))
                ++counts[size_t(each)];
        }
        if (IdeasFilters::matches(filter, idea))
            result.ideas.append(idea);
    }
    for (IdeasFilter each : filters) {
        if (counts[size_t(each)] > 0)
            result.counts.insert(each, counts[size_t(each)]);
    }
    for (ContentPlatform each : allCases<ContentPlatform>()) {
        if (present[size_t(each)])
            result.platforms.append(each);
    }
    return result;
}

} // namespace IdeasDerivation
