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
    QList<qsizetype> &shown = result.shown;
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

QList<PlannerIdea> ideasAt(const QList<PlannerIdea> &ideas, const QList<qsizetype> &places)
{
    // Places are in order and distinct, so as many as the list has are all of it.
    if (places.size() == ideas.size())
        return ideas;
    QList<PlannerIdea> picked;
    picked.reserve(places.size());
    for (const qsizetype at : places)
        picked.append(ideas.at(at));
    return picked;
}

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
