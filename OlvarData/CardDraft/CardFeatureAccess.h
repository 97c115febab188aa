#pragma once

#include "OlvarCore/Model/PlannerCard.h"
#include "OlvarCore/Model/WorkspaceSummary.h"

#include <QList>

class AuthSession;

// What the signed-in user may do with one card: edit it, see its money figures, change them.
// resolve is the one place where the client decides these rights; the database refuses the rest.
struct CardFeatureAccess
{
    bool canEdit = false;
    bool canSeeMoney = false;
    bool canEditMoney = false;
    bool isWorkspaceCard = false;

    // From the card's workspace and the user's role in it; a workspace not (yet) listed falls
    // back to the session's edit right and shows no money.
    static CardFeatureAccess resolve(const PlannerCard &card, const QList<WorkspaceSummary> &workspaces,
                                     bool sessionCanEdit);
    static CardFeatureAccess resolve(const PlannerCard &card, const AuthSession &session);

    friend bool operator==(const CardFeatureAccess &, const CardFeatureAccess &) = default;
};
