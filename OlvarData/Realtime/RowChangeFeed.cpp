#include "OlvarData/Realtime/RowChangeFeed.h"

#include "Platform/BackendClient/BackendClient.h"
#include "Platform/BackendClient/RealtimeChannel.h"
#include "Platform/BackendClient/RealtimeClient.h"

#include <QUuid>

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
    return QUuid::createUuid().toString(QUuid::WithoutBraces).left(8).toLower();
}

RowChangeFeed::~RowChangeFeed()
{
    stop();
}

void RowChangeFeed::start()
{
    if (m_channel || !m_client)
        return;
    RealtimeChannel *channel = m_client->realtime()->channel(m_channelName);
    m_channel = channel;
    PostgresChangeFilter filter;
    filter.table = m_table;
    filter.filter = m_filter;
    QPointer<RowChangeFeed> self(this);
    channel->onPostgresChanges(
        filter,
        [self](const PostgresChange &) {
            if (self && !(self->m_absorb && self->m_absorb()))
                self->reloadSoon();
        },
        this);
    // Changes the server had to drop are made up for by the reload a notice would have started.
    connect(channel, &RealtimeChannel::changesMissed, this, &RowChangeFeed::reloadSoon);
    join(channel);
}

void RowChangeFeed::join(QPointer<RealtimeChannel> channel)
{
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

void RowChangeFeed::stop()
{
    if (!m_channel)
        return;
    QPointer<RealtimeChannel> channel = m_channel;
    m_channel = nullptr;
    m_noticePending = false;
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
    if (!m_reloading)
        drainNotices(this);
}

QCoro::Task<void> RowChangeFeed::drainNotices(QPointer<RowChangeFeed> self)
{
    self->m_reloading = true;
    while (self && self->m_noticePending && self->m_channel) {
        self->m_noticePending = false;
        Reload reload = self->m_reload;
        co_await reload();
    }
    if (self)
        self->m_reloading = false;
}
