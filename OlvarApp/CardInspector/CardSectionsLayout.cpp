/*
 * Reads the user's section order and hidden sections from the store and passes changes on to it,
 * keeping no state of its own. A null store is allowed throughout: reads then give the built-in
 * order with nothing hidden, and changes end without doing anything.
 */
#include "OlvarApp/CardInspector/CardSectionsLayout.h"

#include "OlvarCore/Json/RawEnum.h"
#include "OlvarCore/Rules/CardSectionRules.h"
#include "OlvarData/CardSections/CardSectionsStore.h"

#include <QPointer>

namespace CardSectionsLayout {

void clearError(CardSectionsStore *store, const QString &shown)
{
    // The caller may come back seconds later, when another error has replaced the one it showed;
    // the comparison leaves that newer text standing.
    if (store && store->lastError() == shown)
        store->setLastError(std::nullopt);
}

QList<CardSection> orderedSections(const CardSectionsStore *store)
{
    const QList<CardSection> known = allCases<CardSection>();
    if (!store)
        return known;
    // The store holds plain keys, so the known sections go along to turn them into sections.
    return CardSectionRules::resolveOrder(store->orderKeys(), known);
}

QSet<QString> hiddenSet(const CardSectionsStore *store)
{
    if (!store)
        return {};
    const QStringList keys = store->hiddenKeys();
    return QSet<QString>(keys.cbegin(), keys.cend());
}

bool isHidden(const CardSectionsStore *store, CardSection section)
{
    return store && store->hiddenKeys().contains(id(section));
}

// The store can go with the session while a change is on its way: each call holds a guard.
QCoro::Task<void> setHidden(CardSectionsStore *store, CardSection section, bool hidden)
{
    QPointer<CardSectionsStore> guard(store);
    if (guard)
        co_await guard->setHidden(section, hidden);
}

QCoro::Task<void> setOrder(CardSectionsStore *store, QList<CardSection> sections)
{
    QPointer<CardSectionsStore> guard(store);
    if (guard)
        co_await guard->setOrder(std::move(sections));
}

QCoro::Task<void> resetToDefault(CardSectionsStore *store)
{
    QPointer<CardSectionsStore> guard(store);
    if (guard)
        co_await guard->resetToDefault();
}

} // namespace CardSectionsLayout
