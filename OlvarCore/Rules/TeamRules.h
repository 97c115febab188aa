#pragma once

#include "OlvarCore/Model/TeamRole.h"

#include <QString>

#include <optional>

// Who may manage a workspace's team. The signed-in user's role is none when they are not among the
// members (or the list has not loaded yet).
namespace TeamRules {

// Invite people, revoke invitations and manage members: owners and admins.
bool canManageTeam(std::optional<TeamRole> currentRole);

// Change the role of, or remove, one member: never oneself and never the owner; owners manage
// everyone else, admins everyone below admin.
bool canManage(std::optional<TeamRole> currentRole, const QString &userID, const QString &memberUserID,
               TeamRole memberRole);

// Give another role to one member: owners only, never to themselves nor to another owner.
bool canChangeRole(std::optional<TeamRole> currentRole, const QString &userID, const QString &memberUserID,
                   TeamRole memberRole);

} // namespace TeamRules
