/*
 * Runs the life of one channel as a state machine: join, delivery of changes, leave, and recovery
 * after errors. subscribe and unsubscribe send a message and then wait on an outcome object, which
 * the handlers of incoming messages and of connection loss settle. m_wantsJoin records the
 * caller's wish apart from the current state, and the client reads it to decide which channels
 * join after a reconnect. m_joinRef ties replies to the latest join, whose reply gives each
 * binding the server id that dispatch later uses to pick listeners.
 */
#include "Platform/BackendClient/RealtimeChannel.h"

#include "Platform/BackendClient/BackendError.h"
#include "Platform/BackendClient/RealtimeClient.h"

#include <QCoro/QCoroSignal>
#include <QJsonArray>

namespace {

// Describes one binding as the join message needs it. The filter key is left out when there is no
// filter.
QJsonObject bindingConfig(const PostgresChangeFilter &f)
{
    QJsonObject o{{QStringLiteral("event"), postgresChangeEventName(f.event)},
                  {QStringLiteral("schema"), f.schema},
                  {QStringLiteral("table"), f.table}};
    if (f.filter)
        o.insert(QStringLiteral("filter"), *f.filter);
    return o;
}

bool sameBinding(const PostgresChangeFilter &f, const QJsonObject &answered)
{
    const QJsonValue filter = answered.value(QStringLiteral("filter"));
    // A filter that is missing, not a string or empty in the answer counts as no filter, so it
    // matches a binding made without one.
    const std::optional<QString> answeredFilter
        = filter.isString() && !filter.toString().isEmpty() ? std::optional<QString>(filter.toString()) : std::nullopt;
    return answered.value(QStringLiteral("event")).toString() == postgresChangeEventName(f.event)
        && answered.value(QStringLiteral("schema")).toString() == f.schema
        && answered.value(QStringLiteral("table")).toString() == f.table && answeredFilter == f.filter;
}

bool containsId(const QJsonArray &ids, qint64 id)
{
    for (const QJsonValue &v : ids) {
        // The type is checked first because toInteger gives 0 for a value that is not a number,
        // which would match an id of 0.
        if (v.isDouble() && v.toInteger() == id)
            return true;
    }
    return false;
}

} // namespace

RealtimeChannel::RealtimeChannel(QString name, RealtimeClient *client)
    : QObject(client)
    , m_client(client)
    , m_name(std::move(name))
{
    m_rejoinTimer.setSingleShot(true);
    // The conditions are tested again when the timer fires, since the wish or the connection may
    // have changed during the delay. Without a connection nothing is sent here; the client sends
    // the joins once it is connected.
    connect(&m_rejoinTimer, &QTimer::timeout, this, [this] {
        if (m_wantsJoin && m_client && m_client->connectionState() == RealtimeClient::ConnectionState::Connected)
            sendJoin();
    });
}

// The client's destructor clears m_client before it deletes a channel, so the call below happens
// only when the channel goes first.
RealtimeChannel::~RealtimeChannel()
{
    // A channel deleted by hand must not stay in the client's list.
    if (m_client)
        m_client->forgetChannel(this);
}

// A binding has no server id until a join reply gives it one, so one added after the join hears
// nothing until the next join. One added between a join and its reply makes the counts differ, and
// that join then fails. The hasContext flag is kept because a null pointer alone cannot tell "no
// context given" from "context destroyed".
void RealtimeChannel::onPostgresChanges(const PostgresChangeFilter &filter, Listener listener, QObject *context)
{
    m_bindings.append(Binding{filter, std::move(listener), context != nullptr, context, std::nullopt});
}

// Signals only real changes. The field is set before the signal, so a handler that reads state()
// sees the new value.
void RealtimeChannel::setState(State state)
{
    if (m_state == state)
        return;
    m_state = state;
    emit stateChanged(state);
}

QCoro::Task<void> RealtimeChannel::subscribe()
{
    // The coroutine can outlive the channel, so after the wait no member may be touched until this
    // guard has been checked.
    QPointer<RealtimeChannel> self(this);
    if (m_state == State::Joined)
        co_return;
    if (!m_client)
        throw BackendError::client(QStringLiteral("client_gone"),
                                   QStringLiteral("The realtime client no longer exists."));
    const auto timeout = m_client->settings().requestTimeout;
    auto outcome = std::make_unique<WaitOutcome>();
    // Registered before the join is requested, so that an outcome settled during that request is
    // not missed.
    m_joinWaiters.append(outcome.get());
    // A second caller while a join is under way waits for that join.
    if (!(m_wantsJoin && m_state == State::Joining)) {
        // Set before the client is asked: if the socket is still opening, onConnected later sends
        // joins only for channels with this flag.
        m_wantsJoin = true;
        m_client->channelWantsJoin(this);
    }
    // An outcome that is already settled has emitted its signal, and waiting for it would run into
    // the timeout. The time limit covers opening the connection as well as the join itself.
    if (!outcome->isSettled())
        co_await qCoro(outcome.get(), &WaitOutcome::settled, timeout);
    if (!self)
        throw BackendError::client(QStringLiteral("channel_gone"), QStringLiteral("The channel was removed."));
    m_joinWaiters.removeAll(outcome.get());
    if (!outcome->isSettled()) {
        // If time ran out before the join was sent, the state is not Joining and stays as it is.
        // m_wantsJoin remains set, so the join still goes out once the socket opens.
        if (m_state == State::Joining) {
            setState(State::Errored);
            // A busy server answers late, not never: its answer is still taken, and without one
            // the join goes out again, as after an error. Left as it was, the channel would stay
            // unjoined for as long as the connection lasts.
            if (m_wantsJoin && m_client)
                m_rejoinTimer.start(m_client->settings().reconnectDelay);
        }
        throw BackendError::transport(QNetworkReply::TimeoutError, topic());
    }
    if (!outcome->ok())
        throw BackendError::client(QStringLiteral("channel_join_refused"),
                                   QStringLiteral("Joining %1 was refused: %2").arg(topic(), outcome->reason()));
}

QCoro::Task<void> RealtimeChannel::unsubscribe()
{
    QPointer<RealtimeChannel> self(this);
    // Cleared before anything else, so that neither the rejoin timer nor a reconnect joins the
    // channel again.
    m_wantsJoin = false;
    m_rejoinTimer.stop();
    const bool live = (m_state == State::Joined || m_state == State::Joining) && m_client
        && m_client->connectionState() == RealtimeClient::ConnectionState::Connected;
    // Without an open connection or a join there is nothing to tell the server, so the channel
    // closes at once.
    if (!live) {
        setState(State::Closed);
        co_return;
    }
    setState(State::Leaving);
    auto outcome = std::make_unique<WaitOutcome>();
    m_leaveWaiters.append(outcome.get());
    // Kept so that handleMessage can recognise the reply to this leave. The join reference sent
    // with it names the join being left.
    m_leaveRef = m_client->makeRef();
    m_client->push(topic(), QStringLiteral("phx_leave"), {}, m_leaveRef, m_joinRef);
    // Running out of time is no error here: the channel ends up Closed with or without an answer.
    if (!outcome->isSettled())
        co_await qCoro(outcome.get(), &WaitOutcome::settled, m_client->settings().requestTimeout);
    if (!self)
        co_return;
    m_leaveWaiters.removeAll(outcome.get());
    setState(State::Closed);
}

// Empties the list before waking anyone. A resumed subscribe removes its own entry from
// m_joinWaiters or may add a new one, and neither may disturb this loop. Waiters that no longer
// exist have become null and are skipped.
void RealtimeChannel::settleJoin(bool ok, const QString &reason)
{
    for (const QPointer<WaitOutcome> &waiter : std::exchange(m_joinWaiters, {})) {
        if (waiter)
            waiter->settle(ok, reason);
    }
}

void RealtimeChannel::settleLeave()
{
    for (const QPointer<WaitOutcome> &waiter : std::exchange(m_leaveWaiters, {})) {
        if (waiter)
            waiter->settle(true);
    }
}

void RealtimeChannel::sendJoin()
{
    if (!m_client)
        return;
    QJsonArray changes;
    for (Binding &b : m_bindings) {
        // Ids of an earlier join mean nothing in the new one. The order of this array matters,
        // because the reply is compared with the bindings position by position.
        b.serverId.reset();
        changes.append(bindingConfig(b.filter));
    }
    const QJsonObject config{
        {QStringLiteral("broadcast"), QJsonObject{{QStringLiteral("ack"), false}, {QStringLiteral("self"), false}}},
        {QStringLiteral("presence"), QJsonObject{{QStringLiteral("key"), QString()}}},
        {QStringLiteral("postgres_changes"), changes},
        {QStringLiteral("private"), false}};
    const QJsonObject payload{{QStringLiteral("config"), config},
                              {QStringLiteral("access_token"), m_client->joinToken()}};
    // A fresh reference makes late replies to an earlier join fail the comparison in
    // handleMessage.
    m_joinRef = m_client->makeRef();
    setState(State::Joining);
    // For a join the message's own reference and the join reference are the same, which is how its
    // reply is told from others.
    m_client->push(topic(), QStringLiteral("phx_join"), payload, m_joinRef, m_joinRef);
}

// A joined channel gets the new token in place, without a new join. The test of m_wantsJoin keeps
// a channel that was unsubscribed or refused from coming back through a token change.
void RealtimeChannel::pushAccessToken(const QString &token)
{
    if (!m_client)
        return;
    if (m_state == State::Joined) {
        m_client->push(topic(), QStringLiteral("access_token"), QJsonObject{{QStringLiteral("access_token"), token}},
                       m_client->makeRef(), m_joinRef);
    } else if (m_wantsJoin && (m_state == State::Closed || m_state == State::Errored)
               && m_client->connectionState() == RealtimeClient::ConnectionState::Connected) {
        // A channel the server closed because its token expired comes back with the new one.
        sendJoin();
    }
}

// Sorts a message by event and current state. With m_joinRef "7", a message carrying join
// reference "3" is dropped, while one without a join reference is let through.
void RealtimeChannel::handleMessage(const QString &event, const QJsonObject &payload, const QString &ref,
                                    const QString &joinRef)
{
    // Messages of an earlier join of this topic are not ours any more.
    if (!joinRef.isEmpty() && joinRef != m_joinRef)
        return;
    if (event == QLatin1String("phx_reply")) {
        // The second case takes a late answer after subscribe has timed out, as long as the rejoin
        // timer still runs. Once that timer has sent a new join, m_joinRef differs and the old
        // answer no longer fits.
        if (!ref.isEmpty() && ref == m_joinRef
            && (m_state == State::Joining || (m_state == State::Errored && m_rejoinTimer.isActive())))
            handleJoinReply(payload);
        else if (!ref.isEmpty() && ref == m_leaveRef)
            settleLeave();
    } else if (event == QLatin1String("postgres_changes")) {
        if (m_state == State::Joined)
            dispatch(payload);
    } else if (event == QLatin1String("system")) {
        if (m_state == State::Joined && payload.value(QStringLiteral("status")).toString() == QLatin1String("error")
            && payload.value(QStringLiteral("extension")).toString() == QLatin1String("postgres_changes"))
            emit changesMissed();
    } else if (event == QLatin1String("phx_close")) {
        // Read before setState overwrites it. A close that was not asked for leaves m_wantsJoin
        // set, so pushAccessToken can join the channel again.
        const bool leaving = m_state == State::Leaving;
        setState(State::Closed);
        if (leaving)
            settleLeave();
    } else if (event == QLatin1String("phx_error")) {
        // Waiting subscribers are not settled here, since the reply to the repeated join can still
        // reach them before their own timeout.
        setState(State::Errored);
        if (m_wantsJoin && m_client)
            m_rejoinTimer.start(m_client->settings().reconnectDelay);
    }
}

void RealtimeChannel::handleJoinReply(const QJsonObject &payload)
{
    // A late reply can arrive while a rejoin is pending, and the timer would then send a second
    // join.
    m_rejoinTimer.stop();
    const QJsonObject response = payload.value(QStringLiteral("response")).toObject();
    if (payload.value(QStringLiteral("status")).toString() != QLatin1String("ok")) {
        // A refusal is final: nothing joins the channel again until subscribe is called anew.
        m_wantsJoin = false;
        setState(State::Errored);
        settleJoin(false, response.value(QStringLiteral("reason")).toString());
        return;
    }
    const QJsonArray answered = response.value(QStringLiteral("postgres_changes")).toArray();
    // Checks count, order and content. A channel without bindings matches an answer without the
    // array, since both sizes are 0. The loop stops at the first difference; ids stored before it
    // stay unused, because changes are delivered only in the Joined state.
    bool matches = answered.size() == m_bindings.size();
    for (qsizetype i = 0; matches && i < m_bindings.size(); ++i) {
        const QJsonObject entry = answered.at(i).toObject();
        matches = sameBinding(m_bindings.at(i).filter, entry) && entry.value(QStringLiteral("id")).isDouble();
        if (matches)
            m_bindings[i].serverId = entry.value(QStringLiteral("id")).toInteger();
    }
    if (!matches) {
        // Listening with ids that mean something else would deliver the wrong rows.
        m_wantsJoin = false;
        // The server regards the channel as joined, so it is told to leave. Nobody waits for the
        // reply, so its reference is not kept.
        if (m_client)
            m_client->push(topic(), QStringLiteral("phx_leave"), {}, m_client->makeRef(), m_joinRef);
        setState(State::Errored);
        settleJoin(false, QStringLiteral("the server's subscriptions do not match the channel's"));
        return;
    }
    // Waking a subscriber can run code that deletes the channel, so the signal after it is
    // guarded.
    QPointer<RealtimeChannel> self(this);
    setState(State::Joined);
    settleJoin(true, QString());
    if (self)
        emit joined();
}

void RealtimeChannel::dispatch(const QJsonObject &payload)
{
    const QJsonArray ids = payload.value(QStringLiteral("ids")).toArray();
    const QJsonObject data = payload.value(QStringLiteral("data")).toObject();
    const std::optional<PostgresChangeEvent> type
        = postgresChangeEventFromName(data.value(QStringLiteral("type")).toString());
    // "All" is only a way to filter; a stored change has to be one concrete kind.
    if (!type || *type == PostgresChangeEvent::All)
        return;
    PostgresChange change;
    change.type = *type;
    change.schema = data.value(QStringLiteral("schema")).toString();
    change.table = data.value(QStringLiteral("table")).toString();
    change.commitTimestamp = data.value(QStringLiteral("commit_timestamp")).toString();
    change.record = data.value(QStringLiteral("record")).toObject();
    change.oldRecord = data.value(QStringLiteral("old_record")).toObject();
    change.columns = data.value(QStringLiteral("columns")).toArray();

    // Listeners may remove this channel; work on a copy and stop when it is gone.
    QPointer<RealtimeChannel> self(this);
    const QList<Binding> bindings = m_bindings;
    for (const Binding &b : bindings) {
        if (!self)
            return;
        // One change can name several ids and so reach several listeners. A binding without an id
        // has no confirmed subscription.
        if (!b.serverId || !containsId(ids, *b.serverId))
            continue;
        if (b.filter.event != PostgresChangeEvent::All && b.filter.event != *type)
            continue;
        // A binding whose context is gone is skipped but stays in m_bindings, so it is still part
        // of the next join. The copied guard also notices a context destroyed by an earlier
        // listener in this loop.
        if (b.hasContext && !b.context)
            continue;
        b.listener(change);
    }
}

// Leaves m_wantsJoin and the waiting subscribers alone, so a reconnect in time can still complete
// their join.
void RealtimeChannel::connectionLost()
{
    m_rejoinTimer.stop();
    // With the connection gone the leave is as good as done, so unsubscribe need not wait for its
    // timeout.
    if (m_state == State::Leaving) {
        setState(State::Closed);
        settleLeave();
    } else if (m_state == State::Joined || m_state == State::Joining) {
        // Joined again by the client once the connection is back.
        setState(State::Errored);
    }
}

// For a close made on purpose. Waiting subscribers fail now instead of timing out, but m_wantsJoin
// is kept, so a later connectSocket joins the channel again.
void RealtimeChannel::connectionClosed()
{
    m_rejoinTimer.stop();
    setState(State::Closed);
    settleLeave();
    settleJoin(false, QStringLiteral("the connection was closed"));
}
