#include "OlvarData/Ideas/IdeasDerivation.h"

#include "OlvarCore/Text/UnicodeText.h"

#include <array>

namespace {

// Counts, platforms and the filtered list over the ideas at `places` (every idea when none), from
// the facts the memo took of each idea: the records themselves are read only for a tag.
DerivedIdeas collect(const QList<PlannerIdea> &ideas, const IdeaSearchMemo &memo, const QList<qsizetype> *places,
                     IdeasFilter filter, const std::optional<ContentPlatform> &platform,
                     const std::optional<QString> &tagID)
{
    const QList<IdeasFilter> filters = allCases<IdeasFilter>();
    const std::vector<IdeaSearchMemo::Facts> &facts = memo.facts();
    std::array<qsizetype, 5> counts{};
    DerivedIdeas result;
    const qint8 wantedPlatform = platform ? qint8(*platform) : qint8(-1);
    const quint8 shownBit = quint8(1u << unsigned(filter));
    const qsizetype total = places ? places->size() : ideas.size();
    QList<qsizetype> &shown = result.shown;
    shown.reserve(total);
    for (qsizetype i = 0; i < total; ++i) {
        const qsizetype at = places ? places->at(i) : i;
        const IdeaSearchMemo::Facts each = facts[size_t(at)];
        if (platform && each.platform != wantedPlatform)
            continue;
        if (tagID && !ideas.at(at).tagIds.contains(*tagID))
            continue;
        for (size_t f = 0; f < counts.size(); ++f)
            counts[f] += (each.filters >> f) & 1u;
        if (each.filters & shownBit)
            shown.append(at);
    }
    for (IdeasFilter each : filters) {
        if (counts[size_t(each)] > 0)
            result.counts.insert(each, counts[size_t(each)]);
    }
    // The platforms present are those of the whole list, whatever the search.
    for (ContentPlatform each : allCases<ContentPlatform>()) {
        if (memo.platforms() & (1u << unsigned(each)))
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
    memo.prepare(ideas, revision);
    if (query.isEmpty())
        return collect(ideas, memo, nullptr, filter, platform, tagID);
    return collect(ideas, memo, &memo.matching(ideas, revision, query), filter, platform, tagID);
}

} // namespace IdeasDerivation
