#pragma once

#include <QDateTime>

// Whether a password-reset link may be exchanged without asking: only when this application asked
// for a reset e-mail within the last hour. A link the user did not ask for could sign them into
// someone else's account, so the user confirms it first.
namespace ResetLinkGuard {
inline constexpr const char *requestedAtKey = "olvar.passwordReset.requestedAt";
inline constexpr qint64 windowSeconds = 60 * 60;
// Called by the screen that sends the reset e-mail.
void noteRequested(const QDateTime &at = QDateTime::currentDateTimeUtc());
bool wasRequestedRecently(const QDateTime &now = QDateTime::currentDateTimeUtc());
} // namespace ResetLinkGuard
