#pragma once

#include "OlvarCore/Json/JsonCodec.h"
#include "OlvarCore/Model/TeamProfile.h"
#include "OlvarCore/Model/TeamRole.h"

#include <QString>

#include <optional>

// One member of the active workspace, as the web API lists it.
struct TeamMember
{
    QString id;
    QString userId;
    TeamRole role = TeamRole::Viewer;
    std::optional<QString> status;
    std::optional<QString> joinedAt;
    std::optional<TeamProfile> profile;

    // The full name unless it is blank, else the e-mail (even an empty one), else "Member".
    QString displayName() const;
    QString email() const;
    // The first character of the full name or e-mail, upper-cased; "?" without either.
    QString initials() const;

    static TeamMember fromJson(const Json::ObjectReader &r);
    void toJson(Json::ObjectWriter &w) const;

    friend bool operator==(const TeamMember &, const TeamMember &) = default;
};
