#pragma once

#include "OlvarCore/Model/CardStatus.h"
#include "OlvarCore/Model/CoreEnums.h"
#include "OlvarCore/Model/PlannerBoard.h"
#include "OlvarCore/Model/PlannerCard.h"
#include "OlvarCore/Model/ScriptVersion.h"
#include "OlvarData/PendingOps/RowWrite.h"

#include <QCoroTask>
#include <QHash>
#include <QJsonObject>
#include <QPointer>
#include <QStringList>

#include <optional>

class BackendClient;

// The backend requests of boards, cards, pipeline stages and script versions. Errors of the
// transport and the backend reach the caller unchanged; a write that reached no row throws
// PlannerWriteError. Holds nothing but the client, so a copy is as good as the original.
class BoardsRepository
{
public:
    explicit BoardsRepository(QPointer<BackendClient> client)
        : m_client(std::move(client))
    { }

    // Oldest first. With both ids, the workspace's boards and the user's own boards outside any
    // workspace; otherwise row-level security alone decides.
    QCoro::Task<QList<PlannerBoard>> boards(std::optional<QString> userID, std::optional<QString> organizationID) const;
    QCoro::Task<PlannerBoard> createBoard(QString userID, QString title, std::optional<QString> organizationID) const;
    QCoro::Task<void> deleteBoard(QString id) const;

    // By position; titles, captions and hashtags with their HTML entities decoded.
    QCoro::Task<QList<PlannerCard>> cards(QString boardID) const;
    // The lowest card position on the board, or 0 for a board without cards.
    QCoro::Task<qint64> lowestCardPosition(QString boardID) const;
    QCoro::Task<std::optional<PlannerCard>> card(QString id) const;
    // Ids the user cannot read, or that do not exist, are missing from the map.
    QCoro::Task<QHash<QString, QString>> cardTitles(QStringList ids) const;
    QCoro::Task<PlannerCard> insertCard(QString boardID, QString userID, QString title, CardStatus status,
                                        qint64 position, std::optional<ContentPlatform> platform,
                                        std::optional<CardPriority> priority,
                                        std::optional<QString> id = std::nullopt) const;
    // Only the keys of the patch change; throws updatedNothing unless the card's row came back.
    QCoro::Task<void> updateCard(QString id, QJsonObject patch) const;
    // The same update told as data, to wait for the network on disk.
    static RowWrite cardUpdateWrite(QJsonObject patch);
    // The same, but only while the row still carries this updated_at: a write over a change made
    // meanwhile reaches no row and throws updatedNothing.
    QCoro::Task<void> updateCardIfUnchanged(QString id, QJsonObject patch, QString updatedAt) const;
    QCoro::Task<void> deleteCard(QString id) const;

    QCoro::Task<PipelineStageRow> addStage(QString boardID, QString label, QString colorKey,
                                           std::optional<QString> icon) const;
    // A field without a value stays as it is.
    QCoro::Task<PipelineStageRow> updateStage(QString boardID, QString key, std::optional<QString> label,
                                              std::optional<QString> colorKey, std::optional<QString> icon,
                                              std::optional<bool> visible) const;
    QCoro::Task<void> reorderStages(QString boardID, QList<CardStatus> orderedKeys) const;
    // How many cards moved to the fallback stage; 0 when the answer is no integer.
    QCoro::Task<qint64> deleteStage(QString boardID, QString key, QString fallbackKey) const;

    // Newest first.
    // Newest first, without content_html and content_text.
    QCoro::Task<QList<ScriptVersion>> scriptVersions(QString cardID, ScriptVersionField field) const;
    // The named versions whole, in no particular order.
    QCoro::Task<QList<ScriptVersion>> scriptVersionsWithContent(QStringList ids) const;
    QCoro::Task<ScriptVersion> insertScriptVersion(QString cardID, QString userID,
                                                   std::optional<QString> organizationID, ScriptVersionField field,
                                                   QString contentHTML, QString contentText, qint64 wordCount,
                                                   std::optional<QString> name,
                                                   std::optional<QString> authorName) const;
    QCoro::Task<void> renameScriptVersion(QString id, QString name) const;
    QCoro::Task<void> deleteScriptVersion(QString id) const;

private:
    QPointer<BackendClient> m_client;
};
