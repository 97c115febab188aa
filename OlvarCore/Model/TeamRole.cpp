/*
 * Gives each workspace role its texts and rank, and reads roles from JSON leniently. Codec and
 * requiredTeamRole both end in teamRoleFromWire, so one rule decides what an unfamiliar role
 * means: the one with the lowest rank.
 */
#include "OlvarCore/Model/TeamRole.h"

#include "OlvarCore/Text/UnicodeText.h"

QString label(TeamRole role)
{
    switch (role) {
    case TeamRole::Owner:
        return QStringLiteral("Owner");
    case TeamRole::Admin:
        return QStringLiteral("Admin");
    case TeamRole::Manager:
        return QStringLiteral("Manager");
    case TeamRole::Editor:
        return QStringLiteral("Editor");
    case TeamRole::Viewer:
        return QStringLiteral("Viewer");
    }
    // Reached only by a value outside the enum. With no default case, a compiler can warn when a
    // new role lacks a text.
    return {};
}

QString blurb(TeamRole role)
{
    switch (role) {
    case TeamRole::Owner:
        return QStringLiteral("Full control of the workspace");
    case TeamRole::Admin:
        return QStringLiteral("Invite teammates, manage boards & content");
    case TeamRole::Manager:
        return QStringLiteral("Create, edit and delete content");
    case TeamRole::Editor:
        return QStringLiteral("Create and edit content");
    case TeamRole::Viewer:
        return QStringLiteral("View-only access");
    }
    return {};
}

qint64 rank(TeamRole role)
{
    // Relies on the enum's order: Owner is 0 and gives 5, Manager is 2 and gives 3, Viewer is 4
    // and gives 1. Adding or moving a role shifts these ranks.
    return 5 - qint64(role);
}

const QList<TeamRole> &assignableTeamRoles()
{
    static const QList<TeamRole> roles{TeamRole::Admin, TeamRole::Manager, TeamRole::Editor, TeamRole::Viewer};
    return roles;
}

TeamRole teamRoleFromWire(const QJsonValue &value)
{
    const QString text = value.isString() ? UnicodeText::lowercased(value.toString()) : QString();
    return fromRaw<TeamRole>(text).value_or(TeamRole::Viewer);
}

namespace Json {
TeamRole requiredTeamRole(const ObjectReader &reader, const char *key)
{
    // Tests for the key itself, not its value, so an explicit null passes on to the lenient
    // reading below.
    if (!reader.contains(key))
        throw DecodeError(DecodeError::Kind::KeyNotFound, Path(reader.path(), key).toString(),
                          QStringLiteral("No value associated with key \"%1\".").arg(QLatin1StringView(key)));
    return teamRoleFromWire(reader.value(key));
}
} // namespace Json
