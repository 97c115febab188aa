#pragma once

#include "OlvarCore/Model/WorkspaceSummary.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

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

private:
    BackendClient *m_client;
};
