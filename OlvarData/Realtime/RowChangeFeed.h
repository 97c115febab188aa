#pragma once

#include "Platform/BackendClient/RealtimeChannel.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class BackendClient;
class WaitOutcome;

// One realtime channel on the row changes of one table, owned by a store. Each notice runs the
// store's reload; notices that arrive while a reload runs are folded into one more reload after
// it, so reloads never overlap and no change is missed.
//
// A change stored before the channel joined reaches no notice, so each join must be followed by a
// read of the list. The store's reads wait for a join under way (readyToRead()) and so are that
// read; a join that no read waited for (the list was read before it, or the channel joined again
// after the connection came back) runs the reload itself. The first read at sign-in is thus the
// only one.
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

    // Subscribes the channel; a running feed stays as it is. Each notice reloads.
    void start();
    // The same for a store whose reads of the list wait in readyToRead(), so that its joins read
    // the list as they must. `listReadBefore`: the store read its list (or is reading it) before
    // the channel existed, so the join reads it once more.
    void start(bool listReadBefore);
    // Removes the channel from the client; no reload starts afterwards.
    void stop();

    // Called as a read of the list begins. While the channel is on its way to joining, returns
    // once it has joined, or cannot join for now (refused, timed out, no connection); at once
    // otherwise. A read that follows sees every change no notice will tell of.
    QCoro::Task<void> readyToRead();
    // The same for a feed that may be missing or not running (then at once), and for each of several.
    static QCoro::Task<void> readyToRead(QPointer<RowChangeFeed> feed);
    static QCoro::Task<void> readyToRead(QList<QPointer<RowChangeFeed>> feeds);

private:
    bool isJoining() const;
    void onJoined();
    // The reads waiting for a join go ahead.
    void releaseReaders();
    void reloadSoon();
    static QCoro::Task<void> drainNotices(QPointer<RowChangeFeed> self);

    QPointer<BackendClient> m_client;
    QString m_channelName;
    QString m_table;
    QString m_filter;
    Reload m_reload;
    Absorb m_absorb;
    QPointer<RealtimeChannel> m_channel;
    QList<QPointer<WaitOutcome>> m_readers;
    // The store's reads wait in readyToRead(), so the feed knows whether one has begun.
    bool m_readsTracked = false;
    // A read of the list has begun since the feed started: a join no read waits for reads again.
    bool m_listRead = false;
    bool m_reloading = false;
    bool m_noticePending = false;
};
