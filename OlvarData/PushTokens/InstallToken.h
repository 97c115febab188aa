#pragma once

#include <QString>

class QSettings;

// This machine has no push service, so the planner registers a random token of its own, made once
// and kept in the settings, as the device token: the backend then knows which reminders this
// installation schedules itself. It is an identifier, not a secret.
namespace InstallToken {

inline constexpr const char *settingsKey = "push/installToken";

// The stored token, made and stored on first use: 64 lower-case hexadecimal digits.
QString current(QSettings &settings);

} // namespace InstallToken
