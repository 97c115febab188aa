#include "LocalBackend/RealtimeHub.h"

#include "LocalBackend/ConnectionPool.h"
#include "LocalBackend/RestError.h"
#include "LocalBackend/SqlBuilder.h"
#include "LocalBackend/WebSocketPeer.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QThreadPool>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>
#include <QUuid>

#include <algorithm>

namespace LocalBackend {

namespace {

QString idText(const QJsonValue &id)
{
    if (id.isString())
        return id.toString();
    return QString::number(id.toInteger());
}

QByteArray jsonString(const QString &text)
{
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return array.sliced(1, array.size() - 2);
}

QJsonObject parseObject(const QByteArray &text)
{
    return QJsonDocument::fromJson(text).object();
}

// Whether a subscription's filter surely cannot match the row: an "eq" on a text column, or an
// "eq" or "in" on a uuid column, whose row value is another text or id. Such listeners need no
// check in the database, and most listeners filter by a board or a card that a change is not
// on. Anything less plain (other operators, types, quoting, a null) is left to PostgreSQL.
bool surelyMisses(const Table &target, const Condition &condition, const QJsonObject &row)
{
    const Column *column = target.column(condition.column);
    const QJsonValue value = row.value(condition.column);
    if (!column || !value.isString())
        return false;
    if (column->type == QLatin1String("text") && condition.op == FilterOp::Eq)
        return condition.values.size() == 1 && condition.values.first() != value.toString();
    if (column->type != QLatin1String("uuid") || (condition.op != FilterOp::Eq && condition.op != FilterOp::In))
        return false;
    const QUuid actual = QUuid::fromString(value.toString());
    if (actual.isNull())
        return false;
    for (const QString &wanted : condition.values) {
        const QUuid id = QUuid::fromString(wanted);
        if (id.isNull() || id == actual)
            return false;
    }
    return true;
}

// What row-level security can tell two callers apart by: their role and every claim of their
// token except those that name the token itself (its session and its times). Two sessions of one
// account therefore read the same rows, and a change is checked once for both; whether each
// session is still live is checked on its own.
QByteArray rightsKeyOf(const Caller &caller)
{
    QJsonObject claims = caller.claims;
    for (const char *own : {"session_id", "iat", "exp"})
        claims.remove(QLatin1String(own));
    return (caller.authenticated ? "a" : "n") + QJsonDocument(claims).toJson(QJsonDocument::Compact);
}

} // namespace

struct RealtimeHub::Client
{
    quint64 id = 0;
    std::shared_ptr<WebSocketPeer> socket;
    QHash<QString, ChangeChannel> channels;
};

RealtimeHub::RealtimeHub(ConnectionPool &pool, const Jwt &jwt, QString publishableKey, QObject *parent)
    : QObject(parent)
    , m_pool(pool)
    , m_jwt(jwt)
    , m_publishableKey(std::move(publishableKey))
    , m_checks(new QThreadPool(this))
{
    m_checks->setMaxThreadCount(checkLanes);
    m_checks->setExpiryTimeout(-1);
    sweepParkedRows();
    auto *sweep = new QTimer(this);
    sweep->setInterval(parkedRowSweepInterval);
    connect(sweep, &QTimer::timeout, this, &RealtimeHub::sweepParkedRows);
    sweep->start();
}

RealtimeHub::~RealtimeHub()
{
    // A check on its way uses the pool and posts back here: it ends first.
    m_checks->waitForDone();
    for (Client *client : std::as_const(m_clients)) {
        client->socket->close(1001, "Going away");
        delete client;
    }
}

void RealtimeHub::accept(std::shared_ptr<WebSocketPeer> socket)
{
    const QUrlQuery query(QUrl(QString::fromUtf8(socket->target())));
    if (query.queryItemValue(QStringLiteral("apikey"), QUrl::FullyDecoded) != m_publishableKey) {
        socket->close(1008, "Invalid API key");
        return;
    }
    auto *client = new Client{m_nextClientId++, std::move(socket), {}};
    m_clients.insert(client->id, client);
    // The peer calls from a network thread; everything the hub does happens on its own thread.
    const quint64 id = client->id;
    WebSocketPeer::Handlers handlers;
    handlers.text = [this, id](QByteArray text) {
        QMetaObject::invokeMethod(
            this,
            [this, id, text = std::move(text)] {
                if (Client *known = m_clients.value(id))
                    received(known, QString::fromUtf8(text));
            },
            Qt::QueuedConnection);
    };
    handlers.closed = [this, id] {
        QMetaObject::invokeMethod(
            this, [this, id] { dropClient(id); }, Qt::QueuedConnection);
    };
    client->socket->start(std::move(handlers));
}

void RealtimeHub::dropClient(quint64 id)
{
    Client *client = m_clients.take(id);
    if (!client)
        return;
    for (auto &channel : client->channels)
        delete channel.expiry;
    delete client;
    m_audiencesStale = true;
}

std::shared_ptr<const RealtimeAudiences> RealtimeHub::audiences()
{
    if (m_audiencesStale || !m_audiences) {
        auto fresh = std::make_shared<RealtimeAudiences>();
        for (const Client *client : std::as_const(m_clients)) {
            for (const ChangeChannel &channel : client->channels)
                fresh->add(client->id, channel);
        }
        m_audiences = std::move(fresh);
        m_audiencesStale = false;
    }
    return m_audiences;
}

void RealtimeHub::send(Client *client, const QString &topic, const QString &event, const QJsonValue &payload,
                       const QJsonValue &ref, const QJsonValue &joinRef)
{
    const QJsonObject message{{QStringLiteral("topic"), topic},
                              {QStringLiteral("event"), event},
                              {QStringLiteral("payload"), payload},
                              {QStringLiteral("ref"), ref},
                              {QStringLiteral("join_ref"), joinRef}};
    client->socket->send(QJsonDocument(message).toJson(QJsonDocument::Compact));
}

void RealtimeHub::received(Client *client, const QString &text)
{
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    if (!doc.isObject())
        return;
    const QJsonObject message = doc.object();
    const QString topic = message.value(QLatin1String("topic")).toString();
    const QString event = message.value(QLatin1String("event")).toString();
    const QJsonValue ref = message.value(QLatin1String("ref"));
    const QJsonValue joinRef = message.value(QLatin1String("join_ref"));
    const QJsonObject ok{{QStringLiteral("status"), QStringLiteral("ok")}, {QStringLiteral("response"), QJsonObject()}};
    if (topic == QLatin1String("phoenix") && event == QLatin1String("heartbeat")) {
        send(client, topic, QStringLiteral("phx_reply"), ok, ref, QJsonValue());
    } else if (event == QLatin1String("phx_join")) {
        join(client, message);
    } else if (event == QLatin1String("access_token")) {
        replaceToken(
            client, topic,
            message.value(QLatin1String("payload")).toObject().value(QLatin1String("access_token")).toString());
    } else if (event == QLatin1String("phx_leave")) {
        send(client, topic, QStringLiteral("phx_reply"), ok, ref, joinRef);
        closeChannel(client, topic, false);
    }
}

std::optional<Caller> RealtimeHub::callerFor(const QString &token, QString &reason)
{
    try {
        auto conn = m_pool.acquire();
        PgTransaction transaction(*conn, PgTransaction::Mode::ReadOnly);
        const CallerResult resolved = resolveCaller(m_jwt, m_publishableKey, token.toUtf8(), *conn);
        if (!resolved.caller) {
            reason = resolved.failure == CallerFailure::Expired ? QStringLiteral("Token has expired")
                                                                : QStringLiteral("Invalid JWT");
        }
        return resolved.caller;
    } catch (const PgError &) {
        reason = QStringLiteral("Database unavailable");
        return std::nullopt;
    }
}

const Table *RealtimeHub::table(const QString &name)
{
    if (!m_catalogue || !m_catalogue->table(name)) {
        try {
            auto conn = m_pool.acquire();
            auto fresh = std::make_shared<Catalogue>();
            fresh->load(*conn);
            m_catalogue = std::move(fresh);
        } catch (const PgError &) {
            return nullptr;
        }
    }
    return m_catalogue->table(name);
}

std::optional<Condition> RealtimeHub::parseFilter(const Table &table, const QString &text, QString &reason) const
{
    // column=op.value, with op one of eq neq lt lte gt gte in
    const qsizetype eq = text.indexOf(u'=');
    const qsizetype dot = text.indexOf(u'.', eq + 1);
    if (eq <= 0 || dot < 0) {
        reason = QStringLiteral("Invalid filter: %1").arg(text);
        return std::nullopt;
    }
    Condition condition;
    condition.column = text.left(eq);
    const QString op = text.mid(eq + 1, dot - eq - 1);
    QString value = text.mid(dot + 1);
    static const QHash<QString, FilterOp> ops
        = {{QStringLiteral("eq"), FilterOp::Eq}, {QStringLiteral("neq"), FilterOp::Neq},
           {QStringLiteral("lt"), FilterOp::Lt}, {QStringLiteral("lte"), FilterOp::Lte},
           {QStringLiteral("gt"), FilterOp::Gt}, {QStringLiteral("gte"), FilterOp::Gte},
           {QStringLiteral("in"), FilterOp::In}};
    if (!table.hasColumn(condition.column) || !ops.contains(op)) {
        reason = QStringLiteral("Invalid filter: %1").arg(text);
        return std::nullopt;
    }
    condition.op = ops.value(op);
    if (condition.op == FilterOp::In) {
        if (!value.startsWith(u'(') || !value.endsWith(u')')) {
            reason = QStringLiteral("Invalid filter: %1").arg(text);
            return std::nullopt;
        }
        value = value.mid(1, value.size() - 2);
        condition.values = value.isEmpty() ? QStringList() : value.split(u',');
    } else {
        condition.values = {value};
    }
    return condition;
}

bool RealtimeHub::filterValuesFit(const Table &target, const Condition &condition)
{
    // A value the column's type cannot take fails when bound, even when no row is read.
    try {
        auto conn = m_pool.acquire();
        PgTransaction transaction(*conn, PgTransaction::Mode::ReadOnly);
        Sql sql;
        SqlBuilder builder(*m_catalogue);
        LogicNode node;
        node.leaf = condition;
        const QByteArray test = builder.condition(target, "_t0", node, sql);
        conn->exec("SELECT 1 FROM \"public\"." + quoteIdent(target.name) + " AS _t0 WHERE " + test + " LIMIT 0",
                   sql.params);
        return true;
    } catch (const PgError &) {
        return false;
    }
}

void RealtimeHub::join(Client *client, const QJsonObject &message)
{
    const QString topic = message.value(QLatin1String("topic")).toString();
    const QJsonValue ref = message.value(QLatin1String("ref"));
    const QJsonValue joinRef = message.value(QLatin1String("join_ref"));
    const QJsonObject payload = message.value(QLatin1String("payload")).toObject();
    auto refuse = [&](const QString &reason) {
        send(client, topic, QStringLiteral("phx_reply"),
             QJsonObject{{QStringLiteral("status"), QStringLiteral("error")},
                         {QStringLiteral("response"), QJsonObject{{QStringLiteral("reason"), reason}}}},
             ref, joinRef);
    };
    if (!topic.startsWith(QLatin1String("realtime:")))
        return refuse(QStringLiteral("Unknown topic"));
    if (!client->channels.contains(topic) && client->channels.size() >= maxChannelsPerSocket)
        return refuse(QStringLiteral("Too many channels"));
    QString reason;
    const auto caller = callerFor(payload.value(QLatin1String("access_token")).toString(), reason);
    if (!caller)
        return refuse(reason);

    ChangeChannel channel;
    channel.topic = topic;
    channel.joinRef = joinRef.isString() ? joinRef.toString() : ref.toString();
    channel.joinRefJson = jsonString(channel.joinRef);
    channel.topicJson = jsonString(topic);
    channel.caller = *caller;
    channel.rightsKey = rightsKeyOf(*caller);
    QJsonArray answered;
    const QJsonArray asked
        = payload.value(QLatin1String("config")).toObject().value(QLatin1String("postgres_changes")).toArray();
    for (const auto &entry : asked) {
        const QJsonObject wanted = entry.toObject();
        ChangeSubscription sub;
        sub.event = wanted.value(QLatin1String("event")).toString();
        sub.table = wanted.value(QLatin1String("table")).toString();
        sub.filterText = wanted.value(QLatin1String("filter")).toString();
        const QString schema = wanted.value(QLatin1String("schema")).toString();
        static const QStringList events
            = {QStringLiteral("*"), QStringLiteral("INSERT"), QStringLiteral("UPDATE"), QStringLiteral("DELETE")};
        if (!events.contains(sub.event))
            return refuse(QStringLiteral("Invalid event: %1").arg(sub.event));
        const Table *target = schema == QLatin1String("public") ? table(sub.table) : nullptr;
        if (!target)
            return refuse(QStringLiteral("Unknown table: %1.%2").arg(schema, sub.table));
        if (!sub.filterText.isEmpty()) {
            sub.filter = parseFilter(*target, sub.filterText, reason);
            if (!sub.filter || !filterValuesFit(*target, *sub.filter))
                return refuse(reason.isEmpty() ? QStringLiteral("Invalid filter: %1").arg(sub.filterText) : reason);
        }
        sub.id = changeSubscriptionId(sub.event, schema, sub.table, sub.filterText);
        QJsonObject answer{{QStringLiteral("id"), sub.id},
                           {QStringLiteral("event"), sub.event},
                           {QStringLiteral("schema"), schema},
                           {QStringLiteral("table"), sub.table}};
        if (!sub.filterText.isEmpty())
            answer.insert(QStringLiteral("filter"), sub.filterText);
        answered.append(answer);
        channel.subscriptions.append(sub);
    }
    if (client->channels.contains(topic))
        delete client->channels.value(topic).expiry;
    client->channels.insert(topic, channel);
    m_audiencesStale = true;
    armExpiry(client, client->channels[topic]);
    send(client, topic, QStringLiteral("phx_reply"),
         QJsonObject{{QStringLiteral("status"), QStringLiteral("ok")},
                     {QStringLiteral("response"), QJsonObject{{QStringLiteral("postgres_changes"), answered}}}},
         ref, joinRef);
    send(client, topic, QStringLiteral("system"),
         QJsonObject{{QStringLiteral("status"), QStringLiteral("ok")},
                     {QStringLiteral("extension"), QStringLiteral("postgres_changes")},
                     {QStringLiteral("channel"), topic.mid(QStringLiteral("realtime:").size())},
                     {QStringLiteral("message"), QStringLiteral("Subscribed to PostgreSQL")}},
         QJsonValue(), joinRef);
}

void RealtimeHub::armExpiry(Client *client, ChangeChannel &channel)
{
    delete channel.expiry;
    channel.expiry = nullptr;
    if (!channel.caller.authenticated)
        return;
    channel.expiry = new QTimer(this);
    channel.expiry->setSingleShot(true);
    const qint64 remainingMs = std::max<qint64>(0, (channel.caller.expiresAt - nowSeconds()) * 1000);
    channel.expiry->setInterval(std::chrono::milliseconds(remainingMs));
    const QString topic = channel.topic;
    connect(channel.expiry, &QTimer::timeout, this, [this, client, topic] { closeChannel(client, topic, true); });
    channel.expiry->start();
}

void RealtimeHub::replaceToken(Client *client, const QString &topic, const QString &token)
{
    if (!client->channels.contains(topic))
        return;
    QString reason;
    const auto caller = callerFor(token, reason);
    if (!caller) {
        closeChannel(client, topic, true);
        return;
    }
    ChangeChannel &channel = client->channels[topic];
    channel.caller = *caller;
    channel.rightsKey = rightsKeyOf(*caller);
    m_audiencesStale = true;
    armExpiry(client, channel);
}

void RealtimeHub::closeChannel(Client *client, const QString &topic, bool expired)
{
    if (!client->channels.contains(topic))
        return;
    ChangeChannel channel = client->channels.take(topic);
    m_audiencesStale = true;
    if (channel.expiry)
        channel.expiry->deleteLater();
    if (expired) {
        send(client, topic, QStringLiteral("system"),
             QJsonObject{{QStringLiteral("status"), QStringLiteral("error")},
                         {QStringLiteral("extension"), QStringLiteral("system")},
                         {QStringLiteral("message"), QStringLiteral("Token has expired")}},
             QJsonValue(), channel.joinRef);
    }
    send(client, topic, QStringLiteral("phx_close"), QJsonObject(), QJsonValue(), channel.joinRef);
}

void RealtimeHub::deliver(const QByteArray &noticeText)
{
    QJsonObject notice = parseObject(noticeText);
    if (notice.isEmpty())
        return;
    ChangeBacklog::Change change;
    change.writer = notice.value(QLatin1String("by")).toString().toUtf8();
    const QJsonValue id = notice.value(QLatin1String("id"));
    if (!id.isNull() && !id.isUndefined()) {
        change.row = (notice.value(QLatin1String("table")).toString() + u'/' + idText(id)).toUtf8();
        change.update = notice.value(QLatin1String("type")).toString() == QLatin1String("UPDATE");
    }
    change.notice = std::move(notice);
    m_backlog.add(std::move(change));
    if (m_backlog.shed() > m_shedReported) {
        qWarning("realtime: %lld changes dropped, their writers wrote faster than they could be delivered",
                 m_backlog.shed() - m_shedReported);
        m_shedReported = m_backlog.shed();
    }
    scheduleDelivery();
}

void RealtimeHub::tellMissed(const QSet<QString> &tables)
{
    // Whoever listens to a table may have been owed a change that was dropped: each such channel is
    // told once, and reading again what it covers brings it back in step.
    const std::shared_ptr<const RealtimeAudiences> listening = audiences();
    QSet<QPair<quint64, QString>> told;
    for (const QString &table : tables) {
        for (const RealtimeAudience &audience : listening->of(table)) {
            for (const RealtimeShape &shape : audience.shapes) {
                for (const RealtimeMember &member : shape.members) {
                    Client *client = m_clients.value(member.client);
                    if (!client || told.contains({member.client, member.topic}))
                        continue;
                    told.insert({member.client, member.topic});
                    const auto channel = client->channels.constFind(member.topic);
                    if (channel == client->channels.cend())
                        continue;
                    send(client, member.topic, QStringLiteral("system"),
                         QJsonObject{{QStringLiteral("status"), QStringLiteral("error")},
                                     {QStringLiteral("extension"), QStringLiteral("postgres_changes")},
                                     {QStringLiteral("channel"), member.topic.mid(QStringLiteral("realtime:").size())},
                                     {QStringLiteral("message"), QString::fromLatin1(missedChangesMessage)}},
                         QJsonValue(), channel->joinRef);
                }
            }
        }
    }
}

void RealtimeHub::scheduleDelivery()
{
    // Notices heard meanwhile join the backlog before the next batch is taken, so that a burst is
    // merged and another writer's change takes its turn early.
    if (!m_deliveryQueued) {
        m_deliveryQueued = true;
        QMetaObject::invokeMethod(this, &RealtimeHub::deliverNext, Qt::QueuedConnection);
    }
}

void RealtimeHub::readParkedRows(QList<QJsonObject> &notices, const RealtimeAudiences &listening)
{
    QHash<qint64, qsizetype> waiting;
    QJsonArray refs;
    for (qsizetype i = 0; i < notices.size(); ++i) {
        if (notices[i].contains(QLatin1String("row_ref"))
            && !listening.of(notices[i].value(QLatin1String("table")).toString()).isEmpty()) {
            const qint64 ref = notices[i].value(QLatin1String("row_ref")).toInteger();
            waiting.insert(ref, i);
            refs.append(ref);
        }
    }
    if (waiting.isEmpty())
        return;
    try {
        auto conn = m_pool.acquire();
        // Read, not taken: every server over this database hears the notice and needs the row.
        const auto parked = conn->exec("SELECT id, row_data::text FROM realtime.parked_rows WHERE id IN "
                                       "(SELECT jsonb_array_elements_text($1::jsonb)::bigint)",
                                       {QJsonDocument(refs).toJson(QJsonDocument::Compact)});
        for (int r = 0; r < parked.rows(); ++r) {
            const qsizetype index = waiting.take(parked.text(r, 0).toLongLong());
            notices[index].insert(QStringLiteral("row"), parseObject(parked.bytes(r, 1)));
        }
        if (!waiting.isEmpty())
            qWarning("realtime: a parked row was swept before its change was delivered");
    } catch (const PgError &error) {
        qWarning("realtime: cannot read a parked row (%s)", qPrintable(error.sqlState));
    }
}

void RealtimeHub::sweepParkedRows()
{
    try {
        auto conn = m_pool.acquire();
        conn->exec("DELETE FROM realtime.parked_rows WHERE created_at < now() - make_interval(secs => $1)",
                   {QByteArray::number(qint64(parkedRowLifetime.count()))});
    } catch (const PgError &error) {
        qWarning("realtime: cannot sweep parked rows (%s)", qPrintable(error.sqlState));
    }
}

// The channels of one shape that listen for a change, with the subscriptions of theirs that do.
struct RealtimeHub::Listener
{
    // The key of the row its change is judged by in the check's answer; empty for a DELETE.
    QByteArray rowKey;
    const RealtimeShape *shape = nullptr;
    const Caller *caller = nullptr;
    const QByteArray *rightsKey = nullptr;
    QList<const ChangeSubscription *> subscriptions;
    QList<int> matched;
};

// A change on its way out: its row and the channels listening for it.
struct RealtimeHub::OutgoingChange
{
    QJsonObject notice;
    QJsonObject row;
    QString tableName;
    QString type;
    const Table *target = nullptr;
    QByteArray id;
    QList<Listener> listeners;
    // The sessions found live when it was judged.
    QSet<QString> live;
    // A later change of its row waits: its row as it left it may not stand beside the others'.
    bool judgedAlone = false;

    bool deleted() const { return type == QLatin1String("DELETE"); }
};

// Changes checked together, with what they were matched against: the channels and the catalogue
// stay as they were while the check is on its way, whatever joins or leaves meanwhile.
struct RealtimeHub::CheckBatch
{
    std::shared_ptr<const Catalogue> catalogue;
    std::shared_ptr<const RealtimeAudiences> audiences;
    QList<OutgoingChange> changes;
    qsizetype taken = 0; // changes taken from the backlog, listened to or not
    bool burst = false; // one bursting writer's changes alone
    QSet<QByteArray> queues;
    QSet<QByteArray> rows;
    qint64 ownNs = 0; // the hub's own thread's time on it
};

namespace {

// One statement's answer columns: each distinct filter of the listeners it answers for, once.
template<typename Listener>
struct CheckColumns
{
    QList<const ChangeSubscription *> tested; // one per column
    // Each listener it answers for, with the column of each of its subscriptions, in order.
    QList<QPair<Listener *, QList<int>>> listeners;
};

template<typename Listener>
CheckColumns<Listener> checkColumns(const QList<Listener *> &members)
{
    CheckColumns<Listener> columns;
    QHash<QString, int> columnOf;
    for (Listener *listener : members) {
        QList<int> own;
        for (const ChangeSubscription *sub : std::as_const(listener->subscriptions)) {
            auto found = columnOf.constFind(sub->filterText);
            if (found == columnOf.cend()) {
                found = columnOf.insert(sub->filterText, int(columns.tested.size()));
                columns.tested.append(sub);
            }
            own.append(*found);
        }
        columns.listeners.append({listener, own});
    }
    return columns;
}

QByteArray tableRef(const QString &table)
{
    return "\"public\"." + quoteIdent(table);
}

// Rows are found by their keys as an array of the key's own type, so that the key's index finds
// them: a join against the changes' records could read, and judge, every row of the table.
QByteArray keyArrayType(const Table &target)
{
    return quoteIdent(target.column(QStringLiteral("id"))->type) + "[]";
}

QByteArray keyArrayLiteral(const QByteArrayList &keys)
{
    QByteArrayList quoted;
    for (QByteArray key : keys)
        quoted.append('"' + key.replace('\\', "\\\\").replace('"', "\\\"") + '"');
    return '{' + quoted.join(',') + '}';
}

} // namespace

std::shared_ptr<RealtimeHub::CheckBatch> RealtimeHub::prepare(QList<QJsonObject> notices, const QList<bool> &alone)
{
    auto batch = std::make_shared<CheckBatch>();
    batch->audiences = audiences();
    const RealtimeAudiences &listening = *batch->audiences;
    readParkedRows(notices, listening);
    QList<OutgoingChange> &changes = batch->changes;
    for (qsizetype n = 0; n < notices.size(); ++n) {
        QJsonObject &notice = notices[n];
        OutgoingChange change;
        change.judgedAlone = alone.value(n);
        change.row = notice.value(QLatin1String("row")).toObject();
        change.tableName = notice.value(QLatin1String("table")).toString();
        change.type = notice.value(QLatin1String("type")).toString();
        if (notice.value(QLatin1String("schema")).toString() != QLatin1String("public") || change.row.isEmpty())
            continue;
        change.target = table(change.tableName);
        if (!change.target || !change.target->hasColumn(QStringLiteral("id")))
            continue;
        change.id = idText(change.row.value(QLatin1String("id"))).toUtf8();
        for (const RealtimeAudience &audience : listening.of(change.tableName)) {
            for (const RealtimeShape &shape : audience.shapes) {
                Listener listener{change.deleted() ? QByteArray() : change.id, &shape, &audience.caller,
                                  &audience.rightsKey, {}, {}};
                for (const auto &sub : shape.subscriptions) {
                    if ((sub.event == QLatin1String("*") || sub.event == change.type)
                        && !(sub.filter && surelyMisses(*change.target, *sub.filter, change.row)))
                        listener.subscriptions.append(&sub);
                }
                if (!listener.subscriptions.isEmpty())
                    change.listeners.append(std::move(listener));
            }
        }
        if (change.listeners.isEmpty())
            continue;
        change.notice = std::move(notice);
        changes.append(std::move(change));
    }
    if (changes.isEmpty())
        return nullptr;
    // A table unknown until now reloads the catalogue: every change then refers to the last one,
    // the one the batch keeps.
    batch->catalogue = m_catalogue;
    for (OutgoingChange &change : changes)
        change.target = m_catalogue->table(change.tableName);
    changes.removeIf([](const OutgoingChange &change) {
        return !change.target || !change.target->hasColumn(QStringLiteral("id"));
    });
    if (changes.isEmpty())
        return nullptr;
    return batch;
}

void RealtimeHub::deliverNext()
{
    m_deliveryQueued = false;
    // Told once for all the changes dropped while the notices heard together were taken in.
    if (const QSet<QString> shedTables = m_backlog.takeShedTables(); !shedTables.isEmpty())
        tellMissed(shedTables);
    while (m_lanesBusy < checkLanes) {
        QElapsedTimer took;
        took.start();
        // As many changes as fit the time one batch may take of the hub's own thread, judged by
        // what the last ones cost: a change heard meanwhile waits for the batch on its way, so
        // many listeners make batches short. The check's round trip is not counted: the hub goes
        // on meanwhile. No queue or row of a batch being checked gives a change: it would overtake
        // that batch's, and a row is put in place as each change left it.
        const qsizetype fitting = std::clamp<qsizetype>(
            qsizetype(double(std::chrono::nanoseconds(batchBudget).count()) / std::max(1.0, m_changeCostNs)), 1,
            maxChangesPerCheck);
        QList<QJsonObject> notices;
        QList<bool> alone;
        QSet<QByteArray> queues;
        QSet<QByteArray> rows;
        const auto free = [&](const QByteArray &queue, const QByteArray &row) {
            return !m_queuesOnTheirWay.contains(queue)
                   && (row.isEmpty() || (!m_rowsOnTheirWay.contains(row) && !rows.contains(row)));
        };
        // A lane's turn goes to the writer next in turn. A bursting writer's batch holds its own
        // changes alone, and leaves the last lane to the others while any of theirs wait: their
        // changes are then never checked in a burst's batch nor behind one, however long the
        // burst's checks take. Quiet writers' changes share a batch, taken from each in turn.
        const auto bursting = [this](const QByteArray &queue) {
            return m_backlog.waiting(queue) >= waitingChangesBeforeMerging;
        };
        const std::optional<QByteArray> first = m_backlog.nextInTurn(free);
        if (!first)
            return;
        std::optional<QByteArray> burst;
        if (bursting(*first)) {
            const bool othersWait = m_burstLanesBusy + 1 >= checkLanes
                                    && m_backlog.nextInTurn([&](const QByteArray &queue, const QByteArray &row) {
                                           return !bursting(queue) && free(queue, row);
                                       });
            if (!othersWait)
                burst = *first;
        }
        const auto admissible = [&](const QByteArray &queue, const QByteArray &row) {
            return (burst ? queue == *burst : !bursting(queue)) && free(queue, row);
        };
        while (notices.size() < fitting) {
            std::optional<ChangeBacklog::Taken> taken = m_backlog.take(admissible);
            if (!taken)
                break;
            queues.insert(taken->queue);
            if (!taken->row.isEmpty())
                rows.insert(taken->row);
            notices.append(std::move(taken->notice));
            alone.append(taken->rowChangesAgain);
        }
        if (notices.isEmpty())
            return;
        const qsizetype count = notices.size();
        std::shared_ptr<CheckBatch> batch = prepare(std::move(notices), alone);
        if (!batch) {
            // Nobody listens: the next batch on the next turn, after what the sockets sent.
            noteCost(took.nsecsElapsed(), count);
            scheduleDelivery();
            return;
        }
        batch->taken = count;
        batch->burst = burst.has_value();
        m_burstLanesBusy += batch->burst ? 1 : 0;
        batch->queues = std::move(queues);
        batch->rows = std::move(rows);
        m_queuesOnTheirWay.unite(batch->queues);
        m_rowsOnTheirWay.unite(batch->rows);
        ++m_lanesBusy;
        batch->ownNs = took.nsecsElapsed();
        m_checks->start([this, batch] {
            QList<qsizetype> all;
            for (qsizetype i = 0; i < batch->changes.size(); ++i)
                all.append(i);
            judgeSafely(*batch, all);
            QMetaObject::invokeMethod(this, [this, batch] { checked(batch); }, Qt::QueuedConnection);
        });
    }
}

void RealtimeHub::checked(const std::shared_ptr<CheckBatch> &batch)
{
    QElapsedTimer took;
    took.start();
    const bool channelsChanged = m_audiencesStale || batch->audiences != m_audiences;
    for (const OutgoingChange &change : std::as_const(batch->changes))
        send(change, channelsChanged);
    --m_lanesBusy;
    m_burstLanesBusy -= batch->burst ? 1 : 0;
    m_queuesOnTheirWay.subtract(batch->queues);
    m_rowsOnTheirWay.subtract(batch->rows);
    noteCost(batch->ownNs + took.nsecsElapsed(), batch->taken);
    scheduleDelivery();
}

void RealtimeHub::noteCost(qint64 ownNs, qsizetype changes)
{
    m_changeCostNs = 0.7 * m_changeCostNs + 0.3 * double(ownNs) / double(std::max<qsizetype>(1, changes));
}


void RealtimeHub::judgeWhileContended(CheckBatch &batch, const QList<qsizetype> &chosen, const QByteArray *onlyScope)
{
    // A check that met a writer on a row it puts in place (or another check on a key) is made
    // again on a fresh snapshot: the writer's change is committed by then, and nothing is lost.
    static const QSet<QString> contended{QStringLiteral("40001"), QStringLiteral("40P01"), QStringLiteral("55P03"),
                                         QStringLiteral("23505")};
    for (int attempt = 1;; ++attempt) {
        try {
            judge(batch, chosen, onlyScope);
            return;
        } catch (const PgError &error) {
            if (attempt >= maxCheckAttempts || !contended.contains(error.sqlState))
                throw;
        }
    }
}

void RealtimeHub::judgeSafely(CheckBatch &batch, const QList<qsizetype> &chosen)
{
    QList<OutgoingChange> &changes = batch.changes;
    try {
        judgeWhileContended(batch, chosen, nullptr);
        return;
    } catch (const PgError &error) {
        // One change that cannot be judged (its row no longer fits the table, say) must cost only
        // that change, and one caller whose check fails (an anonymous subscriber on a table it may
        // not read) only that caller: judge each change, then each caller, on its own.
        if (chosen.size() > 1) {
            for (const qsizetype index : chosen)
                judgeSafely(batch, {index});
            return;
        }
        QSet<QByteArray> scopes;
        for (const Listener &listener : std::as_const(changes[chosen.first()].listeners))
            scopes.insert(*listener.rightsKey);
        if (scopes.size() < 2 || changes[chosen.first()].deleted()) {
            qWarning("realtime: read check failed (%s)", qPrintable(error.sqlState));
            return;
        }
        for (const QByteArray &scope : std::as_const(scopes)) {
            try {
                judgeWhileContended(batch, chosen, &scope);
            } catch (const PgError &own) {
                qWarning("realtime: read check failed for one caller (%s)", qPrintable(own.sqlState));
            } catch (const RestError &) {
            }
        }
    } catch (const RestError &) {
    }
}

void RealtimeHub::judge(CheckBatch &batch, const QList<qsizetype> &chosen, const QByteArray *onlyScope)
{
    QList<OutgoingChange> &changes = batch.changes;
    const Catalogue &catalogue = *batch.catalogue;
    // Which filters match, for every listener of every chosen change at once, in one round trip:
    // a DELETE is judged on its old row by the filters alone (it carries only the key, as the
    // hosted service sends it under row-level security); any other change by reading the rows as
    // the changes left them, once per distinct caller and table, in a transaction that puts those
    // rows in place and never commits. A row still as its change left it (most often so: a burst's
    // inserts are checked before they change again) is read where it is, unwritten.
    SqlBuilder builder(catalogue);
    const auto testsOf = [&](const CheckColumns<Listener> &columns, const Table &target, Sql &sql) {
        QByteArrayList tests;
        for (const auto *sub : columns.tested) {
            if (!sub->filter) {
                tests.append("true");
                continue;
            }
            LogicNode node;
            node.leaf = *sub->filter;
            tests.append("coalesce(" + builder.condition(target, "_t0", node, sql) + ", false)");
        }
        return tests.join(", ");
    };

    QSet<QString> sessions;
    QList<qsizetype> deletions;
    // Rows put in place for every change of the check, by table: each the last heard of its row, so
    // none is older than the row stood when any change of the check was made. A row whose later
    // change still waits is put in place only while its own change is judged, on its own.
    using Scopes = QMap<QByteArray, QMap<QString, QList<QPair<qsizetype, Listener *>>>>;
    QMap<QString, QJsonObject> placed; // each row by its key's text
    QMap<QString, QByteArrayList> placedKeys;
    // For each caller (by what it may read), its listeners by table.
    Scopes scopes;
    QList<qsizetype> alone;
    QHash<qsizetype, Scopes> aloneScopes;
    for (const qsizetype index : chosen) {
        OutgoingChange &change = changes[index];
        for (Listener &listener : change.listeners) {
            if (onlyScope && *listener.rightsKey != *onlyScope)
                continue;
            for (const RealtimeMember &member : listener.shape->members) {
                if (member.authenticated)
                    sessions.insert(member.sessionId);
            }
            if (!change.deleted()) {
                Scopes &own = change.judgedAlone ? aloneScopes[index] : scopes;
                own[*listener.rightsKey][change.tableName].append({index, &listener});
            }
        }
        if (change.deleted()) {
            deletions.append(index);
        } else if (change.judgedAlone) {
            alone.append(index);
        } else {
            placed[change.tableName].insert(QString::fromUtf8(change.id), change.row);
            placedKeys[change.tableName].append(change.id);
        }
    }

    auto conn = m_pool.acquire();
    const bool writes = !placed.isEmpty() || !alone.isEmpty();
    PgTransaction transaction(*conn, writes ? PgTransaction::Mode::ReadWrite : PgTransaction::Mode::ReadOnly);
    // Every statement reads one snapshot, taken after every change of the check was committed: a
    // row left as it is cannot change under the check between its statements. A row put in place
    // that a writer changes meanwhile fails the check, which is then made again; the check gives
    // way to a writer's lock rather than ever making a writer's request wait it out.
    conn->defer("SET TRANSACTION ISOLATION LEVEL REPEATABLE READ");
    if (writes) {
        conn->defer("SET LOCAL session_replication_role = replica");
        conn->defer("SET LOCAL lock_timeout = " + QByteArray::number(checkLockWaitMs));
    }
    QList<QPair<QByteArray, PgParams>> statements;
    const auto add = [&statements](QByteArray text, PgParams params) {
        statements.append(QPair<QByteArray, PgParams>(std::move(text), std::move(params)));
    };
    add("SELECT s FROM jsonb_array_elements_text($1::jsonb) AS s WHERE s IN (SELECT id::text FROM auth.sessions)",
        {QJsonDocument(QJsonArray::fromStringList(sessions.values())).toJson(QJsonDocument::Compact)});
    struct Answer
    {
        qsizetype statement = 0;
        CheckColumns<Listener> columns;
    };
    QList<Answer> answers;
    for (const qsizetype index : deletions) {
        OutgoingChange &change = changes[index];
        QList<Listener *> members;
        for (Listener &listener : change.listeners) {
            if (!onlyScope || *listener.rightsKey == *onlyScope)
                members.append(&listener);
        }
        Sql sql;
        const QByteArray record = sql.bind(QString::fromUtf8(QJsonDocument(change.row).toJson(QJsonDocument::Compact)));
        Answer answer;
        answer.columns = checkColumns(members);
        // The tests bind their values: written before the parameters are taken.
        const QByteArray tests = testsOf(answer.columns, *change.target, sql);
        add("SELECT '', " + tests + " FROM jsonb_populate_record(NULL::" + tableRef(change.tableName) + ", " + record
                + "::jsonb) AS _t0",
            sql.params);
        answer.statement = statements.size() - 1;
        answers.append(std::move(answer));
    }
    const auto putInPlace = [&](const QMap<QString, QJsonObject> &rowsByTable,
                                const QMap<QString, QByteArrayList> &keysByTable) {
        for (auto it = rowsByTable.cbegin(); it != rowsByTable.cend(); ++it) {
            const QByteArray rows = QJsonDocument(it.value()).toJson(QJsonDocument::Compact);
            const Table &target = *catalogue.table(it.key());
            const QByteArray keyType = quoteIdent(target.column(QStringLiteral("id"))->type);
            // Rows compared as the change notice wrote them (to_jsonb), value by value; anything that
            // compares unequal, a value that did not survive the trip included, is put in place.
            add("DELETE FROM " + tableRef(it.key()) + " AS _t WHERE _t.\"id\" = ANY($1::" + keyArrayType(target)
                    + ") AND to_jsonb(_t) IS DISTINCT FROM $2::jsonb -> (_t.\"id\"::text)",
                {keyArrayLiteral(keysByTable.value(it.key())), rows});
            add("INSERT INTO " + tableRef(it.key())
                    + " OVERRIDING SYSTEM VALUE SELECT _p.* FROM jsonb_each($1::jsonb) AS _r, "
                      "LATERAL jsonb_populate_record(NULL::"
                    + tableRef(it.key()) + ", _r.value) AS _p WHERE NOT EXISTS (SELECT FROM " + tableRef(it.key())
                    + " AS _n WHERE _n.\"id\" = _r.key::" + keyType + ")",
                {rows});
        }
    };
    const auto read = [&](const Scopes &byScope) {
        for (auto scope = byScope.cbegin(); scope != byScope.cend(); ++scope) {
            const Caller &caller = *scope->first().first().second->caller;
            auto [settings, settingsParams] = caller.settingsStatement();
            add(std::move(settings), std::move(settingsParams));
            for (auto byTable = scope->cbegin(); byTable != scope->cend(); ++byTable) {
                Answer answer;
                QList<Listener *> members;
                QByteArrayList keys;
                QSet<qsizetype> keyed;
                for (const auto &[index, listener] : byTable.value()) {
                    members.append(listener);
                    if (!keyed.contains(index)) {
                        keyed.insert(index);
                        keys.append(changes[index].id);
                    }
                }
                const Table &target = *changes[byTable->first().first].target;
                Sql sql;
                const QByteArray keysParam = sql.bind(QString::fromUtf8(keyArrayLiteral(keys)));
                answer.columns = checkColumns(members);
                const QByteArray tests = testsOf(answer.columns, target, sql);
                add("SELECT _t0.\"id\"::text, " + tests + " FROM " + tableRef(byTable.key())
                        + " AS _t0 WHERE _t0.\"id\" = ANY(" + keysParam + "::" + keyArrayType(target) + ")",
                    sql.params);
                answer.statement = statements.size() - 1;
                answers.append(std::move(answer));
            }
        }
    };
    putInPlace(placed, placedKeys);
    // Each change whose row changes again is judged inside a savepoint: its row put in place, read
    // by its callers, then undone along with their role, before the next.
    for (const qsizetype index : alone) {
        const OutgoingChange &change = changes[index];
        add("SAVEPOINT judged_alone", {});
        putInPlace({{change.tableName, QJsonObject{{QString::fromUtf8(change.id), change.row}}}},
                   {{change.tableName, QByteArrayList{change.id}}});
        read(aloneScopes.value(index));
        add("ROLLBACK TO SAVEPOINT judged_alone", {});
    }
    read(scopes);
    // The rows put in place for the check must never stay: the transaction ends in the same round
    // trip. The statements differ in their values far more often than in their text, so their plans
    // are kept.
    transaction.rollBackWithNextStatement();
    const std::vector<PgResult> results
        = conn->execAll(statements, writes ? PgConnection::Plans::Kept : PgConnection::Plans::Fresh);
    QSet<QString> live;
    for (int r = 0; r < results[0].rows(); ++r)
        live.insert(results[0].text(r, 0));
    // Each member's own session is asked for when the change is sent. The changes of one check
    // share its set; only a change judged again caller by caller gathers several.
    for (const qsizetype index : chosen) {
        QSet<QString> &known = changes[index].live;
        if (known.isEmpty())
            known = live;
        else
            known.unite(live);
    }
    for (const Answer &answer : std::as_const(answers)) {
        const PgResult &result = results[std::size_t(answer.statement)];
        QHash<QByteArray, int> rowOfChange;
        for (int r = 0; r < result.rows(); ++r)
            rowOfChange.insert(result.bytes(r, 0), r);
        for (const auto &[listener, own] : answer.columns.listeners) {
            const auto row = rowOfChange.constFind(listener->rowKey);
            if (row == rowOfChange.cend())
                continue;
            for (qsizetype s = 0; s < listener->subscriptions.size(); ++s) {
                if (result.bytes(*row, own[s] + 1) == "t")
                    listener->matched.append(listener->subscriptions[s]->id);
            }
        }
    }
}

void RealtimeHub::send(const OutgoingChange &change, bool channelsChanged)
{
    // The change is written once; each channel's message wraps it with its own topic and ids.
    const Table &target = *change.target;
    QJsonArray columns;
    for (const auto &column : target.columns)
        columns.append(QJsonObject{{QStringLiteral("name"), column.name}, {QStringLiteral("type"), column.type}});
    QJsonObject key;
    for (const QString &name : target.primaryKey)
        key.insert(name, change.row.value(name));
    if (key.isEmpty())
        key.insert(QStringLiteral("id"), change.row.value(QLatin1String("id")));
    const QJsonObject data{
        {QStringLiteral("schema"), QStringLiteral("public")},
        {QStringLiteral("table"), change.tableName},
        {QStringLiteral("commit_timestamp"), change.notice.value(QLatin1String("commit_timestamp"))},
        {QStringLiteral("type"), change.type},
        {QStringLiteral("record"), change.deleted() ? QJsonObject() : change.row},
        {QStringLiteral("old_record"), change.type == QLatin1String("INSERT") ? QJsonObject() : key},
        {QStringLiteral("columns"), columns},
        {QStringLiteral("errors"), QJsonValue()},
    };
    const QByteArray dataText = QJsonDocument(data).toJson(QJsonDocument::Compact);
    // Channels with the same topic, join reference and matched subscriptions get the very same
    // message: it is written once and shared by their sockets.
    QHash<QByteArray, QByteArray> written;
    for (const Listener &listener : change.listeners) {
        if (listener.matched.isEmpty())
            continue;
        QByteArrayList idList;
        for (const int id : listener.matched)
            idList.append(QByteArray::number(id));
        const QByteArray ids = idList.join(',');
        for (const RealtimeMember &member : listener.shape->members) {
            Client *client = m_clients.value(member.client);
            if (!client || (member.authenticated && !change.live.contains(member.sessionId)))
                continue;
            if (channelsChanged) {
                const auto channel = client->channels.constFind(member.topic);
                if (channel == client->channels.cend() || channel->joinRefJson != member.joinRefJson
                    || channel->rightsKey != *listener.rightsKey)
                    continue;
            }
            const QByteArray key = member.topicJson + '\0' + member.joinRefJson + '\0' + ids;
            auto message = written.constFind(key);
            if (message == written.cend()) {
                message = written.insert(key, "{\"event\":\"postgres_changes\",\"join_ref\":" + member.joinRefJson
                                                  + ",\"payload\":{\"data\":" + dataText + ",\"ids\":[" + ids
                                                  + "]},\"ref\":null,\"topic\":" + member.topicJson + "}");
            }
            client->socket->send(*message);
        }
    }
}

} // namespace LocalBackend
