#pragma once

#include "OlvarCore/Model/WorkspaceSummary.h"
#include "OlvarData/BoardChat/ChatRecords.h"
#include "OlvarData/Team/WorkspaceMember.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class BackendClient;

// Read-only questions about the workspaces a user belongs to, answered from the backend's
// tables. Holds the client only; build one per use.
class WorkspaceRepository
{
public:
    explicit WorkspaceRepository(BackendClient *client)
        : m_client(client)
    { }

    // Active (or status-less) memberships with their workspace, oldest workspace first; a
    // membership without a readable workspace is skipped.
    QCoro::Task<QList<WorkspaceSummary>> workspaces(QString userID) const;
    // The workspace the server remembers as the user's active one.
    QCoro::Task<std::optional<QString>> activeOrganizationID(QString userID) const;
    // Every membership row of the workspace that the backend shows, with names and avatars,
    // sorted by name.
    QCoro::Task<QList<WorkspaceMember>> members(QString organizationID) const;
    // Names and avatars by user id, from the co-member procedure or, where that fails, from the
    // profiles the caller may read. Ids without a profile are missing from the map.
    QCoro::Task<QHash<QString, ChatAuthor>> memberProfiles(QStringList ids) const;

private:
    BackendClient *m_client;
};
