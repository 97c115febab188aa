/*
 * Puts together the wording of the team screen and the invite sheet from the values passed in,
 * keeping no state of its own. Optional values fall back to neutral wording, so callers can pass a
 * missing role, inviter or e-mail result straight through. The address check is a rough filter on
 * the typed text, not a full parse.
 */
#include "OlvarApp/Team/TeamTexts.h"

#include "OlvarCore/Text/UnicodeText.h"

namespace TeamTexts {

QString membersHeader(qsizetype count)
{
    // Upper-casing comes last and covers the whole string; the dot and the digits pass through
    // unchanged.
    return (QStringLiteral("Members \u00B7 ") + QString::number(count)).toUpper();
}

QString invitesHeader(qsizetype count)
{
    return (QStringLiteral("Pending invites \u00B7 ") + QString::number(count)).toUpper();
}

QString inviteSubtitle(const TeamInvite &invite)
{
    if (invite.inviterName)
        return QStringLiteral("Invited by ") + *invite.inviterName;
    return QStringLiteral("Pending");
}

QString ownRoleLabel(std::optional<TeamRole> currentRole)
{
    return currentRole ? label(*currentRole) : QStringLiteral("Member");
}

QString explanation(std::optional<TeamRole> currentRole)
{
    return QStringLiteral("Your role in this workspace is ") + ownRoleLabel(currentRole)
        + QStringLiteral(". Ask the workspace owner to invite the person \u2014 or to make you an Admin, and you'll be "
                         "able to invite teammates yourself.");
}

QString removeButton(const TeamMember &member)
{
    return QStringLiteral("Remove ") + member.displayName();
}

QString removeMessage(const TeamMember &member)
{
    return member.displayName() + QStringLiteral(" will lose access to this workspace and all its boards.");
}

QString revokeMessage(const TeamInvite &invite)
{
    return invite.email + QStringLiteral(" won't be able to join with this invitation.");
}

bool isPlausibleAddress(const QString &typed)
{
    const QString address = UnicodeText::trimmed(typed);
    const qsizetype at = address.indexOf(u'@');
    if (at < 0 || at == 0)
        return false;
    if (!QStringView(address).mid(at + 1).contains(u'.'))
        return false;
    return UnicodeText::graphemeCount(address) > 4;
}

InviteOutcomeText inviteOutcome(std::optional<bool> emailSent, const QString &typed)
{
    // A missing answer is treated like false, so the user is told to share the link.
    if (emailSent.value_or(false))
        return {QStringLiteral("paperplane.fill"), QStringLiteral("Invite sent"),
                QStringLiteral("We emailed ") + typed + QStringLiteral(" an invitation to join.")};
    return {QStringLiteral("link"), QStringLiteral("Invite created"),
            QStringLiteral("Share this link with ") + typed + QStringLiteral(" so they can join.")};
}

} // namespace TeamTexts
