#pragma once

#include "OlvarCore/AppGroup/SharedAuth.h"

#include <optional>

// The sign-in copy the widgets use to complete a task on their own. It holds tokens, so it lives
// in the group's keychain like the session, never in a plain file of the group folder.
namespace WidgetAuthStore {
inline constexpr const char *key = "widget-auth.json";
void save(const SharedAuth &auth);
std::optional<SharedAuth> load();
// Also removes a plain "widget-auth.json" that an older version left in the group folder.
void clear();
} // namespace WidgetAuthStore
