/*
 * Maps sidebar items to their stored names, titles and symbols through one constant table. Lookups
 * by item index the table directly, while fromRaw() searches it by name, so toRaw() and fromRaw()
 * undo each other.
 */
#include "OlvarApp/Services/SidebarItem.h"

namespace SidebarItems {
namespace {
struct Row
{
    SidebarItem item;
    const char *raw;
    const char *title;
    const char *symbol;
};
// The rows must stand in the order of the enumerators' values, because row() uses the value as the
// index without a range check.
constexpr Row rows[] = {
    {SidebarItem::Home, "home", "Home", "square.grid.2x2"},
    {SidebarItem::Tasks, "tasks", "Tasks", "checklist"},
    {SidebarItem::Boards, "boards", "Boards", "rectangle.split.3x1"},
    {SidebarItem::Saved, "saved", "Saved", "bookmark"},
    {SidebarItem::Notes, "notes", "Notes", "note.text"},
    {SidebarItem::Team, "team", "Team", "person.2"},
};
const Row &row(SidebarItem item)
{
    return rows[int(item)];
}
} // namespace

const QList<SidebarItem> &all()
{
    // This list sets the order callers get and is separate from the table, so a new item has to be
    // added to both.
    static const QList<SidebarItem> items = {SidebarItem::Home,  SidebarItem::Tasks, SidebarItem::Boards,
                                             SidebarItem::Saved, SidebarItem::Notes, SidebarItem::Team};
    return items;
}

QString toRaw(SidebarItem item)
{
    return QString::fromLatin1(row(item).raw);
}

std::optional<SidebarItem> fromRaw(const QString &raw)
{
    for (const Row &r : rows)
        if (raw == QLatin1String(r.raw))
            return r.item;
    return std::nullopt;
}

QString title(SidebarItem item)
{
    return QString::fromLatin1(row(item).title);
}

QString systemImage(SidebarItem item)
{
    return QString::fromLatin1(row(item).symbol);
}
} // namespace SidebarItems
