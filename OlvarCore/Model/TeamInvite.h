/*
 * Carries a pending invitation between the web API's camelCase JSON and a plain record compared
 * field by field. The id, e-mail and role keys must be there, while the other three may be absent.
 */
#pragma once

#include "OlvarCore/Json/JsonCodec.h"
#include "OlvarCore/Model/TeamRole.h"

#include <QString>

#include <optional>

// An invitation to the active workspace that has not been accepted yet.
struct TeamInvite
{
    QString id;
    QString email;
    TeamRole role = TeamRole::Viewer;
    std::optional<QString> status;
    std::optional<QString> inviterName;
    std::optional<QString> expiresAt;

    static TeamInvite fromJson(const Json::ObjectReader &r)
    {
        TeamInvite i;
        i.id = r.required<QString>("id");
        i.email = r.required<QString>("email");
        // An unknown role reads as a viewer instead of failing the invitation; only a missing key
        // throws. The original text is not kept, so toJson then writes "viewer".
        i.role = Json::requiredTeamRole(r, "role");
        i.status = r.optional<QString>("status");
        i.inviterName = r.optional<QString>("inviterName");
        i.expiresAt = r.optional<QString>("expiresAt");
        return i;
    }
    void toJson(Json::ObjectWriter &w) const
    {
        w.write("id", id);
        w.write("email", email);
        w.write("role", role);
        w.writeIfPresent("status", status);
        w.writeIfPresent("inviterName", inviterName);
        w.writeIfPresent("expiresAt", expiresAt);
    }

    friend bool operator==(const TeamInvite &, const TeamInvite &) = default;
};
