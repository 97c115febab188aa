#pragma once

#include "OlvarCore/Model/PlannerCard.h"
#include "OlvarCore/Model/PlannerIdea.h"

#include <QList>
#include <QUrl>

#include <optional>

class SearchIndex;

// The user's cards and saved ideas as items of the desktop's search, and the way back from a
// chosen item to a link of the application. Safe to call from any thread.
namespace SpotlightItems {
inline constexpr const char *cardDomain = "com.olvar.planner.card";
inline constexpr const char *ideaDomain = "com.olvar.planner.idea";
inline constexpr int maxItemsPerCall = 500;

// Where the items go; nothing is indexed until one is set.
void setIndex(SearchIndex *index);
// Forgets which lists were indexed and deletes every item of both domains: at sign-out.
void deleteAll();
} // namespace SpotlightItems

// Index the cards of a board (the board named, or that of the cards). Unchanged lists are skipped;
// cards of the board that are archived or gone leave the index. True when the index was called.
bool indexCardsForSpotlight(const QList<PlannerCard> &cards, const std::optional<QString> &boardID = std::nullopt);
// Index the saved ideas; archived or deleted ideas leave the index. True when the index was called.
bool indexIdeasForSpotlight(const QList<PlannerIdea> &ideas);
std::optional<QString> spotlightDeepLink(const QString &identifier);
