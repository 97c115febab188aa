#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// The tag columns of a card update: "tags" with the names exactly as given, "saved_tag_ids" with
// the ids cleaned and capped; a list that is not given leaves its key out, so the tags it stands
// for stay as they are. Never a null value.
QJsonObject cardTaxonomyPatch(const std::optional<QList<QString>> &tags,
                              const std::optional<QList<QString>> &savedTagIDs);
