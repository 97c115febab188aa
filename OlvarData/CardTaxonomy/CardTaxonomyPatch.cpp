/*
 * Builds the JSON body of a partial card update, in which a missing key and an empty array mean
 * different things.
 */
#include "OlvarData/CardTaxonomy/CardTaxonomyPatch.h"

#include "OlvarCore/Rules/PlannerTaxonomy.h"

#include <QJsonArray>

QJsonObject cardTaxonomyPatch(const std::optional<QList<QString>> &tags,
                              const std::optional<QList<QString>> &savedTagIDs)
{
    QJsonObject patch;
    // A list that is given but empty still writes its key, as [].
    if (tags)
        patch.insert(QStringLiteral("tags"), QJsonArray::fromStringList(*tags));
    if (savedTagIDs)
        patch.insert(QStringLiteral("saved_tag_ids"),
                     QJsonArray::fromStringList(PlannerTaxonomy::normalizedSavedTagIDs(*savedTagIDs)));
    return patch;
}
