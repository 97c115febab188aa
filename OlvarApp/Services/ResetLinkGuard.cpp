/*
 * Stores the time of the last reset request in the settings, so the check also works after a
 * restart.
 */
#include "OlvarApp/Services/ResetLinkGuard.h"

#include <QSettings>

namespace ResetLinkGuard {
void noteRequested(const QDateTime &at)
{
    QSettings().setValue(QLatin1String(requestedAtKey), at);
}

bool wasRequestedRecently(const QDateTime &now)
{
    const QDateTime at = QSettings().value(QLatin1String(requestedAtKey)).toDateTime();
    if (!at.isValid())
        return false;
    const qint64 age = at.secsTo(now);
    // An age of 3600 seconds still passes and 3601 does not; a stored time in the future gives a
    // negative age and fails.
    return age >= 0 && age <= windowSeconds;
}
} // namespace ResetLinkGuard
