#pragma once

#include "OlvarCore/Model/CardSection.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QSet>

class CardSectionsStore;

// The user's card layout as the inspector reads and changes it, over the session's
// card-sections store.
namespace CardSectionsLayout {

QList<CardSection> orderedSections(const CardSectionsStore *store);
QSet<QString> hiddenSet(const CardSectionsStore *store);
bool isHidden(const CardSectionsStore *store, CardSection section);
QCoro::Task<void> setHidden(CardSectionsStore *store, CardSection section, bool hidden);
QCoro::Task<void> setOrder(CardSectionsStore *store, QList<CardSection> order);
QCoro::Task<void> resetToDefault(CardSectionsStore *store);
// Clears the store's error text when it still is the one shown.
void clearError(CardSectionsStore *store, const QString &shown);

} // namespace CardSectionsLayout
