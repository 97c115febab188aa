/*
 * Reads and changes the order and visibility of card sections through a CardSectionsStore that may
 * be null. Reads turn the store's key strings into sections or a set, and without a store give the
 * built-in order with nothing hidden. Writes go through templates that test at compile time which
 * calls the store type has, so they still compile, and finish without effect, when it has none.
 */
#include "OlvarPlannerMac/CardInspector/CardSectionsLayout.h"

#include "OlvarCore/Json/RawEnum.h"
#include "OlvarCore/Rules/CardSectionRules.h"
#include "OlvarData/CardSections/CardSectionsStore.h"

#include <QPointer>

namespace CardSectionsLayout {

namespace {
// The store gains its writing calls separately from the inspector; until it has them the
// inspector offers no control that would change the layout.
template<typename Store>
constexpr bool writable = requires(Store *store, CardSection section, QList<CardSection> order) {
    // Only checked for validity, never run. All three calls must compile, so a store with just
    // some of them counts as not writable.
    store->setHidden(section, true);
    store->setOrder(order);
    store->resetToDefault();
};

// This has to be a template: a discarded if constexpr branch escapes full checking only when it
// depends on Store. The void casts keep the parameters used in that case.
template<typename Store>
QCoro::Task<void> hide(Store *store, CardSection section, bool hidden)
{
    (void)store;
    (void)section;
    (void)hidden;
    if constexpr (writable<Store>) {
        QPointer<Store> guard(store);
        if (guard)
            co_await guard->setHidden(section, hidden);
    }
    co_return;
}

template<typename Store>
QCoro::Task<void> order(Store *store, QList<CardSection> sections)
{
    (void)store;
    (void)sections;
    if constexpr (writable<Store>) {
        QPointer<Store> guard(store);
        if (guard)
            co_await guard->setOrder(std::move(sections));
    }
    co_return;
}

template<typename Store>
QCoro::Task<void> reset(Store *store)
{
    (void)store;
    if constexpr (writable<Store>) {
        QPointer<Store> guard(store);
        if (guard)
            co_await guard->resetToDefault();
    }
    co_return;
}
template<typename Store>
void clear(Store *store, const QString &shown)
{
    (void)store;
    (void)shown;
    // The text must still match what was shown, so dismissing an old message leaves a newer error
    // in place.
    if constexpr (requires(Store *s) { s->setLastError(std::optional<QString>()); }) {
        if (store && store->lastError() == shown)
            store->setLastError(std::nullopt);
    }
}
} // namespace

void clearError(CardSectionsStore *store, const QString &shown)
{
    clear(store, shown);
}

QList<CardSection> orderedSections(const CardSectionsStore *store)
{
    const QList<CardSection> known = allCases<CardSection>();
    if (!store)
        return known;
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

bool storeCanWrite()
{
    return writable<CardSectionsStore>;
}

QCoro::Task<void> setHidden(CardSectionsStore *store, CardSection section, bool hidden)
{
    co_await hide(store, section, hidden);
}

QCoro::Task<void> setOrder(CardSectionsStore *store, QList<CardSection> sections)
{
    co_await order(store, std::move(sections));
}

QCoro::Task<void> resetToDefault(CardSectionsStore *store)
{
    co_await reset(store);
}

} // namespace CardSectionsLayout
