#pragma once

#include "Platform/BackendClient/RealtimeChannel.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class BackendClient;

// One realtime channel on the row changes of one table, owned by a store. Each notice runs the
// store's reload, and so does each join of the channel; notices that arrive while a reload runs
// are folded into one more reload after it, so reloads never overlap and no change is missed.
class RowChangeFeed : public QObject
{
    Q_OBJECT

public:
    using Reload = std::function<QCoro::Task<void>()>;
    // Asked as each notice arrives; true when the notice is spent on something else (an echo of the
    // store's own write) and must not reload.
    using Absorb = std::function<bool()>;

    RowChangeFeed(BackendClient *client, QString channelName, QString table, QString filter, Reload reload,
                  QObject *parent = nullptr);
    ~RowChangeFeed() override;

    // Eight lower-case hexadecimal digits that keep one store's channel names apart from those
    // of another store of the same scope.
    static QString makeChannelToken();

    const QString &channelName() const { return m_channelName; }
    bool isRunning() const { return m_channel != nullptr; }
    // The server confirmed the channel's subscription, so its notices will arrive.
    bool isSubscribed() const;
    void setAbsorb(Absorb absorb) { m_absorb = std::move(absorb); }

    // Subscribes a channel without waiting; a failed join is left to the channel, which joins
    // again by itself once the connection is back.
    static void join(QPointer<RealtimeChannel> channel);
    // Removes a channel from the client without waiting.
    static void remove(QPointer<BackendClient> client, QPointer<RealtimeChannel> channel);

    // Subscribes the channel; a running feed stays as it is.
    void start();
    // Removes the channel from the client; no reload starts afterwards.
    void stop();

private:
    void reloadSoon();
    static QCoro::Task<void> drainNotices(QPointer<RowChangeFeed> self);

    QPointer<BackendClient> m_client;
    QString m_channelName;
    QString m_table;
    QString m_filter;
    Reload m_reload;
    Absorb m_absorb;
    QPointer<RealtimeChannel> m_channel;
    bool m_reloading = false;
    bool m_noticePending = false;
};
