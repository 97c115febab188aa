#pragma once

#include "OlvarCore/Json/JsonCodec.h"

#include <QString>

#include <optional>

// One row of "planner_tags", the user's or workspace's tag catalogue.
struct PlannerTag
{
    QString id;
    QString userId; // the tag's creator
    std::optional<QString> organizationId; // absent for a personal tag
    QString name;
    QString color; // a palette name or a "#" hex colour
    QString createdAt;
    QString updatedAt;

    static PlannerTag fromJson(const Json::ObjectReader &row);
    void toJson(Json::ObjectWriter &row) const;

    friend bool operator==(const PlannerTag &, const PlannerTag &) = default;
};

size_t qHash(const PlannerTag &tag, size_t seed = 0);
