#pragma once

#include <QString>

#include <exception>
#include <optional>

// The lock a share-link editor holds on a card's script: the backend refuses a different script
// with "55P03" while it lasts.
namespace ScriptLinkLock {

inline const QString lockCode = QStringLiteral("55P03");
inline const QString defaultLockText = QStringLiteral("Someone is editing this script through its share link");
inline const QString noticeSuffix
    = QStringLiteral(". Your script is kept on this device and saves by itself once they stop (Olvar tries again "
                     "every minute).");
// Shown when the script changed on the server while ours was held: ours is not written over theirs.
inline const QString conflictNotice = QStringLiteral(
    "This script was changed through its share link while yours was kept on this device. Your text is saved in the "
    "script’s version history.");

// The text to show for a refused script save, or nothing when the error is not the lock.
std::optional<QString> lockMessage(const std::exception &error);

} // namespace ScriptLinkLock
