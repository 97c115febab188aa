/*
 * Passes the card drafts' three hooks on to the static functions of PendingSaveRegistry; they are
 * given by position, so their order must stay that of PendingSaveHooks.
 */
#include "OlvarApp/CardInspector/CardPendingSaves.h"

#include "OlvarApp/Services/PendingSaveRegistry.h"

PendingSaveHooks cardPendingSaveHooks()
{
    return {[](const QString &key, PendingSaveHooks::Flush flush) {
                return PendingSaveRegistry::registerFlush(key, std::move(flush));
            },
            [](const QString &key, const QUuid &token) { PendingSaveRegistry::unregister(key, token); },
            [](const QString &prefix) { PendingSaveRegistry::unregisterPrefix(prefix); }};
}
