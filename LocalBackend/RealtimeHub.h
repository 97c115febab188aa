#pragma once

#include "LocalBackend/Caller.h"
#include "LocalBackend/Catalogue.h"
#include "LocalBackend/ChangeBacklog.h"
#include "LocalBackend/ChangeChannel.h"
#include "LocalBackend/RealtimeAudiences.h"
#include "LocalBackend/RestQuery.h"

#include <QJsonObject>
#include <QObject>

#include <chrono>
#include <memory>
#include <optional>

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
    // merged into one, the row as it is now.
    static constexpr std::size_t waitingChangesBeforeMerging = 4;
    // Changes one writer may have waiting for delivery; past it its oldest are dropped.
    static constexpr std::size_t maxWaitingChangesPerWriter = 10000;
    // Changes judged together in one round trip to the database: one read per distinct caller
    // (what it may read) and table, whatever the number of changes; as many as the hub delivers
    // within the budget beside that round trip, so that a change heard meanwhile waits no longer
    // than the two.
    static constexpr qsizetype maxChangesPerCheck = 64;
    static constexpr std::chrono::milliseconds batchBudget{5};
    // Takes a change notice in; changes are delivered a batch per turn of the event loop, taken
    // from the writers in turn.
    void deliver(const QByteArray &notice);

private:
    struct Client;
    struct Listener;
    struct OutgoingChange;

    // Large rows travel through a side table that every server over the database reads from, so
    // none may take them away; they are dropped, when the hub starts and then every interval, once
    // no delivery can still be waiting for them.
    static constexpr std::chrono::seconds parkedRowLifetime{600};
    static constexpr std::chrono::seconds parkedRowSweepInterval{60};
    void sweepParkedRows();
    void deliverNext();
    void deliverNow(QList<QJsonObject> notices);
    void readParkedRows(QList<QJsonObject> &notices);
    // Fills each listener's matched subscriptions; a failed check costs only the changes and
    // callers it cannot be made for.
    void judgeSafely(QList<OutgoingChange> &changes, const QList<qsizetype> &chosen);
    void judge(QList<OutgoingChange> &changes, const QList<qsizetype> &chosen, const QByteArray *onlyScope);
    void send(const OutgoingChange &change);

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
    Catalogue m_catalogue;
    bool m_catalogueLoaded = false;
    void dropClient(quint64 id);
    // Who listens to what, made afresh before the next delivery once any channel has changed.
    RealtimeAudiences m_audiences;
    bool m_audiencesStale = true;
    const RealtimeAudiences &audiences();

    ChangeBacklog m_backlog{waitingChangesBeforeMerging, maxWaitingChangesPerWriter};
    bool m_delivering = false;
    // A change of a row already in the batch being taken: it starts the next batch.
    std::optional<QJsonObject> m_heldBack;
    // What delivering one change has lately cost the hub beside the batch's round trip to the
    // database, in nanoseconds; and that round trip's time in the batch being delivered.
    double m_changeCostNs = 0;
    qint64 m_roundTripNs = 0;
    qint64 m_shedReported = 0;

    quint64 m_nextClientId = 1;
    QHash<quint64, Client *> m_clients;
};

} // namespace LocalBackend
