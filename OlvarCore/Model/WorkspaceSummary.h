#pragma once

#include "OlvarCore/Json/JsonCodec.h"
#include "OlvarCore/Rules/AppAccessRules.h"

#include <QString>

#include <optional>

// A workspace the signed-in user belongs to, with the user's role there exactly as the backend
// sent it and the workspace's per-app access map, if it has one.
struct WorkspaceSummary
{
    QString id;
    QString name;
    QString role;
    std::optional<AppAccessMap> appAccess;

    WorkspaceSummary() = default;
    WorkspaceSummary(QString id, QString name, QString role, std::optional<AppAccessMap> appAccess)
        : id(std::move(id))
        , name(std::move(name))
        , role(std::move(role))
        , appAccess(std::move(appAccess))
    { }

    // The role's label, or the role text with a capital initial on every word.
    QString roleLabel() const;
    // Without a map every non-viewer may edit; with one, even empty, the map decides.
    bool canEdit(const QString &app) const;
    // Without a map only owners and admins may delete.
    bool canDelete(const QString &app) const;

    static WorkspaceSummary fromJson(const Json::ObjectReader &r);
    void toJson(Json::ObjectWriter &w) const;

    friend bool operator==(const WorkspaceSummary &, const WorkspaceSummary &) = default;
};
