#pragma once

#include <QCoroTask>
#include <QPointer>

class BackendClient;

// The queries of boards and their cards. Errors are the backend client's.
class BoardsRepository
{
public:
    explicit BoardsRepository(QPointer<BackendClient> client)
        : m_client(std::move(client))
    { }

    // The lowest card position on the board, or 0 for a board without cards.
    QCoro::Task<qint64> lowestCardPosition(QString boardID) const;

private:
    QPointer<BackendClient> m_client;
};
