#pragma once

#include "OlvarCore/Model/PlannerBoard.h"
#include "OlvarCore/Model/PlannerCard.h"
#include "OlvarCore/Model/ScriptVersion.h"
#include "OlvarCore/Model/WorkspaceSummary.h"
#include "OlvarData/Rows/OptimisticEdit.h"
#include "OlvarData/Rows/SharedLoad.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

class OlvarSupabase;
class QTimer;
class RowChangeFeed;
class BoardsRepository;

// The boards of one signed-in user in one scope (personal, or one workspace), the active board
// and its cards. Filled from the disk caches when made, reloaded on demand, kept current by
// realtime channels whose notices reload the lists. Edits of existing cards and of pipeline stages
// show at once and are undone when the backend refuses them. A script refused because someone
// edits it through its share link is held on this device and saved once they stop. Main thread
// only; operations never throw, failures end in lastError.
class BoardsStore : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QList<PlannerBoard> boards READ boards NOTIFY boardsChanged)
    Q_PROPERTY(QString activeBoardID READ activeBoardIDText NOTIFY activeBoardIDChanged)
    Q_PROPERTY(QList<PlannerCard> cards READ cards NOTIFY cardsChanged)
    Q_PROPERTY(QString lastError READ lastErrorText NOTIFY lastErrorChanged)
    Q_PROPERTY(bool realtimeStarted READ realtimeStarted WRITE setRealtimeStarted NOTIFY realtimeStartedChanged)
    Q_PROPERTY(QDateTime lastLoadedAt READ lastLoadedAt NOTIFY lastLoadedAtChanged)
    Q_PROPERTY(int pendingSelfEchoes READ pendingSelfEchoes NOTIFY pendingSelfEchoesChanged)
    Q_PROPERTY(ScriptLockNotices scriptLockNotices READ scriptLockNotices NOTIFY scriptLockNoticesChanged)

public:
    using ScriptLockNotices = QHash<QString, QString>; // card id → notice

    // The values of a card edit; a value not given leaves its column as it is.
    struct CardEdit
    {
        std::optional<QString> title;
        std::optional<CardStatus> status;
        std::optional<CardPriority> priority;
        std::optional<ContentPlatform> platform;
        std::optional<ContentType> contentType;
        std::optional<QString> script;
        std::optional<QString> shootNotes;
        std::optional<QString> caption;
        std::optional<QString> hashtags;
        std::optional<QList<QString>> tags;
        std::optional<QList<QString>> savedTagIds;
    };

    BoardsStore(std::shared_ptr<OlvarSupabase> supabase, QString userID, std::optional<QString> organizationID,
                QObject *parent = nullptr);
    ~BoardsStore() override;

    const QString &userID() const { return m_userID; }
    const std::optional<QString> &organizationID() const { return m_organizationID; }
    const QString &channelToken() const { return m_channelToken; }

    const QList<PlannerBoard> &boards() const { return m_boards; }
    const std::optional<QString> &activeBoardID() const { return m_activeBoardID; }
    const QList<PlannerCard> &cards() const { return m_cards; }
    const std::optional<QString> &lastError() const { return m_lastError; }
    void setLastError(std::optional<QString> error);
    // The user's entry for the store's workspace, as the session last read it: a refusal for want
    // of rights names the workspace and the role.
    const std::optional<WorkspaceSummary> &workspace() const { return m_workspace; }
    void setWorkspace(std::optional<WorkspaceSummary> workspace) { m_workspace = std::move(workspace); }
    // Reads the user's memberships again, so that a refusal is explained by the role as it is now.
    using WorkspaceReread = std::function<QCoro::Task<void>()>;
    void setWorkspaceReread(WorkspaceReread reread) { m_workspaceReread = std::move(reread); }
    // What a refused card create says in a workspace.
    std::optional<QString> addCardRefusal() const;
    bool realtimeStarted() const { return m_realtimeStarted; }
    void setRealtimeStarted(bool started);
    QDateTime lastLoadedAt() const { return m_lastLoadedAt; }
    int pendingSelfEchoes() const { return m_pendingSelfEchoes; }
    const ScriptLockNotices &scriptLockNotices() const { return m_scriptLockNotices; }
    // Grows with every assignment of the cards, also of an equal list.
    qint64 cardsRevision() const { return m_cardsRevision; }

    QString boardsCacheKey() const;
    QString activeBoardDefaultsKey() const;
    static QString cardsCacheKey(const QString &boardID);

    // Loading. Reloads the boards of the scope, settles the active board, reloads its cards and
    // brings the channels in line. A failure keeps the lists and sets "Couldn't load boards.".
    // Asked for while one is under way, it joins that one: the session, the workspace it turns to
    // and the first screens, all asking at sign-in, read the boards once.
    QCoro::Task<void> listBoards();
    // After a change the boards must show it: waits for a load under way, then loads again.
    QCoro::Task<void> listBoardsAfterChange();
    QCoro::Task<void> loadCards();
    // Shows the board's cached cards at once, then loads them.
    void selectBoard(const QString &boardID);
    QCoro::Task<void> refreshIfStale(double maxAgeSeconds);
    void persistActiveBoard();

    // Realtime.
    void startRealtime();
    void stopRealtime();
    void subscribeBoards();
    void subscribeActiveBoard();
    void subscribeCards();
    // Every channel this store keeps has been confirmed by the server.
    bool channelsSubscribed() const;

    // What the boards screens draw.
    std::optional<PlannerBoard> activeBoard() const;
    QList<CardStatus> activeStatuses() const;
    // Grouped and sorted once per change of the cards.
    QList<PlannerCard> cardsWithStatus(const CardStatus &status);
    QList<PlannerCard> otherCards() const;
    qsizetype unarchivedCardCount() const;
    bool hasMultipleBoards() const { return m_boards.size() > 1; }
    void replaceLoadedScript(const QString &cardID, const QString &html);

    // Boards and cards.
    QCoro::Task<void> createBoard(QString title);
    QCoro::Task<bool> deleteBoard(QString id);
    QCoro::Task<void> addCard(QString title, CardStatus status, std::optional<ContentPlatform> platform,
                              CardPriority priority);
    QCoro::Task<WriteOutcome> updateCard(PlannerCard card, CardEdit edit);
    QCoro::Task<bool> updateDueDate(PlannerCard card, std::optional<QString> dueDate);
    QCoro::Task<bool> updateLinks(PlannerCard card, QList<ReferenceLink> links);
    QCoro::Task<void> moveCard(PlannerCard card, CardStatus status);
    QCoro::Task<WriteOutcome> reorderCard(PlannerCard moved, PlannerCard target);
    QCoro::Task<void> publishCard(PlannerCard card);
    QCoro::Task<void> restoreCard(PlannerCard card);
    QCoro::Task<std::optional<PlannerCard>> fetchCard(QString id);
    QCoro::Task<bool> deleteCard(PlannerCard card);
    static QString permissionErrorMessage(const std::exception &error, const QString &noun);

    // Pipeline stages of the active board.
    QList<PipelineStageOverride> activePipeline() const;
    QCoro::Task<void> addStage(QString label, QString colorKey, std::optional<QString> icon);
    QCoro::Task<void> renameStage(CardStatus key, QString label);
    QCoro::Task<void> recolorStage(CardStatus key, QString colorKey);
    QCoro::Task<void> setStageIcon(CardStatus key, QString icon);
    QCoro::Task<void> setStageVisible(CardStatus key, bool visible);
    QCoro::Task<void> reorderStages(QList<CardStatus> orderedKeys);
    QCoro::Task<void> deleteStage(CardStatus key, CardStatus fallbackKey);
    QCoro::Task<void> reloadActiveBoard();

    // Script versions of a card's script.
    QCoro::Task<std::optional<ScriptVersion>> saveScriptVersion(PlannerCard card, QString html,
                                                                std::optional<QString> name);
    // Newest first; throws the request's error.
    QCoro::Task<QList<ScriptVersion>> listScriptVersions(QString cardID);
    QCoro::Task<void> seedScriptVersionIfNeeded(PlannerCard card);
    QCoro::Task<void> renameScriptVersion(ScriptVersion version, QString name);
    QCoro::Task<void> deleteScriptVersion(ScriptVersion version);

    // Scripts held while a share-link editor has the script locked.
    // The base is the script the refused edit started from; a held script is saved later only while
    // the server still has that text (see retryHeldScripts).
    void holdLockedScript(const QString &cardID, const QString &html, const QString &message,
                          const std::optional<QString> &baseScript = std::nullopt);
    bool hasPendingScript(const QString &cardID) const;
    std::optional<QString> scriptLockNotice(const QString &cardID) const;
    void applyHeldScripts();
    void startHeldScriptRetry();
    QCoro::Task<void> retryHeldScripts();
    QHash<QString, QString> loadPendingScripts() const;
    void savePendingScripts(const QHash<QString, QString> &scripts) const;
    QString pendingScriptsDefaultsKey() const;
    QString pendingScriptBasesDefaultsKey() const;
    bool heldScriptRetryRunning() const { return m_heldScriptRetryRunning; }
    // One minute in the application; shorter where a test waits for a retry.
    void setHeldScriptRetryInterval(std::chrono::milliseconds interval) { m_heldScriptRetryInterval = interval; }

signals:
    void boardsChanged();
    void activeBoardIDChanged();
    void cardsChanged();
    void lastErrorChanged();
    void realtimeStartedChanged();
    void lastLoadedAtChanged();
    void pendingSelfEchoesChanged();
    void scriptLockNoticesChanged();

private:
    QCoro::Task<void> loadBoards();
    QString activeBoardIDText() const { return m_activeBoardID.value_or(QString()); }
    QString lastErrorText() const { return m_lastError.value_or(QString()); }
    BoardsRepository repository() const;
    void setBoards(QList<PlannerBoard> boards);
    void setActiveBoardID(std::optional<QString> id);
    // With the cards' columns when they are known already (grouped by BoardColumnRules::grouped).
    void setCards(QList<PlannerCard> cards, std::optional<QHash<CardStatus, QList<PlannerCard>>> groups = {});
    void setPendingSelfEchoes(int count);
    void setScriptLockNotices(ScriptLockNotices notices);
    void setLastLoadedAt(QDateTime at);
    // Changes the loaded card with this id in place; false when it is not loaded.
    bool changeCard(const QString &cardID, const std::function<void(PlannerCard &)> &change);
    QList<PlannerCard> cachedCards(const QString &boardID) const;
    // The board's cards to show at once: those of the disk cache or, for a cache too big to
    // decode within a frame or two, the cards queued here until the cache is decoded off the
    // window's thread.
    QList<PlannerCard> firstCards(const QString &boardID);
    QCoro::Task<void> readCachedCards(QString boardID, quint64 ticket);
    bool boardIsListed(const std::optional<QString> &id) const;
    void saveBoardsCache() const;
    // `listReadBefore`: what the feed covers was read before its channel existed; none: the feed
    // is not one the reads wait for, so every notice reloads and no join does.
    RowChangeFeed *makeFeed(const QString &name, const QString &table, const QString &filter, bool boardRows,
                            std::optional<bool> listReadBefore);
    bool absorbSelfEcho();

    // One optimistic edit of one card; on refusal only what it changed goes back.
    QCoro::Task<bool> sendCardPatch(PlannerCard card, QJsonObject patch, RowEdit<PlannerCard> edit,
                                    QString failureText);
    // The optimistic step for columns of a card: to the backend, into its queued create, after its
    // create lands, or, without a network, kept until the next drain.
    QCoro::Task<WriteOutcome> sendCardEdit(QString id, QJsonObject patch, RowEdit<PlannerCard> edit,
                                           OptimisticEdit::Sentence sentence);
    // Puts the store's copy of a queued card into the offline queue, or `edit` into the queued
    // record of a card on another board; whether its create was queued.
    bool requeueCard(const QString &id, const RowEdit<PlannerCard> &edit);
    // A card made on this device is stored: it takes its real id.
    void adoptCreated(const QString &tempID, const QString &realID);
    // The optimistic stage edit: changes the active board's pipeline, runs the remote step, and
    // takes out this change alone when it fails.
    QCoro::Task<bool> mutatePipeline(std::function<void(QList<PipelineStageOverride> &)> mutation,
                                     std::function<QCoro::Task<void>()> remote, QString failureMessage);
    int echoCount(const PlannerBoard &board) const;

    QHash<QString, QString> loadPendingScriptBases() const;
    void savePendingScriptBases(const QHash<QString, QString> &bases) const;
    void forgetHeldScript(const QString &cardID, const QString &html);
    void removeScriptLockNotice(const QString &cardID);
    QCoro::Task<void> runHeldScriptPass();
    QCoro::Task<void> retryHeldScript(QString cardID, QString html, std::optional<QString> baseHash);

    std::shared_ptr<OlvarSupabase> m_supabase;
    QString m_userID;
    std::optional<QString> m_organizationID;
    QString m_channelToken;
    QList<PlannerBoard> m_boards;
    std::optional<QString> m_activeBoardID;
    QList<PlannerCard> m_cards;
    std::optional<QString> m_lastError;
    std::optional<WorkspaceSummary> m_workspace;
    WorkspaceReread m_workspaceReread;
    bool m_realtimeStarted = false;
    QDateTime m_lastLoadedAt;
    SharedLoad m_boardsLoad;
    int m_pendingSelfEchoes = 0;
    ScriptLockNotices m_scriptLockNotices;
    qint64 m_cardsRevision = 0;
    quint64 m_cacheReadTicket = 0; // a cache read on its way is wanted only while it holds this
    struct GroupedCards
    {
        qint64 revision = 0;
        QHash<CardStatus, QList<PlannerCard>> groups;
    };
    std::optional<GroupedCards> m_groupedCache;

    QSet<QString> m_removingCards; // deletes sent and not answered yet
    PendingEdits<PlannerCard> m_pendingEdits;

    RowChangeFeed *m_boardsFeed = nullptr;
    RowChangeFeed *m_orgBoardsFeed = nullptr;
    RowChangeFeed *m_activeBoardFeed = nullptr;
    std::optional<QString> m_activeBoardChannelID;
    int m_activeBoardChannelSeq = 0;
    RowChangeFeed *m_cardsFeed = nullptr;
    std::optional<QString> m_cardsChannelBoardID;
    int m_cardsChannelSeq = 0;

    bool m_heldScriptRetryRunning = false;
    QTimer *m_heldScriptRetryTimer = nullptr; // the wait between two passes; goes with the store
    std::chrono::milliseconds m_heldScriptRetryInterval = std::chrono::minutes(1);
};
