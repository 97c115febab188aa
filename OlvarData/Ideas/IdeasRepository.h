#pragma once

#include "OlvarCore/Model/PlannerIdea.h"

#include <QCoroTask>
#include <QPointer>

#include <optional>

class BackendClient;

// The queries of "planner_ideas". Errors are the backend client's.
class IdeasRepository
{
public:
    explicit IdeasRepository(QPointer<BackendClient> client)
        : m_client(std::move(client))
    { }

    // A new idea typed in this application; returns the row as stored.
    QCoro::Task<PlannerIdea> create(QString userID, QString title, QString note,
                                    std::optional<ContentPlatform> platform, QList<QString> tagIDs) const;

private:
    QPointer<BackendClient> m_client;
};
