#pragma once

#include "OlvarCore/Model/PlannerNote.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QPointer>

class BackendClient;

// The queries of "planner_notes". Notes are the user's own in every workspace: the list sends no
// filter and the row rules alone decide which notes come back. Errors are the backend client's.
class NotesRepository
{
public:
    explicit NotesRepository(QPointer<BackendClient> client)
        : m_client(std::move(client))
    { }

    // Pinned notes first, then the most recently changed; titles and bodies entity-decoded.
    QCoro::Task<QList<PlannerNote>> list() const;
    // Under the id made on this device: sent again after its answer was lost, it is stored once.
    QCoro::Task<PlannerNote> create(QString id, QString userID, QString title, QString body) const;
    // Writes exactly the keys of the patch; a change that reaches no row is refused.
    QCoro::Task<void> update(QString id, QJsonObject patch) const;
    QCoro::Task<void> remove(QString id) const;

private:
    QPointer<BackendClient> m_client;
};
