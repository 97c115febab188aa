#pragma once

#include "Platform/BackendClient/BackendSettings.h"
#include "Platform/BackendClient/RealtimeChannel.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QTimer>
#include <QUrl>
#include <QWebSocket>

#include <memory>
#include <optional>

// The realtime connection: one WebSocket speaking the channel protocol (JSON, version 1.0.0),
// heartbeats, channels, and reconnection with their rejoin. It connects when the first channel
// subscribes and disconnects a while after the last channel was removed.
class RealtimeClient : public QObject
{
    Q_OBJECT

public:
    enum class ConnectionState { Disconnected, Connecting, Connected };
    Q_ENUM(ConnectionState)

    // `endpoint` is the full WebSocket URL, key and protocol version included.
    RealtimeClient(QUrl endpoint, QString publishableKey, RealtimeSettings settings, QObject *parent = nullptr);
    ~RealtimeClient() override;

    static QUrl endpointFor(const QUrl &backendUrl, const QString &publishableKey);

    // A new channel, owned by this client until it is removed.
    RealtimeChannel *channel(const QString &name);
    QList<RealtimeChannel *> channels() const;
    QCoro::Task<void> removeChannel(RealtimeChannel *channel);
    QCoro::Task<void> removeAllChannels();

    // The token joins carry; a new one is pushed to every joined channel. None: the key.
    void setAuth(const std::optional<QString> &accessToken);

    void connectSocket();
    void disconnectSocket();
    ConnectionState connectionState() const { return m_state; }
    const RealtimeSettings &settings() const { return m_settings; }

signals:
    void connectionStateChanged(RealtimeClient::ConnectionState state);

private:
    friend class RealtimeChannel;

    QString makeRef();
    QString joinToken() const;
    void push(const QString &topic, const QString &event, const QJsonObject &payload, const QString &ref,
              const QString &joinRef);
    void channelWantsJoin(RealtimeChannel *channel);
    void forgetChannel(RealtimeChannel *channel);
    void setState(ConnectionState state);
    void onConnected();
    void onClosed();
    void onTextMessage(const QString &text);
    void sendHeartbeat();
    void scheduleIdleDisconnect();
    void openSocket();
    // The socket, made on the first connection: making one loads the TLS backend and the
    // system's certificates, which a start that never connects (signed out) does without.
    QWebSocket &socket();

    QUrl m_endpoint;
    QString m_publishableKey;
    RealtimeSettings m_settings;
    std::unique_ptr<QWebSocket> m_socket;
    ConnectionState m_state = ConnectionState::Disconnected;
    bool m_closingOnPurpose = false;
    int m_reconnectAttempts = 0;
    quint64 m_ref = 0;
    QString m_pendingHeartbeat;
    std::optional<QString> m_accessToken;
    QList<RealtimeChannel *> m_channels;
    QTimer m_heartbeatTimer;
    QTimer m_reconnectTimer;
    QTimer m_idleTimer;
    QTimer m_connectTimer;
};
