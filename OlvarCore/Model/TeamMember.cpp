/*
 * Reads and writes workspace members, and derives the texts that stand for a member on screen.
 * Those texts come from the optional profile on every call and are not stored, so they follow any
 * change to it.
 */
#include "OlvarCore/Model/TeamMember.h"

#include "OlvarCore/Text/UnicodeText.h"

QString TeamMember::displayName() const
{
    if (!profile)
        return QStringLiteral("Member");
    // Trimming serves only the blank test: the name is returned with its own spaces.
    if (profile->fullName && !UnicodeText::trimmedSpacesAndTabs(*profile->fullName).isEmpty())
        return *profile->fullName;
    if (profile->email)
        return *profile->email;
    return QStringLiteral("Member");
}

QString TeamMember::email() const
{
    return profile ? profile->email.value_or(QString()) : QString();
}

QString TeamMember::initials() const
{
    // Deliberately untrimmed: a name that starts with a space gives a blank initial.
    QString source = QStringLiteral("?");
    // Only a truly empty name falls through to the e-mail here, unlike in displayName, which also
    // passes over a blank one.
    if (profile && profile->fullName && !profile->fullName->isEmpty())
        source = *profile->fullName;
    else if (profile && profile->email)
        source = *profile->email;
    // Taking a whole grapheme keeps a letter together with its combining accents. Upper-casing may
    // lengthen it: "ß" becomes "SS".
    return UnicodeText::graphemePrefix(source, 1).toUpper();
}

TeamMember TeamMember::fromJson(const Json::ObjectReader &r)
{
    TeamMember m;
    m.id = r.required<QString>("id");
    m.userId = r.required<QString>("userId");
    m.role = Json::requiredTeamRole(r, "role");
    m.status = r.optional<QString>("status");
    m.joinedAt = r.optional<QString>("joinedAt");
    m.profile = r.optional<TeamProfile>("profile");
    return m;
}

void TeamMember::toJson(Json::ObjectWriter &w) const
{
    w.write("id", id);
    w.write("userId", userId);
    w.write("role", role);
    w.writeIfPresent("status", status);
    w.writeIfPresent("joinedAt", joinedAt);
    w.writeIfPresent("profile", profile);
}
