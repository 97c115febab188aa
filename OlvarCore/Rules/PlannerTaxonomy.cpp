/*
 * Keeps a card's saved tag ids and board types in order through functions that take a list and
 * return a new one, holding no state. Tag ids keep their letter case, while an added board type is
 * trimmed and lowercased. Toggling normalises the list even when it then refuses the new id.
 */
#include "OlvarCore/Rules/PlannerTaxonomy.h"

#include "OlvarCore/Text/UnicodeText.h"

#include <QHash>
#include <QSet>

QList<QString> PlannerTaxonomy::normalizedSavedTagIDs(const QList<QString> &ids)
{
    QList<QString> result;
    QSet<QString> seen;
    for (const QString &id : ids) {
        // Counts the ids kept, not those read, so blanks and repeats use up no places.
        if (result.size() >= maxSavedTagCount)
            break;
        const QString trimmed = UnicodeText::trimmed(id);
        if (trimmed.isEmpty() || seen.contains(trimmed))
            continue;
        seen.insert(trimmed);
        result.append(trimmed);
    }
    return result;
}

QList<QString> PlannerTaxonomy::togglingSavedTag(const QString &id, const QList<QString> &ids)
{
    QList<QString> normalized = normalizedSavedTagIDs(ids);
    if (normalized.contains(id)) {
        normalized.removeAll(id);
        return normalized;
    }
    if (normalized.size() >= maxSavedTagCount)
        return normalized;
    normalized.append(id);
    // The second pass trims the new id and drops it when blank or already held: " a " added to
    // ["a"] leaves ["a"].
    return normalizedSavedTagIDs(normalized);
}

QList<PlannerTag> PlannerTaxonomy::resolveSavedTags(const QList<QString> &ids, const QList<PlannerTag> &catalog)
{
    QHash<QString, qsizetype> indexById;
    for (qsizetype i = 0; i < catalog.size(); ++i)
        indexById.insert(catalog[i].id, indexById.value(catalog[i].id, i)); // the first entry wins
    QList<PlannerTag> tags;
    for (const QString &id : ids) {
        const auto found = indexById.constFind(id);
        if (found != indexById.constEnd())
            tags.append(catalog[*found]);
    }
    return tags;
}

QString PlannerTaxonomy::normalizedBoardType(const QString &type)
{
    return UnicodeText::lowercased(UnicodeText::trimmed(type));
}

QList<QString> PlannerTaxonomy::addingBoardType(const QString &type, const QList<QString> &types)
{
    const QString normalized = normalizedBoardType(type);
    if (normalized.isEmpty())
        return types;
    for (const QString &existing : types) {
        // Existing entries stay as stored, so a stored "Reel" must still block "reel".
        if (existing.compare(normalized, Qt::CaseInsensitive) == 0)
            return types;
    }
    QList<QString> result = types;
    result.append(normalized);
    return result;
}
