#include "LocalBackend/RealtimeHub.h"

#include "LocalBackend/ConnectionPool.h"
#include "LocalBackend/RestError.h"
#include "LocalBackend/SqlBuilder.h"
#include "LocalBackend/WebSocketPeer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>
#include <QUuid>

namespace LocalBackend {

namespace {

QString idText(const QJsonValue &id)
{
    if (id.isString())
        return id.toString();
    return QString::number(id.toInteger());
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
{
    sweepParkedRows();
    auto *sweep = new QTimer(this);
    sweep->setInterval(parkedRowSweepInterval);
    connect(sweep, &QTimer::timeout, this, &RealtimeHub::sweepParkedRows);
    sweep->start();
}

RealtimeHub::~RealtimeHub()
{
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
    if (!m_catalogueLoaded || !m_catalogue.table(name)) {
        try {
            auto conn = m_pool.acquire();
            m_catalogue.load(*conn);
            m_catalogueLoaded = true;
        } catch (const PgError &) {
            return nullptr;
        }
    }
    return m_catalogue.table(name);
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
        SqlBuilder builder(m_catalogue);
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
        sub.id = m_nextSubscriptionId++;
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
    armExpiry(client, channel);
}

void RealtimeHub::closeChannel(Client *client, const QString &topic, bool expired)
{
    if (!client->channels.contains(topic))
        return;
    ChangeChannel channel = client->channels.take(topic);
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
    // Notices heard meanwhile join the backlog between two deliveries, so that a burst is merged and
    // another writer's change takes its turn early.
    if (!m_delivering) {
        m_delivering = true;
        QMetaObject::invokeMethod(this, &RealtimeHub::deliverNext, Qt::QueuedConnection);
    }
}

void RealtimeHub::deliverNext()
{
    const std::optional<QJsonObject> notice = m_backlog.take();
    if (!notice) {
        m_delivering = false;
        return;
    }
    deliverNow(*notice);
    QMetaObject::invokeMethod(this, &RealtimeHub::deliverNext, Qt::QueuedConnection);
}

void RealtimeHub::deliverNow(const QJsonObject &notice)
{
    QJsonObject row = notice.value(QLatin1String("row")).toObject();
    if (notice.contains(QLatin1String("row_ref"))) {
        try {
            auto conn = m_pool.acquire();
            // Read, not taken: every server over this database hears the notice and needs the row.
            const auto parked = conn->exec("SELECT row_data::text FROM realtime.parked_rows WHERE id = $1",
                                           {QByteArray::number(notice.value(QLatin1String("row_ref")).toInteger())});
            if (parked.rows() > 0)
                row = parseObject(parked.bytes(0, 0));
            else
                qWarning("realtime: a parked row was swept before its change was delivered");
        } catch (const PgError &error) {
            qWarning("realtime: cannot read a parked row (%s)", qPrintable(error.sqlState));
        }
    }
    fanOut(notice, row);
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

namespace {

// One channel that listens for a change, with the subscriptions of it that do.
struct Listener
{
    QString topic;
    QString joinRef;
    const Caller *caller = nullptr;
    const QByteArray *rightsKey = nullptr;
    QList<const ChangeSubscription *> subscriptions;
    QJsonArray matched;
};

// One statement's answer columns: each distinct filter of the listeners it answers for, once.
struct CheckColumns
{
    QList<const ChangeSubscription *> tested; // one per column
    // For each listener it answers for, the column of each of its subscriptions, in order.
    QList<QPair<qsizetype, QList<int>>> listeners;
};

CheckColumns checkColumns(const QList<Listener> &listeners, const QList<qsizetype> &members)
{
    CheckColumns columns;
    QHash<QString, int> columnOf;
    for (const qsizetype index : members) {
        QList<int> own;
        for (const ChangeSubscription *sub : listeners[index].subscriptions) {
            auto found = columnOf.constFind(sub->filterText);
            if (found == columnOf.cend()) {
                found = columnOf.insert(sub->filterText, int(columns.tested.size()));
                columns.tested.append(sub);
            }
            own.append(*found);
        }
        columns.listeners.append({index, own});
    }
    return columns;
}

QByteArray jsonString(const QString &text)
{
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return array.sliced(1, array.size() - 2);
}

} // namespace

void RealtimeHub::fanOut(const QJsonObject &notice, const QJsonObject &row)
{
    const QString tableName = notice.value(QLatin1String("table")).toString();
    const QString type = notice.value(QLatin1String("type")).toString();
    if (notice.value(QLatin1String("schema")).toString() != QLatin1String("public") || row.isEmpty())
        return;
    const Table *target = table(tableName);
    if (!target || !target->hasColumn(QStringLiteral("id")))
        return;
    const bool deleted = type == QLatin1String("DELETE");

    QList<Listener> listeners;
    QHash<quint64, QList<qsizetype>> byClient;
    for (Client *client : std::as_const(m_clients)) {
        for (auto it = client->channels.cbegin(); it != client->channels.cend(); ++it) {
            Listener listener{it->topic, it->joinRef, &it->caller, &it->rightsKey, {}, {}};
            for (const auto &sub : it->subscriptions) {
                if (sub.table == tableName && (sub.event == QLatin1String("*") || sub.event == type)
                    && !(sub.filter && surelyMisses(*target, *sub.filter, row)))
                    listener.subscriptions.append(&sub);
            }
            if (listener.subscriptions.isEmpty())
                continue;
            byClient[client->id].append(listeners.size());
            listeners.append(listener);
        }
    }
    if (listeners.isEmpty())
        return;

    // Which filters match, for every listener at once: a DELETE is judged on its old row by the
    // filters alone (it carries only the key, as the hosted service sends it under row-level
    // security); any other change by reading the row as it left it, as each distinct caller, in
    // a transaction that puts that row in place and never commits.
    SqlBuilder builder(m_catalogue);
    const QByteArray rowJson = QJsonDocument(row).toJson(QJsonDocument::Compact);
    const QByteArray id = idText(row.value(QLatin1String("id"))).toUtf8();
    QSet<QString> sessions;
    for (const auto &listener : std::as_const(listeners)) {
        if (listener.caller->authenticated)
            sessions.insert(listener.caller->sessionId);
    }
    const auto testsOf = [&](const CheckColumns &columns, Sql &sql) {
        QByteArrayList tests;
        for (const auto *sub : columns.tested) {
            if (!sub->filter) {
                tests.append("true");
                continue;
            }
            LogicNode node;
            node.leaf = *sub->filter;
            tests.append("coalesce(" + builder.condition(*target, "_t0", node, sql) + ", false)");
        }
        return tests.join(", ");
    };
    // Callers who read the same rows are judged together; a DELETE needs no caller at all.
    QList<QList<qsizetype>> groups;
    if (deleted) {
        QList<qsizetype> all;
        for (qsizetype i = 0; i < listeners.size(); ++i)
            all.append(i);
        groups.append(all);
    } else {
        QHash<QByteArray, qsizetype> groupOf;
        for (qsizetype i = 0; i < listeners.size(); ++i) {
            const QByteArray &key = *listeners[i].rightsKey;
            auto group = groupOf.constFind(key);
            if (group == groupOf.cend()) {
                group = groupOf.insert(key, groups.size());
                groups.append(QList<qsizetype>());
            }
            groups[*group].append(i);
        }
    }
    const auto judge = [&](const QList<QList<qsizetype>> &chosen) {
        auto conn = m_pool.acquire();
        PgTransaction transaction(*conn, deleted ? PgTransaction::Mode::ReadOnly : PgTransaction::Mode::ReadWrite);
        QList<QPair<QByteArray, PgParams>> statements;
        const auto add = [&statements](QByteArray text, PgParams params) {
            statements.append(QPair<QByteArray, PgParams>(std::move(text), std::move(params)));
        };
        add("SELECT s FROM jsonb_array_elements_text($1::jsonb) AS s WHERE s IN (SELECT id::text FROM auth.sessions)",
            {QJsonDocument(QJsonArray::fromStringList(sessions.values())).toJson(QJsonDocument::Compact)});
        // Statement index → the columns it answers with.
        QList<QPair<qsizetype, CheckColumns>> answers;
        if (deleted) {
            Sql sql;
            const QByteArray record = sql.bind(QString::fromUtf8(rowJson));
            CheckColumns columns = checkColumns(listeners, chosen.first());
            // The tests bind their values: written before the parameters are taken.
            const QByteArray tests = testsOf(columns, sql);
            add("SELECT " + tests + " FROM jsonb_populate_record(NULL::\"public\"." + quoteIdent(tableName) + ", "
                    + record + "::jsonb) AS _t0",
                sql.params);
            answers.append({statements.size() - 1, std::move(columns)});
        } else {
            conn->defer("SET LOCAL session_replication_role = replica");
            conn->defer("DELETE FROM \"public\"." + quoteIdent(tableName) + " WHERE \"id\" = $1", {id});
            conn->defer("INSERT INTO \"public\"." + quoteIdent(tableName)
                            + " OVERRIDING SYSTEM VALUE SELECT * FROM jsonb_populate_record(NULL::\"public\"."
                            + quoteIdent(tableName) + ", $1::jsonb)",
                        {rowJson});
            for (const QList<qsizetype> &members : chosen) {
                const Caller &caller = *listeners[members.first()].caller;
                auto [settings, settingsParams] = caller.settingsStatement();
                add(std::move(settings), std::move(settingsParams));
                Sql sql;
                const QByteArray key0 = sql.bind(QString::fromUtf8(id));
                CheckColumns columns = checkColumns(listeners, members);
                const QByteArray tests = testsOf(columns, sql);
                add("SELECT " + tests + " FROM \"public\"." + quoteIdent(tableName)
                        + " AS _t0 WHERE _t0.\"id\" = " + key0,
                    sql.params);
                answers.append({statements.size() - 1, std::move(columns)});
            }
        }
        // The row put in place for the check must never stay: the transaction ends in the same
        // round trip. Each caller's statements differ only in their values, so their plans are kept.
        transaction.rollBackWithNextStatement();
        const std::vector<PgResult> results
            = conn->execAll(statements, deleted ? PgConnection::Plans::Fresh : PgConnection::Plans::Kept);
        QSet<QString> live;
        for (int r = 0; r < results[0].rows(); ++r)
            live.insert(results[0].text(r, 0));
        for (const auto &[statement, columns] : std::as_const(answers)) {
            const PgResult &result = results[std::size_t(statement)];
            if (result.rows() == 0)
                continue;
            for (const auto &[index, own] : columns.listeners) {
                Listener &listener = listeners[index];
                const bool allowed = !listener.caller->authenticated || live.contains(listener.caller->sessionId);
                for (qsizetype s = 0; s < listener.subscriptions.size(); ++s) {
                    if (allowed && result.bytes(0, own[s]) == "t")
                        listener.matched.append(listener.subscriptions[s]->id);
                }
            }
        }
    };
    try {
        judge(groups);
    } catch (const PgError &error) {
        // One caller's check failing (an anonymous subscriber on a table it may not read, say)
        // must cost only that caller the change: judge each on its own.
        if (groups.size() < 2) {
            qWarning("realtime: read check failed (%s)", qPrintable(error.sqlState));
            return;
        }
        for (const QList<qsizetype> &group : std::as_const(groups)) {
            try {
                judge({group});
            } catch (const PgError &own) {
                qWarning("realtime: read check failed for one caller (%s)", qPrintable(own.sqlState));
            } catch (const RestError &) {
            }
        }
    } catch (const RestError &) {
        return;
    }

    // The change is written once; each channel's message wraps it with its own topic and ids.
    QJsonArray columns;
    for (const auto &column : target->columns)
        columns.append(QJsonObject{{QStringLiteral("name"), column.name}, {QStringLiteral("type"), column.type}});
    QJsonObject key;
    for (const QString &name : target->primaryKey)
        key.insert(name, row.value(name));
    if (key.isEmpty())
        key.insert(QStringLiteral("id"), row.value(QLatin1String("id")));
    const QJsonObject data{
        {QStringLiteral("schema"), QStringLiteral("public")},
        {QStringLiteral("table"), tableName},
        {QStringLiteral("commit_timestamp"), notice.value(QLatin1String("commit_timestamp"))},
        {QStringLiteral("type"), type},
        {QStringLiteral("record"), deleted ? QJsonObject() : row},
        {QStringLiteral("old_record"), type == QLatin1String("INSERT") ? QJsonObject() : key},
        {QStringLiteral("columns"), columns},
        {QStringLiteral("errors"), QJsonValue()},
    };
    const QByteArray dataText = QJsonDocument(data).toJson(QJsonDocument::Compact);
    for (auto it = byClient.cbegin(); it != byClient.cend(); ++it) {
        Client *client = m_clients.value(it.key());
        for (qsizetype index : it.value()) {
            const Listener &listener = listeners[index];
            if (listener.matched.isEmpty())
                continue;
            client->socket->send("{\"event\":\"postgres_changes\",\"join_ref\":" + jsonString(listener.joinRef)
                                 + ",\"payload\":{\"data\":" + dataText
                                 + ",\"ids\":" + QJsonDocument(listener.matched).toJson(QJsonDocument::Compact)
                                 + "},\"ref\":null,\"topic\":" + jsonString(listener.topic) + "}");
        }
    }
}

} // namespace LocalBackend
