#pragma once

#include "OlvarCore/Model/TeamInvite.h"
#include "OlvarCore/Model/TeamMember.h"
#include "OlvarCore/Model/TeamRole.h"

#include <QString>

#include <optional>

// The sentences of the team screen and the invite sheet, worked out from the records alone.
namespace TeamTexts {

// "MEMBERS · 3", "PENDING INVITES · 1".
QString membersHeader(qsizetype count);
QString invitesHeader(qsizetype count);
// Under an invitation's address: who sent it, else "Pending".
QString inviteSubtitle(const TeamInvite &invite);
// The signed-in user's role as the explanation names it: "Member" when they are not listed.
QString ownRoleLabel(std::optional<TeamRole> currentRole);
QString explanation(std::optional<TeamRole> currentRole);
// The remove confirmation's destructive button ("&" doubled) and message.
QString removeButton(const TeamMember &member);
QString removeMessage(const TeamMember &member);
QString revokeMessage(const TeamInvite &invite);

// The invite sheet's address check: trimmed, at least 5 characters as users count them, not
// starting with "@", with a "." after the first "@".
bool isPlausibleAddress(const QString &typed);

// What the sheet says once the web API has answered.
struct InviteOutcomeText
{
    QString symbol;
    QString title;
    QString subtitle;
};
// `emailSent` counts only when it is true; the address is shown as typed.
InviteOutcomeText inviteOutcome(std::optional<bool> emailSent, const QString &typed);

} // namespace TeamTexts
