/*
 * Holds what a member list shows of a person, read from and written to camelCase JSON. No key is
 * required, so an empty object still gives a profile, and TeamMember then falls back as if there
 * were none.
 */
#pragma once

#include "OlvarCore/Json/JsonCodec.h"

#include <QString>

#include <optional>

// The name, e-mail and picture shown beside a workspace member.
struct TeamProfile
{
    std::optional<QString> fullName;
    std::optional<QString> email;
    std::optional<QString> avatarUrl;

    static TeamProfile fromJson(const Json::ObjectReader &r)
    {
        TeamProfile p;
        p.fullName = r.optional<QString>("fullName");
        p.email = r.optional<QString>("email");
        p.avatarUrl = r.optional<QString>("avatarUrl");
        return p;
    }
    void toJson(Json::ObjectWriter &w) const
    {
        w.writeIfPresent("fullName", fullName);
        w.writeIfPresent("email", email);
        w.writeIfPresent("avatarUrl", avatarUrl);
    }

    friend bool operator==(const TeamProfile &, const TeamProfile &) = default;
};
