#pragma once

#include "LocalBackend/Caller.h"
#include "LocalBackend/Catalogue.h"
#include "LocalBackend/ChangeBacklog.h"
#include "LocalBackend/ChangeChannel.h"
#include "LocalBackend/RealtimeAudiences.h"
#include "LocalBackend/RestQuery.h"

#include <QJsonObject>
#include <QObject>
#include <QSet>

#include <chrono>
#include <memory>
#include <optional>

class QThreadPool;
class QTimer;

namespace LocalBackend {

class ConnectionPool;
class Jwt;
class WebSocketPeer;

// The realtime socket: channels join with postgres_changes subscriptions and a token; each change
// notice reaches a channel only when one of its filters matches and the row is readable under the
// channel's own token, which is checked by reading the row as that caller.
class RealtimeHub : public QObject
{
    Q_OBJECT
public:
    RealtimeHub(ConnectionPool &pool, const Jwt &jwt, QString publishableKey, QObject *parent = nullptr);
    ~RealtimeHub() override;

    // On the hub's thread; the peer has not started reading.
    void accept(std::shared_ptr<WebSocketPeer> socket);
    // A socket joins at most this many channels at once, as the hosted service allows.
    static constexpr int maxChannelsPerSocket = 100;
    // A writer with this many changes waiting is bursting: its updates of a row still waiting are
    // merged into one, the row as it is now, and its changes are checked in batches of their own.
    static constexpr std::size_t waitingChangesBeforeMerging = 4;
    // Changes one writer may have waiting for delivery; past it its oldest are dropped, and every
    // channel listening to a table that lost one is sent a "system" message with this text.
    static constexpr std::size_t maxWaitingChangesPerWriter = 10000;
    static constexpr char missedChangesMessage[] = "Changes were dropped; read again what this channel covers";
    // Changes judged together in one round trip to the database: one read per distinct caller
    // (what it may read) and table, whatever the number of changes; as many as the hub delivers
    // within the budget beside that round trip, so that a change heard meanwhile waits no longer
    // than the two.
    static constexpr qsizetype maxChangesPerCheck = 64;
    static constexpr std::chrono::milliseconds batchBudget{5};
    // Batches whose check is on its way to the database at once, each on a thread and connection
    // of its own. A writer's changes and a row's changes are in one of them at a time, so a burst
    // holds one and another writer's change is checked beside it instead of behind it.
    static constexpr int checkLanes = 2;
    // Takes a change notice in; changes are delivered a batch at a time per lane, taken from the
    // writers in turn.
    void deliver(const QByteArray &notice);

private:
    struct Client;
    struct Listener;
    struct OutgoingChange;
    struct CheckBatch;

    // Large rows travel through a side table that every server over the database reads from, so
    // none may take them away; they are dropped, when the hub starts and then every interval, once
    // no delivery can still be waiting for them.
    static constexpr std::chrono::seconds parkedRowLifetime{600};
    static constexpr std::chrono::seconds parkedRowSweepInterval{60};
    void sweepParkedRows();
    void scheduleDelivery();
    void deliverNext();
    void tellMissed(const QSet<QString> &tables);
    // The batch's changes with their listeners; none when nobody listens to any of them.
    std::shared_ptr<CheckBatch> prepare(QList<QJsonObject> notices, const QList<bool> &alone);
    void checked(const std::shared_ptr<CheckBatch> &batch);
    void noteCost(qint64 ownNs, qsizetype changes);
    // Only for tables someone on this server listens to: the row is read for them alone.
    void readParkedRows(QList<QJsonObject> &notices, const RealtimeAudiences &listening);
    // On a check thread: they touch only the batch and the pool. Fill each listener's matched
    // subscriptions; a failed check costs only the changes and callers it cannot be made for.
    void judgeSafely(CheckBatch &batch, const QList<qsizetype> &chosen);
    void judge(CheckBatch &batch, const QList<qsizetype> &chosen, const QByteArray *onlyScope);
    void judgeWhileContended(CheckBatch &batch, const QList<qsizetype> &chosen, const QByteArray *onlyScope);
    // How long a check waits for a writer's lock on a row it puts in place before it gives way and
    // is made again, and how many times it is made before its changes are given up.
    static constexpr int checkLockWaitMs = 200;
    static constexpr int maxCheckAttempts = 50;
    // Once the channels have changed since the change was matched, a member hears it only while its
    // channel is still the one judged: same join, same rights.
    void send(const OutgoingChange &change, bool channelsChanged);

    void received(Client *client, const QString &text);
    void join(Client *client, const QJsonObject &message);
    void replaceToken(Client *client, const QString &topic, const QString &token);
    void closeChannel(Client *client, const QString &topic, bool expired);
    void armExpiry(Client *client, ChangeChannel &channel);
    std::optional<Caller> callerFor(const QString &token, QString &reason);
    bool filterValuesFit(const Table &target, const Condition &condition);
    std::optional<Condition> parseFilter(const Table &table, const QString &text, QString &reason) const;
    void send(Client *client, const QString &topic, const QString &event, const QJsonValue &payload,
              const QJsonValue &ref, const QJsonValue &joinRef);
    const Table *table(const QString &name);

    ConnectionPool &m_pool;
    const Jwt &m_jwt;
    QString m_publishableKey;
    // Replaced, never changed, once loaded: a batch being checked keeps the one it was made with.
    std::shared_ptr<const Catalogue> m_catalogue;
    void dropClient(quint64 id);
    // Who listens to what, made afresh before the next delivery once any channel has changed; a
    // batch being checked keeps the one it was matched with.
    std::shared_ptr<const RealtimeAudiences> m_audiences;
    bool m_audiencesStale = true;
    std::shared_ptr<const RealtimeAudiences> audiences();

    ChangeBacklog m_backlog{waitingChangesBeforeMerging, maxWaitingChangesPerWriter};
    bool m_deliveryQueued = false;
    int m_lanesBusy = 0;
    int m_burstLanesBusy = 0; // lanes checking a bursting writer's batch
    // The queues and rows of the batches being checked: their next changes wait, so that none
    // overtakes one on its way.
    QSet<QByteArray> m_queuesOnTheirWay;
    QSet<QByteArray> m_rowsOnTheirWay;
    QThreadPool *m_checks = nullptr;
    // What delivering one change has lately cost the hub's own thread (matching and sending; the
    // check runs elsewhere), in nanoseconds.
    double m_changeCostNs = 0;
    qint64 m_shedReported = 0;

    quint64 m_nextClientId = 1;
    QHash<quint64, Client *> m_clients;
};

} // namespace LocalBackend
