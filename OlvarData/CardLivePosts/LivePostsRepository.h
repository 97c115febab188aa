#pragma once

#include "OlvarCore/Model/LivePost.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>

class BackendClient;

// The published-post links of a card and the daily numbers of those whose numbers are fetched.
// Errors are thrown unchanged.
class LivePostsRepository
{
public:
    explicit LivePostsRepository(QPointer<BackendClient> client)
        : m_client(std::move(client))
    { }

    QCoro::Task<QList<LivePost>> listPosts(QString cardID) const;
    // Oldest day first, at most 31 days per post over the whole answer; no request for no ids.
    QCoro::Task<QList<LivePostSnapshot>> listStats(QList<QString> postIDs) const;
    // Under the id made by the caller; the backend fills platform, post id and place.
    QCoro::Task<LivePost> insertPost(QString cardID, QString url, QString id) const;
    // False when no row went (the user may only view the card).
    QCoro::Task<bool> deletePost(QString id) const;

private:
    QPointer<BackendClient> m_client;
};
