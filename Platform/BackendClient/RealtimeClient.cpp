/*
 * Keeps one WebSocket for a set of channels and exchanges JSON text messages over it, routing
 * incoming ones by topic and sending outgoing ones through push. A connection starts in
 * connectSocket, often on behalf of a channel that wants to join, and reaches onConnected, which
 * sends the waiting joins. A loss ends in onClosed, which plans a reconnect while a channel still
 * wants one. m_closingOnPurpose tells a requested close from a loss. Loops that call into channels
 * walk a copy of the list, because those calls can change it.
 */
#include "Platform/BackendClient/RealtimeClient.h"

#include "Platform/BackendClient/QueryEncoding.h"

#include <QJsonDocument>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcRealtime, "olvar.backend.realtime")

RealtimeClient::RealtimeClient(QUrl endpoint, QString publishableKey, RealtimeSettings settings, QObject *parent)
    : QObject(parent)
    , m_endpoint(std::move(endpoint))
    , m_publishableKey(std::move(publishableKey))
    , m_settings(settings)
{
    // The heartbeat timer is the one that repeats; the other three fire once per start.
    m_heartbeatTimer.setInterval(m_settings.heartbeatInterval);
    m_reconnectTimer.setSingleShot(true);
    m_idleTimer.setSingleShot(true);
    m_connectTimer.setSingleShot(true);
    connect(&m_heartbeatTimer, &QTimer::timeout, this, &RealtimeClient::sendHeartbeat);
    // Calls openSocket and not connectSocket, which would reset the attempt count, so that the
    // limit would never be reached.
    connect(&m_reconnectTimer, &QTimer::timeout, this, [this] {
        if (m_state == ConnectionState::Disconnected)
            openSocket();
    });
    // A server that accepts the connection but never answers the upgrade would hold the
    // connection in its opening state for good; such an attempt counts as a failed one.
    connect(&m_connectTimer, &QTimer::timeout, this, [this] {
        if (m_state != ConnectionState::Connecting)
            return;
        qCWarning(lcRealtime) << "connecting timed out";
        // If abort has already led to onClosed through the socket's signal, the direct call finds
        // the state Disconnected and returns.
        socket().abort();
        onClosed();
    });
    connect(&m_idleTimer, &QTimer::timeout, this, [this] {
        if (m_channels.isEmpty())
            disconnectSocket();
    });
}

RealtimeClient::~RealtimeClient()
{
    // The list is emptied and each back pointer cleared first, so the channels' destructors do not
    // call forgetChannel on a client being destroyed.
    for (RealtimeChannel *channel : std::exchange(m_channels, {})) {
        channel->m_client = nullptr;
        delete channel;
    }
    m_closingOnPurpose = true;
    if (m_socket) {
        // Cut off before abort, whose signals would otherwise run onClosed during destruction.
        m_socket->disconnect(this);
        m_socket->abort();
    }
}

// Creates the socket on first use and keeps it for later reconnects, so its signals are connected
// only once.
QWebSocket &RealtimeClient::socket()
{
    if (m_socket)
        return *m_socket;
    m_socket = std::make_unique<QWebSocket>();
    connect(m_socket.get(), &QWebSocket::connected, this, &RealtimeClient::onConnected);
    connect(m_socket.get(), &QWebSocket::disconnected, this, &RealtimeClient::onClosed);
    // Covers attempts that fail before a connection exists. An error on a socket that is not yet
    // unconnected is left to the disconnected signal.
    connect(m_socket.get(), qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this, [this] {
        if (m_socket->state() == QAbstractSocket::UnconnectedState)
            onClosed();
    });
    connect(m_socket.get(), &QWebSocket::textMessageReceived, this, &RealtimeClient::onTextMessage);
    return *m_socket;
}

// An https address becomes wss, and any other scheme becomes ws. A trailing slash, query and
// fragment are removed, because the appended text brings its own slash and query. The result is
// parsed as already encoded text, so the escapes in the key are not encoded a second time.
QUrl RealtimeClient::endpointFor(const QUrl &backendUrl, const QString &publishableKey)
{
    QUrl base = backendUrl;
    base.setScheme(backendUrl.scheme() == QLatin1String("https") ? QStringLiteral("wss") : QStringLiteral("ws"));
    QByteArray text = base.adjusted(QUrl::StripTrailingSlash | QUrl::RemoveQuery | QUrl::RemoveFragment).toEncoded();
    text += "/realtime/v1/websocket?apikey=" + QueryEncoding::percentEncode(publishableKey) + "&vsn=1.0.0";
    return QUrl::fromEncoded(text, QUrl::StrictMode);
}

// Each call makes a new channel, even for a name already in use. The client owns it as its parent,
// and a pending idle disconnect is cancelled because the connection may soon be needed.
RealtimeChannel *RealtimeClient::channel(const QString &name)
{
    auto *channel = new RealtimeChannel(name, this);
    m_channels.append(channel);
    m_idleTimer.stop();
    return channel;
}

QList<RealtimeChannel *> RealtimeClient::channels() const
{
    return m_channels;
}

QCoro::Task<void> RealtimeClient::removeChannel(RealtimeChannel *channel)
{
    QPointer<RealtimeClient> self(this);
    // A channel no longer listed may have been deleted already: not even a guard is made of it.
    if (!channel || !m_channels.contains(channel))
        co_return;
    QPointer<RealtimeChannel> guard(channel);
    co_await guard->unsubscribe();
    // Both the client and the channel may have been deleted while the leave was awaited, so each
    // is checked on its own.
    if (!self)
        co_return;
    if (guard) {
        // Taken off the list now, so the later destructor's forgetChannel finds nothing to remove.
        // Deletion is deferred because this code may have been resumed from within one of the
        // channel's own calls.
        m_channels.removeAll(guard.data());
        guard->deleteLater();
    }
    scheduleIdleDisconnect();
}

// Leaves the channels one after another, so silent replies can add up to one timeout per channel.
// Those deleted in the meantime are passed over by removeChannel.
QCoro::Task<void> RealtimeClient::removeAllChannels()
{
    QPointer<RealtimeClient> self(this);
    const QList<RealtimeChannel *> all = m_channels;
    for (RealtimeChannel *channel : all) {
        if (!self)
            co_return;
        co_await removeChannel(channel);
    }
}

void RealtimeClient::forgetChannel(RealtimeChannel *channel)
{
    if (m_channels.removeAll(channel) > 0)
        scheduleIdleDisconnect();
}

// The delay lets a channel created soon afterwards reuse the open connection. Each call while the
// timer runs starts the full delay again.
void RealtimeClient::scheduleIdleDisconnect()
{
    if (m_channels.isEmpty() && m_state != ConnectionState::Disconnected)
        m_idleTimer.start(m_settings.disconnectDelay);
}

// Without an access token the channels get the publishable key, the same fallback that new joins
// use.
void RealtimeClient::setAuth(const std::optional<QString> &accessToken)
{
    m_accessToken = accessToken;
    const QString token = joinToken();
    const QList<RealtimeChannel *> all = m_channels;
    for (RealtimeChannel *channel : all)
        channel->pushAccessToken(token);
}

QString RealtimeClient::joinToken() const
{
    return m_accessToken.value_or(m_publishableKey);
}

void RealtimeClient::connectSocket()
{
    // An explicit request gets the full number of attempts again, even after the client has given
    // up.
    m_reconnectAttempts = 0;
    m_reconnectTimer.stop();
    if (m_state != ConnectionState::Disconnected)
        return;
    // Left set, this would make onClosed take a loss of the new connection for an intended close
    // and skip the reconnect.
    m_closingOnPurpose = false;
    openSocket();
}

void RealtimeClient::openSocket()
{
    // Set before opening, because onClosed ignores failures while the state is Disconnected, and a
    // failed attempt would then plan no retry.
    setState(ConnectionState::Connecting);
    m_connectTimer.start(m_settings.requestTimeout);
    socket().open(m_endpoint);
}

void RealtimeClient::disconnectSocket()
{
    m_reconnectTimer.stop();
    m_connectTimer.stop();
    m_idleTimer.stop();
    m_heartbeatTimer.stop();
    if (m_state == ConnectionState::Disconnected)
        return;
    // Set before the close, so that onClosed plans no reconnect whenever the socket's signal
    // arrives.
    m_closingOnPurpose = true;
    socket().close();
    // The channels close at once; the socket's own close follows when the server answers.
    const QList<RealtimeChannel *> all = m_channels;
    for (RealtimeChannel *channel : all)
        channel->connectionClosed();
    setState(ConnectionState::Disconnected);
}

void RealtimeClient::setState(ConnectionState state)
{
    if (m_state == state)
        return;
    m_state = state;
    emit connectionStateChanged(state);
}

// Sends the join, starts a connection or leaves the join to onConnected, depending on the
// connection state. The idle timer is stopped so that it cannot close the connection under the new
// join.
void RealtimeClient::channelWantsJoin(RealtimeChannel *channel)
{
    m_idleTimer.stop();
    if (m_state == ConnectionState::Connected)
        channel->sendJoin();
    else if (m_state == ConnectionState::Disconnected)
        connectSocket();
    // While connecting, the join goes out once the socket is open.
}

void RealtimeClient::onConnected()
{
    m_connectTimer.stop();
    qCInfo(lcRealtime) << "connected";
    // The limit counts failures in a row, so a successful connection starts the count afresh. A
    // heartbeat of the old connection can get no answer on this one and is forgotten.
    m_reconnectAttempts = 0;
    m_pendingHeartbeat.clear();
    // Has to come before the joins, since push discards messages unless the state is Connected.
    setState(ConnectionState::Connected);
    m_heartbeatTimer.start();
    const QList<RealtimeChannel *> all = m_channels;
    for (RealtimeChannel *channel : all) {
        if (channel->wantsJoin())
            channel->sendJoin();
    }
    // Takes effect only when no channel is left, for example when the last one was removed while
    // connecting.
    scheduleIdleDisconnect();
}

void RealtimeClient::onClosed()
{
    m_connectTimer.stop();
    m_heartbeatTimer.stop();
    m_pendingHeartbeat.clear();
    if (m_closingOnPurpose) {
        m_closingOnPurpose = false;
        setState(ConnectionState::Disconnected);
        return;
    }
    // The same loss can be reported more than once, by the socket and by the timers. Only the
    // first report is handled, so one loss counts as one attempt.
    if (m_state == ConnectionState::Disconnected)
        return;
    setState(ConnectionState::Disconnected);
    const QList<RealtimeChannel *> all = m_channels;
    bool anyWanted = false;
    for (RealtimeChannel *channel : all) {
        channel->connectionLost();
        anyWanted = anyWanted || channel->wantsJoin();
    }
    if (!anyWanted)
        return;
    // With a limit of 3, three reconnects are tried and the next failure ends them. The channels
    // keep their wish to join, so a later connectSocket brings them back.
    if (m_reconnectAttempts >= m_settings.maxReconnectAttempts) {
        qCWarning(lcRealtime) << "connection lost; giving up after" << m_reconnectAttempts << "attempts";
        return;
    }
    ++m_reconnectAttempts;
    qCInfo(lcRealtime) << "connection lost; reconnect attempt" << m_reconnectAttempts;
    m_reconnectTimer.start(m_settings.reconnectDelay);
}

// One counter serves joins, leaves and heartbeats and is not reset on reconnect, so a reference
// from an earlier connection does not match a newer message.
QString RealtimeClient::makeRef()
{
    return QString::number(++m_ref);
}

// Without a connection the message is dropped, not queued. Joins are built anew after a reconnect,
// so they do not depend on a queue.
void RealtimeClient::push(const QString &topic, const QString &event, const QJsonObject &payload, const QString &ref,
                          const QString &joinRef)
{
    if (m_state != ConnectionState::Connected)
        return;
    QJsonObject message{{QStringLiteral("topic"), topic},
                        {QStringLiteral("event"), event},
                        {QStringLiteral("payload"), payload},
                        {QStringLiteral("ref"), ref}};
    // An absent join reference is sent as JSON null and not as an empty string.
    message.insert(QStringLiteral("join_ref"), joinRef.isEmpty() ? QJsonValue() : QJsonValue(joinRef));
    socket().sendTextMessage(QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact)));
}

// Each tick first checks that the previous heartbeat was answered. With an interval of 30 s, one
// sent at 30 s and left unanswered is noticed at 60 s.
void RealtimeClient::sendHeartbeat()
{
    if (m_state != ConnectionState::Connected)
        return;
    if (!m_pendingHeartbeat.isEmpty()) {
        // The last heartbeat went unanswered: the connection is dead even if the socket has
        // not noticed. Dropping it starts the reconnection.
        qCWarning(lcRealtime) << "heartbeat timed out";
        // Aborts instead of closing, because a close would wait for an answer from a peer that no
        // longer replies.
        socket().abort();
        onClosed();
        return;
    }
    m_pendingHeartbeat = makeRef();
    push(QStringLiteral("phoenix"), QStringLiteral("heartbeat"), {}, m_pendingHeartbeat, {});
}

void RealtimeClient::onTextMessage(const QString &text)
{
    // Text that is not a JSON object gives an empty object and so an empty topic, which no channel
    // has, since channel topics begin with "realtime:".
    const QJsonObject message = QJsonDocument::fromJson(text.toUtf8()).object();
    const QString topic = message.value(QStringLiteral("topic")).toString();
    const QString event = message.value(QStringLiteral("event")).toString();
    const QString ref = message.value(QStringLiteral("ref")).toString();
    const QString joinRef = message.value(QStringLiteral("join_ref")).toString();
    const QJsonObject payload = message.value(QStringLiteral("payload")).toObject();
    // This topic belongs to the connection itself. Only the reply to the pending heartbeat matters
    // here, and nothing on it reaches a channel.
    if (topic == QLatin1String("phoenix")) {
        if (event == QLatin1String("phx_reply") && ref == m_pendingHeartbeat)
            m_pendingHeartbeat.clear();
        return;
    }
    const QList<RealtimeChannel *> all = m_channels;
    QPointer<RealtimeClient> self(this);
    for (RealtimeChannel *channel : all) {
        if (!self)
            return;
        // An earlier handler may have deleted a channel in the copy, so the pointer is looked up
        // in the live list before it is used. Channels sharing a topic all get the message and
        // sort it by join reference.
        if (m_channels.contains(channel) && channel->topic() == topic)
            channel->handleMessage(event, payload, ref, joinRef);
    }
}
