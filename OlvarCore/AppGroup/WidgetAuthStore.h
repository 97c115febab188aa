#pragma once

#include "OlvarCore/AppGroup/SharedAuth.h"

#include <QCoro/QCoroTask>

#include <optional>

// The sign-in copy the widgets use to complete a task on their own. It holds tokens, so it lives
// in the group's keychain like the session, never in a plain file of the group folder. The calls
// await the keychain and land one at a time, in the order they were made. Main thread only.
namespace WidgetAuthStore {
inline constexpr const char *key = "widget-auth.json";
QCoro::Task<void> save(SharedAuth auth);
QCoro::Task<std::optional<SharedAuth>> load();
// Also removes a plain "widget-auth.json" that an older version left in the group folder.
QCoro::Task<void> clear();
} // namespace WidgetAuthStore
