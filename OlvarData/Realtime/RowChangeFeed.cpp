/*
 * Reloads a list whenever the backend reports a change to its table, over one realtime channel.
 * start connects the handlers and joins; notices go through reloadSoon to drainNotices, which runs
 * one reload at a time. Readers call readyToRead before they fetch, so that their read comes after
 * the join and misses no change between the two. stop, which the destructor also calls, lets
 * waiting readers go and takes the channel down.
 */
#include "OlvarData/Realtime/RowChangeFeed.h"

#include "Platform/BackendClient/BackendClient.h"
#include "Platform/BackendClient/RealtimeChannel.h"
#include "Platform/BackendClient/RealtimeClient.h"
#include "Platform/BackendClient/WaitOutcome.h"

#include <QCoro/QCoroSignal>
#include <QUuid>

#include <memory>

RowChangeFeed::RowChangeFeed(BackendClient *client, QString channelName, QString table, QString filter, Reload reload,
                             QObject *parent)
    : QObject(parent)
    , m_client(client)
    , m_channelName(std::move(channelName))
    , m_table(std::move(table))
    , m_filter(std::move(filter))
    , m_reload(std::move(reload))
{ }

QString RowChangeFeed::makeChannelToken()
{
    // The first eight characters are the UUID's first group, so the token holds no hyphen.
    return QUuid::createUuid().toString(QUuid::WithoutBraces).left(8).toLower();
}

RowChangeFeed::~RowChangeFeed()
{
    stop();
}

void RowChangeFeed::start(bool listReadBefore)
{
    if (m_channel || !m_client)
        return;
    // Set before the join starts, because onJoined decides by these flags whether a list read
    // earlier has to be read again. Starting without them means a join never causes a reload.
    m_readsTracked = true;
    m_listRead = listReadBefore;
    start();
}

void RowChangeFeed::start()
{
    if (m_channel || !m_client)
        return;
    RealtimeClient *realtime = m_client->realtime();
    RealtimeChannel *channel = realtime->channel(m_channelName);
    m_channel = channel;
    PostgresChangeFilter filter;
    filter.table = m_table;
    filter.filter = m_filter;
    // A guarded pointer, so that a notice arriving after the feed is gone does nothing.
    QPointer<RowChangeFeed> self(this);
    channel->onPostgresChanges(
        filter,
        [self](const PostgresChange &) {
            // A notice that m_absorb answers true to is taken as dealt with and causes no reload.
            if (self && !(self->m_absorb && self->m_absorb()))
                self->reloadSoon();
        },
        this);
    // Changes the server had to drop are made up for by the reload a notice would have started.
    connect(channel, &RealtimeChannel::changesMissed, this, &RowChangeFeed::reloadSoon);
    connect(channel, &RealtimeChannel::joined, this, &RowChangeFeed::onJoined);
    // A read waits for a join only while one can come; the join that follows a failed one reads
    // the list again.
    connect(channel, &RealtimeChannel::stateChanged, this, [this](RealtimeChannel::State state) {
        if (state == RealtimeChannel::State::Errored || state == RealtimeChannel::State::Closed)
            releaseReaders();
    });
    connect(realtime, &RealtimeClient::connectionStateChanged, this, [this](RealtimeClient::ConnectionState state) {
        if (state == RealtimeClient::ConnectionState::Disconnected)
            releaseReaders();
    });
    // Last, so that the handlers are in place before the channel can report anything.
    join(channel);
}

void RowChangeFeed::join(QPointer<RealtimeChannel> channel)
{
    // The lambda captures nothing and takes the channel as a parameter: parameters live in the
    // coroutine, whereas captures would die with the temporary lambda. Nobody awaits the task, so
    // exceptions end here.
    [](QPointer<RealtimeChannel> channel) -> QCoro::Task<void> {
        try {
            if (channel)
                co_await channel->subscribe();
        } catch (...) {
            // The channel joins again by itself once the connection comes back.
        }
    }(channel);
}

bool RowChangeFeed::isSubscribed() const
{
    return m_channel && m_channel->state() == RealtimeChannel::State::Joined;
}

bool RowChangeFeed::isJoining() const
{
    if (!m_channel || !m_client)
        return false;
    switch (m_channel->state()) {
    case RealtimeChannel::State::Joining:
        return true;
    case RealtimeChannel::State::Closed:
        // Its join goes out as soon as the connection is open.
        return m_client->realtime()->connectionState() == RealtimeClient::ConnectionState::Connecting;
    default:
        return false;
    }
}

QCoro::Task<void> RowChangeFeed::readyToRead()
{
    // Noted even when there is no wait, so that a later join knows there is a list to refresh.
    m_listRead = true;
    if (!isJoining())
        co_return;
    QPointer<RowChangeFeed> self(this);
    // Owned by this coroutine; m_readers only points to it, and settling it resumes the wait.
    auto outcome = std::make_unique<WaitOutcome>();
    m_readers.append(outcome.get());
    co_await qCoro(outcome.get(), &WaitOutcome::settled);
    // The feed may have been destroyed during the wait, so its list is touched only if it still
    // exists.
    if (self)
        m_readers.removeAll(outcome.get());
}

QCoro::Task<void> RowChangeFeed::readyToRead(QPointer<RowChangeFeed> feed)
{
    // A feed that is not running returns at once and notes no read; start is told of such a read
    // through listReadBefore.
    if (feed && feed->isRunning())
        co_await feed->readyToRead();
}

QCoro::Task<void> RowChangeFeed::readyToRead(QList<QPointer<RowChangeFeed>> feeds)
{
    // Each join is already under way: waiting for one after the other takes as long as the slowest.
    for (const QPointer<RowChangeFeed> &feed : feeds)
        co_await readyToRead(feed);
}

void RowChangeFeed::onJoined()
{
    // These readers fetch after the join and so see everything up to it, which makes a reload
    // needless.
    if (!m_readers.isEmpty()) {
        releaseReaders();
        return;
    }
    if (m_readsTracked && m_listRead)
        reloadSoon();
}

void RowChangeFeed::releaseReaders()
{
    // The list is emptied before the loop, since a resumed reader removes itself from m_readers
    // and would otherwise change it during the iteration. Readers go ahead whether the join came
    // or failed.
    for (const QPointer<WaitOutcome> &reader : std::exchange(m_readers, {})) {
        if (reader)
            reader->settle(true);
    }
}

void RowChangeFeed::stop()
{
    releaseReaders();
    if (!m_channel)
        return;
    QPointer<RealtimeChannel> channel = m_channel;
    // Clearing the channel also ends the loop in drainNotices once the reload in progress returns.
    m_channel = nullptr;
    m_noticePending = false;
    m_readsTracked = false;
    m_listRead = false;
    if (channel)
        channel->disconnect(this);
    if (m_client)
        m_client->realtime()->disconnect(this);
    // The pointers are passed along, so the removal can finish after the feed itself is destroyed.
    remove(m_client, channel);
}

void RowChangeFeed::remove(QPointer<BackendClient> client, QPointer<RealtimeChannel> channel)
{
    if (client)
        [](QPointer<BackendClient> client, QPointer<RealtimeChannel> channel) -> QCoro::Task<void> {
            if (client && channel)
                co_await client->realtime()->removeChannel(channel);
        }(client, channel);
}

void RowChangeFeed::reloadSoon()
{
    m_noticePending = true;
    // While a reload runs, the flag alone is enough: the loop looks at it again afterwards.
    if (!m_reloading)
        drainNotices(this);
}

QCoro::Task<void> RowChangeFeed::drainNotices(QPointer<RowChangeFeed> self)
{
    self->m_reloading = true;
    while (self && self->m_noticePending && self->m_channel) {
        // Cleared before the reload, so a notice that arrives meanwhile asks for one more. Three
        // notices, two of them during the first reload, lead to two reloads.
        self->m_noticePending = false;
        // A copy, so that the function outlives the feed if the feed is destroyed while the reload
        // is under way.
        Reload reload = self->m_reload;
        co_await reload();
    }
    if (self)
        self->m_reloading = false;
}
