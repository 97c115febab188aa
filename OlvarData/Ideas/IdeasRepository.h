#pragma once

#include "OlvarCore/AppGroup/PendingCapture.h"
#include "OlvarCore/Model/PlannerIdea.h"
#include "OlvarCore/Model/PlannerTag.h"
#include "OlvarData/Backend/RestRows.h"
#include "OlvarData/Ideas/IdeaPromotionResult.h"
#include "OlvarData/PendingOps/RowWrite.h"
#include "Platform/BackendClient/QueryCondition.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QPointer>

#include <optional>

class BackendClient;

// The queries of "planner_ideas" and "planner_tags" and the procedures that promote an idea and
// remove a tag. Keeps no state; errors are the backend client's.
class IdeasRepository
{
public:
    static constexpr qint64 pageSize = 1000;
    static constexpr int maxPages = 50;

    explicit IdeasRepository(QPointer<BackendClient> client)
        : m_client(std::move(client))
    { }

    // Every idea of the scope, newest first, read page by page; a row that moved between pages
    // is listed once. All pages or an error.
    QCoro::Task<QList<PlannerIdea>> list(std::optional<QString> organizationID) const;
    // A new idea typed in this application, in the workspace when one is given, under the given
    // id when one is given (else the backend's); returns the row as stored.
    QCoro::Task<PlannerIdea> create(QString userID, QString title, QString note,
                                    std::optional<ContentPlatform> platform, QList<QString> tagIDs,
                                    std::optional<QString> organizationID = std::nullopt,
                                    std::optional<QString> id = std::nullopt) const;
    // The same under an id made here, saying whether an earlier send had stored it.
    QCoro::Task<RestRows::OwnRow<PlannerIdea>> createOwn(QString userID, QString title, QString note,
                                                         std::optional<ContentPlatform> platform,
                                                         QList<QString> tagIDs,
                                                         std::optional<QString> organizationID, QString id) const;
    // Writes exactly the keys of the patch; a change that reaches no row is refused.
    QCoro::Task<void> update(QString id, QJsonObject patch) const;
    // The same update told as data, for a change that may have to wait on disk.
    static RowWrite updateWrite(QJsonObject patch);
    // A delete that reaches no row (gone, or not the caller's to delete) is refused.
    QCoro::Task<void> remove(QString id) const;
    QCoro::Task<IdeaPromotionResult> promote(QString ideaID, QString boardID) const;

    QCoro::Task<QList<PlannerTag>> listTags(QString userID, std::optional<QString> organizationID) const;
    QCoro::Task<PlannerTag> createTag(QString userID, std::optional<QString> organizationID, QString name,
                                      QString color) const;
    QCoro::Task<PlannerTag> updateTag(QString id, QJsonObject patch) const;
    // Strips the tag from ideas and cards, then deletes it; the row stays when the strip fails.
    QCoro::Task<void> removeTag(QString id) const;

    // The workspace's tags and the user's own tags of no workspace; outside a workspace only the
    // latter. Other users' personal tags never match.
    static QueryCondition tagScopeFilter(const QString &userID, const std::optional<QString> &organizationID);

    // Whether the user already has the idea that a capture with this id became.
    QCoro::Task<bool> captureExists(QString userID, QString idempotencyKey) const;
    // Inserts a captured idea as the user's, keyed by the capture's id.
    QCoro::Task<void> insertCapture(PendingCapture capture, QString userID) const;

private:
    QPointer<BackendClient> m_client;
};
