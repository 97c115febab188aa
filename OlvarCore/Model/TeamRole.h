#pragma once

#include "OlvarCore/Json/JsonCodec.h"
#include "OlvarCore/Json/RawEnum.h"

#include <QHashFunctions>
#include <QList>
#include <QString>

#include <array>
#include <utility>

// A member's role in a workspace, from most to least powerful.
enum class TeamRole { Owner, Admin, Manager, Editor, Viewer };

template<>
struct EnumTable<TeamRole>
{
    static constexpr const char *name = "TeamRole";
    static constexpr std::array entries{
        std::pair{TeamRole::Owner, "owner"},     std::pair{TeamRole::Admin, "admin"},
        std::pair{TeamRole::Manager, "manager"}, std::pair{TeamRole::Editor, "editor"},
        std::pair{TeamRole::Viewer, "viewer"},
    };
};

QString label(TeamRole role);
QString blurb(TeamRole role);
// 5 for the owner down to 1 for a viewer: a higher rank means more rights.
qint64 rank(TeamRole role);
// Every role that may be given to a member or offered in an invitation: the owner never is.
const QList<TeamRole> &assignableTeamRoles();

// Any text in any letter case names its role; everything else (another name, padding, null, a
// number) is a viewer, since the backend may send roles this build does not know.
TeamRole teamRoleFromWire(const QJsonValue &value);

inline size_t qHash(TeamRole role, size_t seed = 0)
{
    return qHash(toRaw(role), seed);
}

namespace Json {
template<>
struct Codec<TeamRole>
{
    static TeamRole decode(const QJsonValue &v, const Path &) { return teamRoleFromWire(v); }
    static QJsonValue encode(TeamRole role) { return toRaw(role); }
};

// The role key must be present, but whatever it holds (null included) reads as a role.
TeamRole requiredTeamRole(const ObjectReader &reader, const char *key);
} // namespace Json
