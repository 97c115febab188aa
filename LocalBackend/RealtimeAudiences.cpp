/*
 * Groups channels by table, then by rights key, then by identical subscriptions. add() files a
 * channel under each table it subscribes to, and of() hands back one table's groups. Nothing is
 * removed singly and a channel added twice becomes two members, so a rebuild starts empty.
 */
#include "LocalBackend/RealtimeAudiences.h"

#include <QMap>

#include <algorithm>

namespace LocalBackend {

namespace {

// Order counts: INSERT then UPDATE and UPDATE then INSERT make two shapes. The table goes
// uncompared because both lists belong to the same one.
bool realtimeSameAsking(const QList<ChangeSubscription> &a, const QList<ChangeSubscription> &b)
{
    return std::equal(a.cbegin(), a.cend(), b.cbegin(), b.cend(),
                      [](const ChangeSubscription &x, const ChangeSubscription &y) {
                          return x.event == y.event && x.filterText == y.filterText;
                      });
}

} // namespace

void RealtimeAudiences::add(quint64 client, const ChangeChannel &channel)
{
    // Two subscriptions on one table make the channel a single member of one shape holding both.
    QMap<QString, QList<ChangeSubscription>> byTable;
    for (const ChangeSubscription &sub : channel.subscriptions)
        byTable[sub.table].append(sub);
    const RealtimeMember member{client,
                                channel.topic,
                                channel.topicJson,
                                channel.joinRefJson,
                                channel.caller.authenticated,
                                channel.caller.sessionId};
    for (auto it = byTable.cbegin(); it != byTable.cend(); ++it) {
        QList<RealtimeAudience> &audiences = m_byTable[it.key()];
        QHash<QByteArray, qsizetype> &known = m_audienceAt[it.key()];
        auto at = known.constFind(channel.rightsKey);
        // Positions are kept, not pointers, since appending can move the audiences; a table's
        // first rights key gets 0, the next 1.
        if (at == known.cend()) {
            at = known.insert(channel.rightsKey, audiences.size());
            audiences.append(RealtimeAudience{channel.rightsKey, channel.caller, {}});
        }
        RealtimeAudience *audience = &audiences[*at];
        auto shape = std::find_if(audience->shapes.begin(), audience->shapes.end(), [&](const RealtimeShape &other) {
            return realtimeSameAsking(other.subscriptions, it.value());
        });
        if (shape == audience->shapes.end())
            shape = audience->shapes.insert(audience->shapes.end(), RealtimeShape{it.value(), {}});
        shape->members.append(member);
    }
}

const QList<RealtimeAudience> &RealtimeAudiences::of(const QString &table) const
{
    // Static because a reference to it outlives the call.
    static const QList<RealtimeAudience> none;
    const auto found = m_byTable.constFind(table);
    return found == m_byTable.cend() ? none : *found;
}

} // namespace LocalBackend
