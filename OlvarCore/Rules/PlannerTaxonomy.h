#pragma once

#include "OlvarCore/Model/PlannerTag.h"

#include <QList>
#include <QString>

// How a card is labelled: saved tags (ids from the tag catalogue) and free-text board types.
namespace PlannerTaxonomy {

inline constexpr qsizetype maxSavedTagCount = 12;

// Trimmed, non-empty, first occurrence only, in the given order, cut to maxSavedTagCount.
QList<QString> normalizedSavedTagIDs(const QList<QString> &ids);
// Removes the id when the list holds it as written; otherwise adds it unless the list is full.
QList<QString> togglingSavedTag(const QString &id, const QList<QString> &ids);
// The catalogue's tags for the ids, in id order; unknown ids are skipped, repeated ids repeat.
QList<PlannerTag> resolveSavedTags(const QList<QString> &ids, const QList<PlannerTag> &catalog);

QString normalizedBoardType(const QString &type);
// Adds the normalised type unless it is blank or the list already holds it in any letter case.
QList<QString> addingBoardType(const QString &type, const QList<QString> &types);

} // namespace PlannerTaxonomy
