#pragma once

#include "Platform/BackendClient/PostgresChange.h"
#include "Platform/BackendClient/WaitOutcome.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <optional>

class RealtimeClient;

// One channel of the realtime connection: the row changes it listens for, its join and leave,
// and the delivery of changes to the listeners the server's subscription ids name.
class RealtimeChannel : public QObject
{
    Q_OBJECT

public:
    enum class State { Closed, Joining, Joined, Leaving, Errored };
    Q_ENUM(State)

    using Listener = std::function<void(const PostgresChange &)>;

    const QString &name() const { return m_name; }
    QString topic() const { return QStringLiteral("realtime:") + m_name; }
    State state() const { return m_state; }
    ~RealtimeChannel() override;

    // Listeners are added before the channel is subscribed. With a context, the listener is
    // dropped when the context is destroyed.
    void onPostgresChanges(const PostgresChangeFilter &filter, Listener listener, QObject *context = nullptr);

    // Joins the channel (connecting first when needed) and returns when the server confirmed
    // the subscriptions. Throws when the server refuses or no reply comes in time. After a lost
    // connection the channel joins again by itself.
    QCoro::Task<void> subscribe();
    // Leaves the channel; no change is delivered afterwards.
    QCoro::Task<void> unsubscribe();

signals:
    void stateChanged(RealtimeChannel::State state);
    // The server confirmed the subscriptions: on the first join and on each join after the
    // connection came back. Changes stored while the channel was not joined reached no one, so
    // what it covers must be read again.
    void joined();
    // The server dropped changes this channel may have been owed: what it covers must be read again.
    void changesMissed();

private:
    friend class RealtimeClient;

    struct Binding
    {
        PostgresChangeFilter filter;
        Listener listener;
        bool hasContext = false;
        QPointer<QObject> context;
        std::optional<qint64> serverId;
    };

    RealtimeChannel(QString name, RealtimeClient *client);

    bool wantsJoin() const { return m_wantsJoin; }
    void sendJoin();
    void pushAccessToken(const QString &token);
    void handleMessage(const QString &event, const QJsonObject &payload, const QString &ref, const QString &joinRef);
    void connectionLost();
    void connectionClosed();
    void handleJoinReply(const QJsonObject &payload);
    void dispatch(const QJsonObject &payload);
    void setState(State state);
    void settleJoin(bool ok, const QString &reason);
    void settleLeave();

    QPointer<RealtimeClient> m_client;
    QString m_name;
    State m_state = State::Closed;
    bool m_wantsJoin = false;
    QString m_joinRef;
    QString m_leaveRef;
    QList<Binding> m_bindings;
    QList<QPointer<WaitOutcome>> m_joinWaiters;
    QList<QPointer<WaitOutcome>> m_leaveWaiters;
    QTimer m_rejoinTimer;
};
