#pragma once

#include <QList>
#include <QString>

#include <optional>

// The six sections of the main window, in their order.
enum class SidebarItem { Home, Tasks, Boards, Saved, Notes, Team };

namespace SidebarItems {
const QList<SidebarItem> &all();
QString toRaw(SidebarItem item);
std::optional<SidebarItem> fromRaw(const QString &raw);
QString title(SidebarItem item);
QString systemImage(SidebarItem item);
} // namespace SidebarItems
