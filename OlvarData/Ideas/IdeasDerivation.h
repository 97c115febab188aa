#pragma once

#include "OlvarData/Ideas/IdeasFilter.h"
#include "OlvarData/Ideas/IdeaSearchMemo.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

// What the inbox shows for one choice of filter, search, platform and tag: the ideas, how many
// ideas each filter would show under the same search, platform and tag, and the platforms present
// in the whole list. One pass over the ideas.
struct DerivedIdeas
{
    // Where the ideas shown stand in the list derived from, in its order. The records stay where
    // they are: copying tens of thousands of them cost a keystroke far more than the search.
    QList<qsizetype> shown;
    QHash<IdeasFilter, qsizetype> counts; // a filter matching nothing has no entry
    QList<ContentPlatform> platforms; // in the order of all platforms
};

namespace IdeasDerivation {

// The ideas at `places`, in that order: the whole list itself when they are all of it.
QList<PlannerIdea> ideasAt(const QList<PlannerIdea> &ideas, const QList<qsizetype> &places);

// The search as it is matched: spaces and tabs trimmed (line breaks kept), lower-cased.
QString queryText(const QString &search);

DerivedIdeas derive(const QList<PlannerIdea> &ideas, IdeasFilter filter, const QString &search,
                    const std::optional<ContentPlatform> &platform, const std::optional<QString> &tagID);
// The same, searching through `memo`, which keeps the lower-cased texts while `revision` stays.
DerivedIdeas derive(const QList<PlannerIdea> &ideas, qint64 revision, IdeaSearchMemo &memo, IdeasFilter filter,
                    const QString &search, const std::optional<ContentPlatform> &platform,
                    const std::optional<QString> &tagID);

} // namespace IdeasDerivation
