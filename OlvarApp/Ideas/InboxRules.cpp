/*
 * Holds the inbox's decisions as functions without state: each result depends only on the
 * arguments and on fixed texts and symbols. The filter column takes its counts and the tag toggle
 * from here.
 */
#include "OlvarApp/Ideas/InboxRules.h"

#include "OlvarUI/Presentation/CardMeta.h"

#include <QUuid>

namespace InboxRules {

// Anything but "list", including an empty or unknown value, gives the visual mode, so a missing
// setting needs no special case.
ViewMode viewModeFrom(const QString &stored)
{
    return stored == QLatin1String("list") ? ViewMode::List : ViewMode::Visual;
}

QString rawViewMode(ViewMode mode)
{
    return mode == ViewMode::List ? QStringLiteral("list") : QStringLiteral("visual");
}

QString emptyMessage(IdeasFilter filter)
{
    switch (filter) {
    case IdeasFilter::All:
        return QStringLiteral("Capture ideas from the browser extension or add one with \uFF0B.");
    case IdeasFilter::Unread:
        return QStringLiteral("You've reviewed everything in your inbox.");
    case IdeasFilter::Favorites:
        return QStringLiteral("Click the star on an idea to keep it here.");
    case IdeasFilter::Promoted:
        return QStringLiteral("Ideas you turn into board cards show up here.");
    case IdeasFilter::Archived:
        return QStringLiteral("Archive ideas you're done with to tuck them away.");
    }
    // Reached only by a value outside the enum. With no default branch, compilers can warn when a
    // new filter lacks a message.
    return {};
}

// Active filters take precedence, because the list may be empty only on their account; the symbol
// stays that of the chosen filter.
EmptyState emptyState(IdeasFilter filter, bool hasActiveFilters)
{
    if (hasActiveFilters)
        return {IdeasFilters::symbol(filter), QStringLiteral("No matches"),
                QStringLiteral("Try clearing the search, platform, or tag filter.")};
    return {IdeasFilters::symbol(filter), IdeasFilters::emptyTitle(filter), emptyMessage(filter)};
}

// Zero gives an empty text, for which InboxRowButton draws no count and reserves no room.
QString countText(qsizetype count)
{
    return count >= 1 ? QString::number(count) : QString();
}

// With "a" current, clicking "a" gives no filter and clicking "b" gives "b". The "All tags" row
// passes no ID, which clears the filter too.
std::optional<QString> tagFilterAfterClick(const std::optional<QString> &current, const std::optional<QString> &row)
{
    if (current && row && *current == *row)
        return std::nullopt;
    return row;
}

QList<PlatformItem> platformMenu(const std::optional<ContentPlatform> &current)
{
    const QString check = QStringLiteral("checkmark");
    // The check mark takes the place of the item's own symbol, so with no platform set it stands
    // on "None".
    QList<PlatformItem> items{{std::nullopt, QStringLiteral("None"), current ? QStringLiteral("square.grid.2x2") : check}};
    for (const ContentPlatform platform : allCases<ContentPlatform>())
        items.append({platform, CardMeta::label(platform), current == platform ? check : CardMeta::symbol(platform)});
    return items;
}

QString platformLabel(const std::optional<ContentPlatform> &platform)
{
    return platform ? CardMeta::label(*platform) : QStringLiteral("None");
}

// Favorite and Archive carry the same action in both directions and only the wording differs, so
// the handler has to go by the idea's state. A promoted idea isn't offered the board again.
QList<MenuItem> contextMenu(const PlannerIdea &idea)
{
    QList<MenuItem> items;
    if (!idea.promotedAt)
        items.append({IdeaAction::AddToBoard, QStringLiteral("Add to board"), QStringLiteral("rectangle.stack.badge.plus")});
    if (idea.isFavorited)
        items.append({IdeaAction::Favorite, QStringLiteral("Unfavorite"), QStringLiteral("star.slash")});
    else
        items.append({IdeaAction::Favorite, QStringLiteral("Favorite"), QStringLiteral("star")});
    if (idea.isArchived)
        items.append({IdeaAction::Archive, QStringLiteral("Unarchive"), QStringLiteral("tray.and.arrow.up")});
    else
        items.append({IdeaAction::Archive, QStringLiteral("Archive"), QStringLiteral("archivebox")});
    items.append({IdeaAction::Delete, QStringLiteral("Delete"), QStringLiteral("trash"), true});
    return items;
}

QString gridCellName(const PlannerIdea &idea)
{
    const QString clean = idea.displayTitle();
    return clean.isEmpty() ? QStringLiteral("Untitled idea") : clean;
}

// Tests the raw title, unlike gridCellName(), so a title of spaces alone is returned as it is.
QString listRowName(const PlannerIdea &idea)
{
    return idea.title.isEmpty() ? QStringLiteral("Untitled idea") : idea.title;
}

// fromString() gives a null ID for text it can't read, so one test turns down both bad text and
// the all-zero ID.
bool isIdeaID(const QString &id)
{
    // Exactly the 36-character form; QUuid also reads braces and other spellings.
    return id.size() == 36 && !QUuid::fromString(id).isNull();
}

} // namespace InboxRules
