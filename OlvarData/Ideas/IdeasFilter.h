#pragma once

#include "OlvarCore/Json/RawEnum.h"
#include "OlvarCore/Model/PlannerIdea.h"

#include <QString>

// The filters of the ideas inbox, in the order the inbox lists them.
enum class IdeasFilter { All, Unread, Favorites, Promoted, Archived };

template<>
struct EnumTable<IdeasFilter>
{
    static constexpr const char *name = "IdeasFilter";
    static constexpr std::array entries{
        std::pair{IdeasFilter::All, "all"},
        std::pair{IdeasFilter::Unread, "unread"},
        std::pair{IdeasFilter::Favorites, "favorites"},
        std::pair{IdeasFilter::Promoted, "promoted"},
        std::pair{IdeasFilter::Archived, "archived"},
    };
};

namespace IdeasFilters {

QString title(IdeasFilter filter);
// The symbol drawn beside the filter.
QString symbol(IdeasFilter filter);
// The heading of the inbox when the filter shows nothing.
QString emptyTitle(IdeasFilter filter);
// Whether the idea is shown under the filter.
bool matches(IdeasFilter filter, const PlannerIdea &idea);

} // namespace IdeasFilters
