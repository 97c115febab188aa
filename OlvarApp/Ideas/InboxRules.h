#pragma once

#include "OlvarCore/Model/CoreEnums.h"
#include "OlvarCore/Model/PlannerIdea.h"
#include "OlvarData/Ideas/IdeasFilter.h"

#include <QList>
#include <QString>

#include <optional>

// What the ideas inbox shows and decides, apart from any widget: the view mode kept per device,
// the filter column's rows, the empty state, the menus and the checks on ids that arrive from
// outside. Pure.
namespace InboxRules {

inline constexpr const char *viewModeKey = "olvar.savedViewMode";

enum class ViewMode { Visual, List };
// "list" reads as the list; anything else, missing included, as the grid.
ViewMode viewModeFrom(const QString &stored);
QString rawViewMode(ViewMode mode);

struct EmptyState
{
    QString symbol;
    QString title;
    QString message;
    friend bool operator==(const EmptyState &, const EmptyState &) = default;
};
QString emptyMessage(IdeasFilter filter);
EmptyState emptyState(IdeasFilter filter, bool hasActiveFilters);

// The number beside a filter; nothing for none.
QString countText(qsizetype count);
// The tag filter after a click on a tag row (`row` none: the "All tags" row). The selected tag
// clears the filter.
std::optional<QString> tagFilterAfterClick(const std::optional<QString> &current, const std::optional<QString> &row);

// One entry of a platform menu: "None" first, then the seven platforms.
struct PlatformItem
{
    std::optional<ContentPlatform> platform;
    QString label;
    QString symbol; // "checkmark" for the current choice
    friend bool operator==(const PlatformItem &, const PlatformItem &) = default;
};
QList<PlatformItem> platformMenu(const std::optional<ContentPlatform> &current);
QString platformLabel(const std::optional<ContentPlatform> &platform); // "None" for none

enum class IdeaAction { AddToBoard, Favorite, Archive, Delete };
struct MenuItem
{
    IdeaAction action;
    QString label;
    QString symbol;
    bool destructive = false;
    friend bool operator==(const MenuItem &, const MenuItem &) = default;
};
// The context menu of one idea, as it is when the menu is built.
QList<MenuItem> contextMenu(const PlannerIdea &idea);

// A grid cell reads the clean title, a list row the stored one; both "Untitled idea" when empty.
QString gridCellName(const PlannerIdea &idea);
QString listRowName(const PlannerIdea &idea);

// Ids that come from links and drops are looked up only when they are UUIDs.
bool isIdeaID(const QString &id);

} // namespace InboxRules
