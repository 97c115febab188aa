#pragma once

#include <QHashFunctions>
#include <QString>

#include <optional>

// A member of a workspace as mention suggestions list them.
struct WorkspaceMember
{
    QString id; // the member's user id
    QString name; // "Member" when the profile has no name
    std::optional<QString> avatarURL;

    friend bool operator==(const WorkspaceMember &, const WorkspaceMember &) = default;
};

inline size_t qHash(const WorkspaceMember &member, size_t seed = 0)
{
    return qHashMulti(seed, member.id, member.name, member.avatarURL.value_or(QString()), member.avatarURL.has_value());
}
