#pragma once

// The signal on the user's session bus by which the application asks the desktop widgets to read
// the group folder again: it also covers sign-in changes that no file in the folder shows.
namespace WidgetReloadSignal {
inline constexpr const char *path = "/com/olvar/planner/Widgets";
inline constexpr const char *interface = "com.olvar.planner.Widgets";
inline constexpr const char *member = "ReloadTimelines";
} // namespace WidgetReloadSignal
