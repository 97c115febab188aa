#pragma once

#include "OlvarCore/AppGroup/SharedAuth.h"
#include "OlvarCore/AppGroup/SharedTag.h"

#include <QCoro/QCoroTask>
#include <QList>

#include <optional>

// The sign-in record and the tag list that the programs of the group share. Every call opens the
// stores anew, so each one sees what another program wrote last; no call reports an error: a
// failed save leaves the previous value, and an unreadable value loads as nothing.
//
// The tag list lives in the shared defaults suite. The sign-in record holds tokens, so it goes to
// the keychain under the suite's name instead, with an owner-only file only while no keychain runs.
namespace SharedStore {

inline constexpr const char *authKey = "olvar.sharedAuth";
inline constexpr const char *tagsKey = "olvar.sharedTags";

// Main thread only. The three run one at a time, in the order they were called, each awaiting
// the keychain without an event loop of its own.
QCoro::Task<void> saveAuth(SharedAuth auth);
QCoro::Task<std::optional<SharedAuth>> loadAuth();
QCoro::Task<void> clearAuth();

void saveTags(const QList<SharedTag> &tags);
QList<SharedTag> loadTags();

// Where the sign-in record goes when the keychain cannot take it.
QString authFallbackDirectory();

} // namespace SharedStore
