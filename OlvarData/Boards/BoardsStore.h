#pragma once

#include "OlvarCore/Model/PlannerBoard.h"
#include "OlvarCore/Model/PlannerCard.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

class OlvarSupabase;
class RowChangeFeed;

// The boards of one signed-in user in one scope (personal, or one workspace), the active board
// and its cards. Filled from the disk caches when made, reloaded on demand, kept current by
// realtime channels whose notices reload the lists. Main thread only.
class BoardsStore : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QList<PlannerBoard> boards READ boards NOTIFY boardsChanged)
    Q_PROPERTY(QString activeBoardID READ activeBoardIDText NOTIFY activeBoardIDChanged)
    Q_PROPERTY(QList<PlannerCard> cards READ cards NOTIFY cardsChanged)
    Q_PROPERTY(QString lastError READ lastErrorText NOTIFY lastErrorChanged)
    Q_PROPERTY(bool realtimeStarted READ realtimeStarted WRITE setRealtimeStarted NOTIFY realtimeStartedChanged)
    Q_PROPERTY(QDateTime lastLoadedAt READ lastLoadedAt NOTIFY lastLoadedAtChanged)

public:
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
    bool realtimeStarted() const { return m_realtimeStarted; }
    void setRealtimeStarted(bool started);
    QDateTime lastLoadedAt() const { return m_lastLoadedAt; }

    QString boardsCacheKey() const;
    QString activeBoardDefaultsKey() const;

    // Reloads the boards of the scope, settles the active board and reloads its cards. Never
    // throws: a failure keeps the lists and sets "Couldn't load boards.".
    QCoro::Task<void> listBoards();
    QCoro::Task<void> loadCards();

    void subscribeBoards();
    void subscribeActiveBoard();
    void subscribeCards();
    void stopRealtime();

signals:
    void boardsChanged();
    void activeBoardIDChanged();
    void cardsChanged();
    void lastErrorChanged();
    void realtimeStartedChanged();
    void lastLoadedAtChanged();

private:
    QString activeBoardIDText() const { return m_activeBoardID.value_or(QString()); }
    QString lastErrorText() const { return m_lastError.value_or(QString()); }
    void setBoards(QList<PlannerBoard> boards);
    void setActiveBoardID(std::optional<QString> id);
    void setCards(QList<PlannerCard> cards);
    void setLastError(std::optional<QString> error);
    QList<PlannerCard> cachedCards(const QString &boardID) const;
    void persistActiveBoard();
    RowChangeFeed *makeFeed(const QString &name, const QString &table, const QString &filter, bool reloadsCards);

    std::shared_ptr<OlvarSupabase> m_supabase;
    QString m_userID;
    std::optional<QString> m_organizationID;
    QString m_channelToken;
    QList<PlannerBoard> m_boards;
    std::optional<QString> m_activeBoardID;
    QList<PlannerCard> m_cards;
    std::optional<QString> m_lastError;
    bool m_realtimeStarted = false;
    QDateTime m_lastLoadedAt;
    RowChangeFeed *m_boardsFeed = nullptr;
    RowChangeFeed *m_orgBoardsFeed = nullptr;
    RowChangeFeed *m_activeBoardFeed = nullptr;
    std::optional<QString> m_activeBoardChannelID;
    int m_activeBoardChannelSeq = 0;
    RowChangeFeed *m_cardsFeed = nullptr;
    std::optional<QString> m_cardsChannelBoardID;
    int m_cardsChannelSeq = 0;
};
