#pragma once

#include "LocalBackend/ChangeChannel.h"

#include <QHash>
#include <QList>

namespace LocalBackend {

// A channel as a change reaches it: the socket and what its every message carries.
struct RealtimeMember
{
    quint64 client = 0;
    QString topic;
    QByteArray topicJson;
    QByteArray joinRefJson;
    // An authenticated member hears a change only while its session is live.
    bool authenticated = false;
    QString sessionId;
};

// Channels whose callers read the same rows and that ask the same of one table: a change is
// judged once for all of them.
struct RealtimeShape
{
    QList<ChangeSubscription> subscriptions; // those on the table, in the channel's order
    QList<RealtimeMember> members;
};

struct RealtimeAudience
{
    QByteArray rightsKey;
    Caller caller; // any member's: all read the same rows
    QList<RealtimeShape> shapes;
};

// Who listens to each table, so that a change costs the hub its table's audiences and shapes, not
// every channel of every socket. Made afresh from the channels whenever they change.
class RealtimeAudiences
{
public:
    void clear()
    {
        m_byTable.clear();
        m_audienceAt.clear();
    }
    void add(quint64 client, const ChangeChannel &channel);
    const QList<RealtimeAudience> &of(const QString &table) const;

private:
    QHash<QString, QList<RealtimeAudience>> m_byTable;
    // Where each table's audience of a rights key is in its list.
    QHash<QString, QHash<QByteArray, qsizetype>> m_audienceAt;
};

} // namespace LocalBackend
