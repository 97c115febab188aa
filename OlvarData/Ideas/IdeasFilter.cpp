/*
 * Gives each inbox filter its texts and symbol, and decides which ideas it shows.
 * IdeaSearchMemo::takeFacts keeps the answers of matches() as bits, and the counts and the shown
 * list are read from those. The switches have no default, so a compiler can warn when a new filter
 * lacks a case; such a filter also needs room in the five-place counts array of
 * IdeasDerivation.cpp.
 */
#include "OlvarData/Ideas/IdeasFilter.h"

namespace IdeasFilters {

QString title(IdeasFilter filter)
{
    switch (filter) {
    case IdeasFilter::All:
        return QStringLiteral("All");
    case IdeasFilter::Unread:
        return QStringLiteral("Unread");
    case IdeasFilter::Favorites:
        return QStringLiteral("Favorites");
    case IdeasFilter::Promoted:
        return QStringLiteral("Promoted");
    case IdeasFilter::Archived:
        return QStringLiteral("Archived");
    }
    return {};
}

QString symbol(IdeasFilter filter)
{
    switch (filter) {
    case IdeasFilter::All:
        return QStringLiteral("tray.full");
    case IdeasFilter::Unread:
        return QStringLiteral("bell");
    case IdeasFilter::Favorites:
        return QStringLiteral("star");
    case IdeasFilter::Promoted:
        return QStringLiteral("lightbulb");
    case IdeasFilter::Archived:
        return QStringLiteral("archivebox");
    }
    return {};
}

QString emptyTitle(IdeasFilter filter)
{
    switch (filter) {
    case IdeasFilter::All:
        return QStringLiteral("Nothing saved yet");
    case IdeasFilter::Unread:
        return QStringLiteral("All caught up");
    case IdeasFilter::Favorites:
        return QStringLiteral("No favorites");
    case IdeasFilter::Promoted:
        return QStringLiteral("Nothing promoted");
    case IdeasFilter::Archived:
        return QStringLiteral("Nothing archived");
    }
    return {};
}

// Filters overlap, but an archived idea shows under Archived alone. An unread favorite never
// promoted matches All, Unread and Favorites, kept by takeFacts as 1 + 2 + 4 = 7; once archived it
// matches just Archived, kept as 16.
bool matches(IdeasFilter filter, const PlannerIdea &idea)
{
    switch (filter) {
    case IdeasFilter::All:
        return !idea.isArchived;
    case IdeasFilter::Unread:
        return !idea.isArchived && !idea.isRead;
    case IdeasFilter::Favorites:
        return !idea.isArchived && idea.isFavorited;
    case IdeasFilter::Promoted:
        return !idea.isArchived && idea.promotedAt.has_value();
    case IdeasFilter::Archived:
        return idea.isArchived;
    }
    return false;
}

} // namespace IdeasFilters
