/*
 * Answers team permission questions from roles and user ids alone. An empty role equals no
 * TeamRole, so someone without a role is refused everything.
 */
#include "OlvarCore/Rules/TeamRules.h"

namespace TeamRules {

bool canManageTeam(std::optional<TeamRole> currentRole)
{
    return currentRole == TeamRole::Owner || currentRole == TeamRole::Admin;
}

bool canManage(std::optional<TeamRole> currentRole, const QString &userID, const QString &memberUserID,
               TeamRole memberRole)
{
    if (memberUserID == userID || memberRole == TeamRole::Owner)
        return false;
    if (currentRole == TeamRole::Owner)
        return true;
    // The owner and the user are already ruled out here, leaving only fellow admins to exclude.
    return currentRole == TeamRole::Admin && memberRole != TeamRole::Admin;
}

bool canChangeRole(std::optional<TeamRole> currentRole, const QString &userID, const QString &memberUserID,
                   TeamRole memberRole)
{
    return currentRole == TeamRole::Owner && memberRole != TeamRole::Owner && memberUserID != userID;
}

} // namespace TeamRules
