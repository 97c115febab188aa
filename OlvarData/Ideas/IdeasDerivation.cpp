#include "OlvarData/Ideas/IdeasDerivation.h"

#include "OlvarCore/Text/UnicodeText.h"

#include <array>

namespace {

// Counts, platforms and the filtered list over the ideas at `places` (every idea when none).
DerivedIdeas collect(const QList<PlannerIdea> &ideas, const QList<qsizetype> *places, IdeasFilter filter,
                     const std::optional<ContentPlatform> &platform, const std::optional<QString> &tagID)
{
    const QList<IdeasFilter> filters = allCases<IdeasFilter>();
    std::array<qsizetype, 5> counts{};
    std::array<bool, 7> present{};
    DerivedIdeas result;
    // The platforms present are those of the whole list, whatever the search.
    for (const PlannerIdea &idea : ideas) {
        if (idea.platform)
            present[size_t(*idea.platform)] = true;
    }
    const qsizetype total = places ? places->size() : ideas.size();
    // The ideas shown are noted first and copied once their number is known: an idea is a large
    // record that the list cannot move bytewise, so each growth of a list filled as it went copied
    // every idea taken so far.
    QList<qsizetype> shown;
    for (qsizetype i = 0; i < total; ++i) {
        const qsizetype at = places ? places->at(i) : i;
        const PlannerIdea &idea = ideas.at(at);
        if (platform && idea.platform != platform)
            continue;
        if (tagID && !idea.tagIds.contains(*tagID))
            continue;
        for (IdeasFilter each : filters) {
            if (IdeasFilters::matches(each, idea))
                ++counts[size_t(each)];
        }
        if (IdeasFilters::matches(filter, idea))
            shown.append(at);
    }
    result.ideas.reserve(shown.size());
    for (const qsizetype at : std::as_const(shown))
        result.ideas.append(ideas.at(at));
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

} // namespace

namespace IdeasDerivation {

QString queryText(const QString &search)
{
    return UnicodeText::trimmedSpacesAndTabs(search).toLower();
}

DerivedIdeas derive(const QList<PlannerIdea> &ideas, IdeasFilter filter, const QString &search,
                    const std::optional<ContentPlatform> &platform, const std::optional<QString> &tagID)
{
    IdeaSearchMemo memo;
    return derive(ideas, 0, memo, filter, search, platform, tagID);
}

DerivedIdeas derive(const QList<PlannerIdea> &ideas, qint64 revision, IdeaSearchMemo &memo, IdeasFilter filter,
                    const QString &search, const std::optional<ContentPlatform> &platform,
                    const std::optional<QString> &tagID)
{
    const QString query = queryText(search);
    if (query.isEmpty())
        return collect(ideas, nullptr, filter, platform, tagID);
    return collect(ideas, &memo.matching(ideas, revision, query), filter, platform, tagID);
}

} // namespace IdeasDerivation
