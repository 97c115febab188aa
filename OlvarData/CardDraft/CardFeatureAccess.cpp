/*
 * Turns a card's organization into edit and money rights. A card without one is editable outright;
 * any other is matched by id against the workspace list, and the role and access map found there
 * feed both the edit decision and the money rules.
 */
#include "OlvarData/CardDraft/CardFeatureAccess.h"

#include "OlvarCore/Rules/AppAccessRules.h"
#include "OlvarCore/Rules/DealRules.h"
#include "OlvarData/AuthSession/AuthSession.h"

CardFeatureAccess CardFeatureAccess::resolve(const PlannerCard &card, const QList<WorkspaceSummary> &workspaces,
                                             bool sessionCanEdit)
{
    CardFeatureAccess access;
    const std::optional<QString> &org = card.organizationId;
    std::optional<QString> role;
    std::optional<AppAccessMap> map;
    if (!org) {
        access.canEdit = true;
    } else {
        access.isWorkspaceCard = true;
        const auto found = std::find_if(workspaces.cbegin(), workspaces.cend(),
                                        [&](const WorkspaceSummary &workspace) { return workspace.id == *org; });
        if (found != workspaces.cend()) {
            role = found->role;
            map = found->appAccess;
            // With an access map the planner rule decides; without one, each role but viewer may
            // edit, whatever its letter case.
            if (map)
                access.canEdit = AppAccessRules::canEdit(QStringLiteral("planner"), found->role, *map);
            else
                access.canEdit = found->role.toLower() != QLatin1String("viewer");
        } else {
            access.canEdit = sessionCanEdit;
        }
    }
    access.canSeeMoney = DealRules::canSeeMoney(org, role, map, false);
    // Needs canEdit as well, so this right is never granted on a card the user cannot edit.
    access.canEditMoney = access.canEdit && DealRules::canSeeMoney(org, role, map, true);
    return access;
}

CardFeatureAccess CardFeatureAccess::resolve(const PlannerCard &card, const AuthSession &session)
{
    return resolve(card, session.workspaces(), session.canEdit());
}
