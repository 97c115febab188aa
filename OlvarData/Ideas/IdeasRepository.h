#pragma once

#include "OlvarCore/AppGroup/PendingCapture.h"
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

    // Whether the user already has the idea that a capture with this id became.
    QCoro::Task<bool> captureExists(QString userID, QString idempotencyKey) const;
    // Inserts a captured idea as the user's, keyed by the capture's id.
    QCoro::Task<void> insertCapture(PendingCapture capture, QString userID) const;

private:
    QPointer<BackendClient> m_client;
};
