#include "tests/LocalBackend/BackendFixture.h"
#include "tests/LocalBackend/ExtraServer.h"
#include "tests/LocalBackend/HeldReading.h"
#include "tests/LocalBackend/WorkspaceCard.h"
#include "tests/Support/ProcessMemory.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <QWebSocket>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

using namespace BackendFixture;

namespace {

const QByteArray rtFixedTables = R"SQL(
SELECT pg_advisory_xact_lock(7345013);
CREATE TABLE IF NOT EXISTS public.rt_items (
  id    uuid PRIMARY KEY DEFAULT gen_random_uuid(),
  owner uuid DEFAULT auth.uid(),
  board text,
  title text
);
ALTER TABLE public.rt_items ENABLE ROW LEVEL SECURITY;
GRANT SELECT, INSERT, UPDATE, DELETE ON public.rt_items TO authenticated;
DROP POLICY IF EXISTS rt_items_own ON public.rt_items;
CREATE POLICY rt_items_own ON public.rt_items USING (owner = auth.uid()) WITH CHECK (owner = auth.uid());
DROP TRIGGER IF EXISTS rt_items_changes ON public.rt_items;
CREATE TRIGGER rt_items_changes AFTER INSERT OR UPDATE OR DELETE ON public.rt_items
  FOR EACH ROW EXECUTE FUNCTION realtime.notify_change('board');
-- Entries are readable through their list, so once the list is gone nobody could read them back.
CREATE TABLE IF NOT EXISTS public.rt_lists (
  id    uuid PRIMARY KEY DEFAULT gen_random_uuid(),
  owner uuid DEFAULT auth.uid()
);
CREATE TABLE IF NOT EXISTS public.rt_entries (
  id      uuid PRIMARY KEY DEFAULT gen_random_uuid(),
  list_id uuid NOT NULL REFERENCES public.rt_lists (id) ON DELETE CASCADE,
  note    text
);
ALTER TABLE public.rt_lists ENABLE ROW LEVEL SECURITY;
ALTER TABLE public.rt_entries ENABLE ROW LEVEL SECURITY;
GRANT SELECT, INSERT, UPDATE, DELETE ON public.rt_lists, public.rt_entries TO authenticated;
DROP POLICY IF EXISTS rt_lists_own ON public.rt_lists;
CREATE POLICY rt_lists_own ON public.rt_lists USING (owner = auth.uid()) WITH CHECK (owner = auth.uid());
DROP POLICY IF EXISTS rt_entries_through_list ON public.rt_entries;
CREATE POLICY rt_entries_through_list ON public.rt_entries
  USING (EXISTS (SELECT FROM public.rt_lists l WHERE l.id = list_id AND l.owner = auth.uid()));
DROP TRIGGER IF EXISTS rt_entries_changes ON public.rt_entries;
CREATE TRIGGER rt_entries_changes AFTER INSERT OR UPDATE OR DELETE ON public.rt_entries
  FOR EACH ROW EXECUTE FUNCTION realtime.notify_change();
-- Rows no test listens to.
CREATE TABLE IF NOT EXISTS public.rt_unheard (
  id   uuid PRIMARY KEY DEFAULT gen_random_uuid(),
  body text
);
DROP TRIGGER IF EXISTS rt_unheard_changes ON public.rt_unheard;
CREATE TRIGGER rt_unheard_changes AFTER INSERT OR UPDATE OR DELETE ON public.rt_unheard
  FOR EACH ROW EXECUTE FUNCTION realtime.notify_change();
-- Every reading of a row under row-level security counts one: how many checks a change cost.
CREATE SEQUENCE IF NOT EXISTS public.rt_counted_checks;
)SQL";

// A table of rows their owner alone reads, through a check that does `step` first each time.
QByteArray rtCheckedTable(const QByteArray &name, const QByteArray &step)
{
    return QByteArray(R"SQL(
CREATE OR REPLACE FUNCTION public.NAME_may_read(row_owner uuid) RETURNS boolean
LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = pg_catalog AS $$
BEGIN
  STEP;
  RETURN row_owner = auth.uid();
END
$$;
CREATE TABLE IF NOT EXISTS public.NAME (
  id    uuid PRIMARY KEY DEFAULT gen_random_uuid(),
  owner uuid,
  title text
);
ALTER TABLE public.NAME ENABLE ROW LEVEL SECURITY;
GRANT SELECT ON public.NAME TO authenticated;
DROP POLICY IF EXISTS NAME_own ON public.NAME;
CREATE POLICY NAME_own ON public.NAME USING (public.NAME_may_read(owner));
DROP TRIGGER IF EXISTS NAME_changes ON public.NAME;
CREATE TRIGGER NAME_changes AFTER INSERT OR UPDATE OR DELETE ON public.NAME
  FOR EACH ROW EXECUTE FUNCTION realtime.notify_change();
)SQL")
        .replace("STEP", step)
        .replace("NAME", name);
}

const QByteArray testTables = rtFixedTables
                              + rtCheckedTable("rt_counted", "PERFORM nextval('public.rt_counted_checks')")
                              // Rows whose reading takes a while, so that a burst is still waiting at
                              // the hub when more comes.
                              + rtCheckedTable("rt_slow", "PERFORM pg_sleep(0.003)")
                              // Rows whose reading waits while a test holds the lock.
                              + rtCheckedTable("rt_held", "PERFORM pg_advisory_xact_lock_shared(7345015)")
                              // Rows whose reading waits on a lock of their own, to keep the check
                              // lanes busy while "rt_held" is held apart.
                              + rtCheckedTable("rt_lane_held", "PERFORM pg_advisory_xact_lock_shared(7345016)");

// Holds the lock that reading "rt_held" waits for, until it goes out of scope.
class RtHeldReading : public BackendFixture::HeldReading
{
public:
    RtHeldReading()
        : HeldReading(7345015)
    { }
    static bool waitedFor() { return waiting(7345015) > 0; }
};

// Writers that keep the hub busy beside a test, each on a thread and connection of its own: they
// add and remove notes of `owner` (whom a listener follows) until they go out of scope.
class RtBusyWriters
{
public:
    RtBusyWriters(int writers, const QString &owner)
    {
        for (int w = 0; w < writers; ++w) {
            const QByteArray writer = "busy-writer-" + QByteArray::number(w);
            m_threads.emplace_back([this, writer, owner = owner.toUtf8()] {
                PGconn *conn = PQconnectdb(info().databaseUrl.constData());
                const QByteArray round = "BEGIN; SELECT set_config('request.jwt.claim.sub', '" + writer
                    + "', true); INSERT INTO public.planner_notes (user_id, title) VALUES ('" + owner
                    + "', 'busy'); UPDATE public.planner_notes SET body = 'busier' WHERE user_id = '" + owner
                    + "' AND title = 'busy'; DELETE FROM public.planner_notes WHERE user_id = '" + owner
                    + "' AND title = 'busy' AND body = 'busier'; COMMIT;";
                // A pace a busy team might keep, not a flood: the server must keep up with it.
                while (!m_stop.load()) {
                    PQclear(PQexec(conn, round.constData()));
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                }
                PQfinish(conn);
            });
        }
    }
    ~RtBusyWriters()
    {
        m_stop.store(true);
        for (std::thread &thread : m_threads)
            thread.join();
    }
    RtBusyWriters(const RtBusyWriters &) = delete;
    RtBusyWriters &operator=(const RtBusyWriters &) = delete;

private:
    std::atomic_bool m_stop{false};
    std::vector<std::thread> m_threads;
};

// Reading "rt_held" rows that wait for the held lock, as many as are waiting now.
int rtHeldReadingsWaiting()
{
    return BackendFixture::HeldReading::waiting(7345015);
}

constexpr qint64 rtLaneLock = 7345016;

constexpr int waitMs = 10000;

// A realtime connection that queues what the server sends.
class Socket
{
public:
    explicit Socket(const QString &key = info().key, QString server = info().url)
    {
        QObject::connect(&m_socket, &QWebSocket::textMessageReceived, [this](const QString &text) {
            m_messages.push_back(QJsonDocument::fromJson(text.toUtf8()).object());
        });
        QUrl url(server.replace(QStringLiteral("http://"), QStringLiteral("ws://"))
                 + QStringLiteral("/realtime/v1/websocket?vsn=1.0.0&apikey=") + encoded(key));
        QSignalSpy connected(&m_socket, &QWebSocket::connected);
        m_socket.open(url);
        connected.wait(waitMs);
    }

    QWebSocket &socket() { return m_socket; }

    void send(const QString &topic, const QString &event, const QJsonObject &payload)
    {
        const QJsonObject message{{"topic", topic},
                                  {"event", event},
                                  {"payload", payload},
                                  {"ref", QString::number(++m_ref)},
                                  {"join_ref", QString::number(m_ref)}};
        m_socket.sendTextMessage(QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact)));
    }

    // The next message with the event, skipping others; empty when none comes within `withinMs`.
    QJsonObject next(const QString &event, int withinMs = waitMs)
    {
        (void)QTest::qWaitFor(
            [&] {
                while (!m_messages.empty() && m_messages.front().value("event").toString() != event)
                    m_messages.pop_front();
                return !m_messages.empty();
            },
            withinMs);
        if (m_messages.empty())
            return {};
        QJsonObject message = m_messages.front();
        m_messages.pop_front();
        return message;
    }

    // Whether a message with the event (and, given, the matching content) has arrived and not
    // been taken yet.
    bool holds(const QString &event, const std::function<bool(const QJsonObject &)> &matching = {}) const
    {
        return std::any_of(m_messages.cbegin(), m_messages.cend(), [&](const QJsonObject &message) {
            return message.value("event").toString() == event && (!matching || matching(message));
        });
    }

    QJsonObject join(const QString &channel, const QJsonArray &changes, const QByteArray &token)
    {
        send(QStringLiteral("realtime:") + channel, QStringLiteral("phx_join"),
             {{"config", QJsonObject{{"postgres_changes", changes}, {"private", false}}},
              {"access_token", QString::fromUtf8(token)}});
        return next(QStringLiteral("phx_reply"));
    }

private:
    QWebSocket m_socket;
    std::deque<QJsonObject> m_messages;
    int m_ref = 0;
};

QJsonObject change(const QString &event, const QString &filter = {})
{
    QJsonObject wanted{{"event", event}, {"schema", "public"}, {"table", "rt_items"}};
    if (!filter.isEmpty())
        wanted.insert("filter", filter);
    return wanted;
}

// A subscription to every insert into one of the test tables, whatever its filter.
QJsonObject rtInsertsInto(const QString &table)
{
    return {{"event", "INSERT"}, {"schema", "public"}, {"table", table}};
}

QString insertItem(const User &user, const QString &board, const QString &title)
{
    const Reply created
        = request("POST", info().url + QStringLiteral("/rest/v1/rt_items"),
                  QJsonDocument(QJsonObject{{"board", board}, {"title", title}}).toJson(QJsonDocument::Compact),
                  keyHeaders(user.accessToken) << qMakePair(QByteArray("Prefer"), QByteArray("return=representation")));
    if (created.status != 201)
        qFatal("cannot insert an item: %s", created.body.constData());
    return created.array().first().toObject().value("id").toString();
}

void deleteItem(const User &user, const QString &id)
{
    request("DELETE", info().url + QStringLiteral("/rest/v1/rt_items?id=eq.") + id, {}, keyHeaders(user.accessToken));
}

qint64 checksSoFar()
{
    return sql("SELECT last_value + (CASE WHEN is_called THEN 0 ELSE -1 END) FROM public.rt_counted_checks")
        .first()
        .first()
        .toLongLong();
}

// Statements run in one transaction on behalf of `writer`, as a request of that user runs them.
void writeAs(const QString &writer, const QByteArray &statements)
{
    sql("BEGIN; SELECT set_config('request.jwt.claim.sub', '" + writer.toUtf8() + "', true); " + statements
        + " COMMIT;");
}

QJsonObject changeData(const QJsonObject &message)
{
    return message.value("payload").toObject().value("data").toObject();
}

QString boardName()
{
    return QStringLiteral("board-%1").arg(QDateTime::currentMSecsSinceEpoch());
}

} // namespace

class RealtimeTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { sql(testTables); }

    void joinAnswersInTheOrderAsked()
    {
        const User user = signedInUser(QStringLiteral("join"));
        Socket socket;
        socket.send(QStringLiteral("phoenix"), QStringLiteral("heartbeat"), {});
        const QJsonObject beat = socket.next(QStringLiteral("phx_reply"));
        QCOMPARE(beat.value("topic").toString(), QStringLiteral("phoenix"));
        QCOMPARE(beat.value("payload").toObject().value("status").toString(), QStringLiteral("ok"));

        const QJsonObject reply
            = socket.join(QStringLiteral("joined"), {change("INSERT", "board=eq.b1"), change("*")}, user.accessToken);
        QCOMPARE(reply.value("payload").toObject().value("status").toString(), QStringLiteral("ok"));
        const QJsonArray ids
            = reply.value("payload").toObject().value("response").toObject().value("postgres_changes").toArray();
        QCOMPARE(ids.size(), 2);
        QCOMPARE(ids.at(0).toObject().value("event").toString(), QStringLiteral("INSERT"));
        QCOMPARE(ids.at(0).toObject().value("filter").toString(), QStringLiteral("board=eq.b1"));
        QCOMPARE(ids.at(1).toObject().value("event").toString(), QStringLiteral("*"));
        QVERIFY(ids.at(0).toObject().value("id").toInt() != ids.at(1).toObject().value("id").toInt());
        const QJsonObject system = socket.next(QStringLiteral("system"));
        QCOMPARE(system.value("payload").toObject().value("message").toString(),
                 QStringLiteral("Subscribed to PostgreSQL"));

        socket.send(QStringLiteral("realtime:joined"), QStringLiteral("phx_leave"), {});
        QCOMPARE(socket.next(QStringLiteral("phx_reply")).value("payload").toObject().value("status").toString(),
                 QStringLiteral("ok"));
        QCOMPARE(socket.next(QStringLiteral("phx_close")).value("topic").toString(), QStringLiteral("realtime:joined"));
    }

    void refusedJoins_data()
    {
        QTest::addColumn<QJsonObject>("wanted");
        QTest::addColumn<bool>("validToken");
        QTest::newRow("unknown table") << QJsonObject{{"event", "*"}, {"schema", "public"}, {"table", "nope"}} << true;
        QTest::newRow("other schema") << QJsonObject{{"event", "*"}, {"schema", "auth"}, {"table", "users"}} << true;
        QTest::newRow("unknown filter column") << change("*", "secret=eq.1") << true;
        QTest::newRow("unknown filter operator") << change("*", "board=like.x") << true;
        QTest::newRow("filter value of the wrong type") << change("*", "id=eq.not-a-uuid") << true;
        QTest::newRow("forged token") << change("*") << false;
    }

    void refusedJoins()
    {
        QFETCH(QJsonObject, wanted);
        QFETCH(bool, validToken);
        const User user = signedInUser(QStringLiteral("refused"));
        QByteArray token = user.accessToken;
        if (!validToken)
            token.chop(2);
        Socket socket;
        const QJsonObject reply = socket.join(QStringLiteral("refused"), {wanted}, token);
        QCOMPARE(reply.value("payload").toObject().value("status").toString(), QStringLiteral("error"));
        QVERIFY(!reply.value("payload").toObject().value("response").toObject().value("reason").toString().isEmpty());
    }

    void changesReachOnlyMatchingReaders()
    {
        const User owner = signedInUser(QStringLiteral("owner"));
        const User stranger = signedInUser(QStringLiteral("stranger"));
        const QString board = boardName();
        const QString otherBoard = board + QStringLiteral("-other");

        Socket ownerSocket;
        const QJsonObject joined
            = ownerSocket.join(QStringLiteral("cards"), {change("*", "board=eq." + board)}, owner.accessToken);
        const int subscription = joined.value("payload")
                                     .toObject()
                                     .value("response")
                                     .toObject()
                                     .value("postgres_changes")
                                     .toArray()
                                     .first()
                                     .toObject()
                                     .value("id")
                                     .toInt();
        Socket otherBoardSocket;
        otherBoardSocket.join(QStringLiteral("cards"), {change("INSERT", "board=eq." + otherBoard)}, owner.accessToken);
        Socket strangerSocket;
        strangerSocket.join(QStringLiteral("cards"), {change("*")}, stranger.accessToken);

        const QString id = insertItem(owner, board, QStringLiteral("first"));
        const QJsonObject inserted = ownerSocket.next(QStringLiteral("postgres_changes"));
        QCOMPARE(inserted.value("payload").toObject().value("ids").toArray(), QJsonArray{subscription});
        QCOMPARE(changeData(inserted).value("type").toString(), QStringLiteral("INSERT"));
        QCOMPARE(changeData(inserted).value("record").toObject().value("title").toString(), QStringLiteral("first"));
        QCOMPARE(changeData(inserted).value("table").toString(), QStringLiteral("rt_items"));

        request("PATCH", info().url + QStringLiteral("/rest/v1/rt_items?id=eq.") + id, R"({"title":"second"})",
                keyHeaders(owner.accessToken));
        const QJsonObject updated = ownerSocket.next(QStringLiteral("postgres_changes"));
        QCOMPARE(changeData(updated).value("type").toString(), QStringLiteral("UPDATE"));
        QCOMPARE(changeData(updated).value("record").toObject().value("title").toString(), QStringLiteral("second"));

        deleteItem(owner, id);
        const QJsonObject deleted = ownerSocket.next(QStringLiteral("postgres_changes"));
        QCOMPARE(changeData(deleted).value("type").toString(), QStringLiteral("DELETE"));
        const QJsonObject oldRecord = changeData(deleted).value("old_record").toObject();
        // A deleted row can no longer be judged by row-level security: its DELETE carries the key only.
        QCOMPARE(oldRecord, (QJsonObject{{"id", id}}));

        // A DELETE goes to every channel whose filter matched the old row; it tells nothing but the key.
        const QJsonObject heardDelete = strangerSocket.next(QStringLiteral("postgres_changes"));
        QCOMPARE(changeData(heardDelete).value("type").toString(), QStringLiteral("DELETE"));
        QCOMPARE(changeData(heardDelete).value("old_record").toObject(), (QJsonObject{{"id", id}}));

        // Otherwise each of the others next hears of a row of its own: the owner's inserts and
        // updates never reached them.
        const QString marker = insertItem(owner, otherBoard, QStringLiteral("marker"));
        QCOMPARE(changeData(otherBoardSocket.next(QStringLiteral("postgres_changes")))
                     .value("record")
                     .toObject()
                     .value("id")
                     .toString(),
                 marker);
        const QString own = insertItem(stranger, board, QStringLiteral("stranger's"));
        QCOMPARE(changeData(strangerSocket.next(QStringLiteral("postgres_changes")))
                     .value("record")
                     .toObject()
                     .value("id")
                     .toString(),
                 own);
        deleteItem(stranger, own);
        const QJsonObject strangerDelete = strangerSocket.next(QStringLiteral("postgres_changes"));
        QCOMPARE(changeData(strangerDelete).value("type").toString(), QStringLiteral("DELETE"));
        QCOMPARE(changeData(strangerDelete).value("old_record").toObject().value("id").toString(), own);
    }

    // Two sessions of one account read the same rows and are checked together, yet a session
    // that has ended hears nothing while the other still does.
    // An anonymous subscriber may not read the table at all, so its check fails: that costs it the
    // change, and nobody else.
    void aSubscriberWhoseCheckFailsSilencesOnlyItself()
    {
        const User owner = signedInUser(QStringLiteral("heard"));
        const QString board = boardName();
        Socket anonymous;
        QCOMPARE(anonymous.join(QStringLiteral("anon"), {change("*")}, info().key.toUtf8())
                     .value("payload")
                     .toObject()
                     .value("status")
                     .toString(),
                 QStringLiteral("ok"));
        Socket ownerSocket;
        ownerSocket.join(QStringLiteral("own"), {change("*", "board=eq." + board)}, owner.accessToken);
        insertItem(owner, board, QStringLiteral("still heard"));
        const QJsonObject heard = ownerSocket.next(QStringLiteral("postgres_changes"));
        QCOMPARE(heard.value("payload").toObject().value("data").toObject().value("record").toObject().value("title"),
                 QJsonValue(QStringLiteral("still heard")));
        QVERIFY(!anonymous.holds(QStringLiteral("postgres_changes")));
    }

    // A share link's token opens the script to anyone, so it travels neither in the share row
    // every reader hears nor in what they read; the one who turned the link on gets it.
    void aShareLinksTokenReachesOnlyThoseWhoMayShare()
    {
        const User owner = signedInUser(QStringLiteral("sharer"));
        const User viewer = signedInUser(QStringLiteral("share-viewer"));
        const QString card = workspaceCard(owner, viewer);
        Socket viewerSocket;
        viewerSocket.join(QStringLiteral("shares"),
                          {QJsonObject{{"event", "*"},
                                       {"schema", "public"},
                                       {"table", "planner_script_shares"},
                                       {"filter", "card_id=eq." + card}}},
                          viewer.accessToken);

        const Reply shared = request(
            "PUT", info().url + "/api/planner/cards/" + card + "/share", R"({"access":"edit","isActive":true})",
            {{"Authorization", "Bearer " + owner.accessToken}, {"Content-Type", "application/json"}});
        QCOMPARE(shared.status, 200);
        const QString token = shared.object().value("data").toObject().value("token").toString();
        QCOMPARE(token.size(), 36);

        const QJsonObject heard = changeData(viewerSocket.next(QStringLiteral("postgres_changes")));
        QCOMPARE(heard.value("record").toObject().value("card_id").toString(), card);
        QVERIFY(!QJsonDocument(heard).toJson().contains(token.toUtf8()));

        const QString read = "/rest/v1/planner_script_shares?select=token,link:planner_script_share_links(token)"
                             "&card_id=eq."
            + card;
        const Reply viewerRead = request("GET", info().url + read, {}, keyHeaders(viewer.accessToken));
        QCOMPARE(viewerRead.status, 200);
        const QJsonArray hidden{QJsonObject{{"token", QJsonValue()}, {"link", QJsonValue()}}};
        QCOMPARE(viewerRead.array(), hidden);
        const Reply ownerRead = request("GET", info().url + read, {}, keyHeaders(owner.accessToken));
        const QJsonArray shown{QJsonObject{{"token", QJsonValue()}, {"link", QJsonObject{{"token", token}}}}};
        QCOMPARE(ownerRead.array(), shown);
    }

    void sessionsOfOneAccountShareTheCheckButEndApart()
    {
        const User owner = signedInUser(QStringLiteral("twice"));
        const QByteArray credentials = QJsonDocument(QJsonObject{{"email", owner.email}, {"password", "correct horse"}})
                                           .toJson(QJsonDocument::Compact);
        const Reply second = request("POST", info().url + QStringLiteral("/auth/v1/token?grant_type=password"),
                                     credentials, keyHeaders());
        QCOMPARE(second.status, 200);
        const QByteArray secondToken = second.object().value("access_token").toString().toUtf8();
        const QString board = boardName();

        Socket first;
        first.join(QStringLiteral("cards"), {change("INSERT", "board=eq." + board)}, owner.accessToken);
        Socket other;
        other.join(QStringLiteral("cards"), {change("INSERT", "board=eq." + board), change("INSERT")}, secondToken);

        const QString id = insertItem(owner, board, QStringLiteral("both"));
        const QJsonObject heardFirst = first.next(QStringLiteral("postgres_changes"));
        QCOMPARE(changeData(heardFirst).value("record").toObject().value("id").toString(), id);
        const QJsonObject heard = other.next(QStringLiteral("postgres_changes"));
        QCOMPARE(changeData(heard).value("record").toObject().value("id").toString(), id);
        const QJsonArray ids = heard.value("payload").toObject().value("ids").toArray();
        QCOMPARE(ids.size(), 2);
        // A subscription's id is made from what it asks: the same in both channels, one message for both.
        QCOMPARE(heardFirst.value("payload").toObject().value("ids").toArray(), QJsonArray{ids.first()});

        QCOMPARE(request("POST", info().url + QStringLiteral("/auth/v1/logout?scope=local"), {},
                         keyHeaders(owner.accessToken))
                     .status,
                 204);
        const QString later = insertItem(User{owner.id, owner.email, secondToken, {}}, board, QStringLiteral("one"));
        QCOMPARE(changeData(other.next(QStringLiteral("postgres_changes")))
                     .value("record")
                     .toObject()
                     .value("id")
                     .toString(),
                 later);
        // Both sockets were sent the change at once; the ended session's heard nothing of it.
        QTest::qWait(200);
        QVERIFY(!first.holds(QStringLiteral("postgres_changes")));
    }

    void largeRowsTravelByKey()
    {
        const User owner = signedInUser(QStringLiteral("large"));
        const QString board = boardName();
        // A row left behind long ago by a delivery that never came is swept when a server starts.
        const QString stale = sql("INSERT INTO realtime.parked_rows (row_data, created_at) "
                                  "VALUES ('{}', now() - interval '1 day') RETURNING id::text")
                                  .value(0)
                                  .value(0);
        // Every server over the database hears each change, and each must deliver the large row.
        const ExtraServer second({}, ExtraServer::Keys::Shared);
        QVERIFY(!second.url.isEmpty());
        Socket socket;
        Socket secondSocket(QString::fromUtf8(second.key), second.url);
        for (Socket *each : {&socket, &secondSocket})
            each->join(QStringLiteral("large"), {change("*", "board=eq." + board)}, owner.accessToken);
        const QString title(20000, u'x');
        const QString id = insertItem(owner, board, title);
        for (Socket *each : {&socket, &secondSocket}) {
            QCOMPARE(changeData(each->next(QStringLiteral("postgres_changes")))
                         .value("record")
                         .toObject()
                         .value("title")
                         .toString(),
                     title);
        }
        deleteItem(owner, id);
        for (Socket *each : {&socket, &secondSocket}) {
            const QJsonObject deleted = each->next(QStringLiteral("postgres_changes"));
            QCOMPARE(changeData(deleted).value("old_record").toObject().value("id").toString(), id);
        }
        QCOMPARE(sql("SELECT count(*) FROM realtime.parked_rows WHERE id = $1", {stale.toUtf8()}).value(0).value(0),
                 QStringLiteral("0"));
    }

    // Every server over the database hears of every large row, but one with nobody listening to its
    // table leaves it where it was parked: reading it would cost the row's size again in the server
    // for each change, however many tables are written that nobody on that server follows.
    void aLargeRowNobodyListensToIsNotRead()
    {
        const User owner = signedInUser(QStringLiteral("unheard"));
        const QString board = boardName();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("ASAN_OPTIONS"),
                           environment.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":quarantine_size_mb=1"));
        const ExtraServer second({}, ExtraServer::Keys::Shared, environment);
        QVERIFY(!second.url.isEmpty());
        Socket socket(QString::fromUtf8(second.key), second.url);
        socket.join(QStringLiteral("unheard"), {change("INSERT", "board=eq." + board)}, owner.accessToken);
        // The peak from here on: what starting and joining took is not counted.
        QFile clearRefs(QStringLiteral("/proc/%1/clear_refs").arg(second.processId()));
        QVERIFY(clearRefs.open(QIODevice::WriteOnly) && clearRefs.write("5") == 1);
        clearRefs.close();
        const qint64 before = ProcessMemory::peak(second.processId());
        constexpr qint64 rowBytes = 8 << 20;
        // One writer's changes reach the hub in order: once the row heard comes, the large ones
        // before it have had their turn.
        writeAs(owner.id, "INSERT INTO public.rt_unheard (body) SELECT repeat('u', " + QByteArray::number(rowBytes)
                              + ") FROM generate_series(1, 3);"
                              "INSERT INTO public.rt_items (owner, board, title) VALUES ('"
                              + owner.id.toUtf8() + "', '" + board.toUtf8() + "', 'heard');");
        QCOMPARE(changeData(socket.next(QStringLiteral("postgres_changes"))).value("record").toObject().value("title"),
                 QJsonValue(QStringLiteral("heard")));
        const qint64 grew = ProcessMemory::peak(second.processId()) - before;
        qInfo("server peak grew by %lld KiB", grew >> 10);
        QVERIFY2(grew < rowBytes, qPrintable(QStringLiteral("grew by %1 MiB").arg(grew >> 20)));
        sql("DELETE FROM public.rt_unheard");
    }

    // Several changes to one row in one transaction reach the subscriber in order, each with the
    // row as that change left it, even though the row is gone by the time they are delivered.
    void eachChangeCarriesTheRowAsItLeftIt()
    {
        const User owner = signedInUser(QStringLiteral("snapshot"));
        const QString board = boardName();
        Socket socket;
        socket.join(QStringLiteral("snapshot"), {change("*", "board=eq." + board)}, owner.accessToken);
        const QList<QStringList> created
            = sql("WITH made AS (INSERT INTO public.rt_items (owner, board, title) VALUES ($1::uuid, $2, 'first') "
                  "RETURNING id) SELECT id::text FROM made",
                  {owner.id.toUtf8(), board.toUtf8()});
        // The three statements commit together, so every notice is delivered after all of them.
        const QByteArray id = created.value(0).value(0).toUtf8();
        sql("BEGIN; UPDATE public.rt_items SET title = 'second' WHERE id = '" + id
            + "'; UPDATE public.rt_items SET title = 'third' WHERE id = '" + id
            + "'; DELETE FROM public.rt_items WHERE id = '" + id + "'; COMMIT;");
        const auto nextStep = [&socket] {
            const QJsonObject data = changeData(socket.next(QStringLiteral("postgres_changes")));
            return data.value("type").toString() + u' ' + data.value("record").toObject().value("title").toString();
        };
        QCOMPARE(nextStep(), QStringLiteral("INSERT first"));
        // While other writers' changes keep the server busy, waiting updates of one row may be
        // merged into the later one; the row each carries is still the one that update left.
        QString step = nextStep();
        if (step == QStringLiteral("UPDATE second"))
            step = nextStep();
        QCOMPARE(step, QStringLiteral("UPDATE third"));
        QCOMPARE(nextStep(), QStringLiteral("DELETE "));
    }

    // Deleting a list deletes its entries by cascade; each entry's DELETE reaches the subscribers
    // whose filter matched it, carrying the key only.
    void cascadeDeletesReachTheirSubscribers()
    {
        const User owner = signedInUser(QStringLiteral("cascade"));
        const QString list
            = sql("INSERT INTO public.rt_lists (owner) VALUES ($1::uuid) RETURNING id::text", {owner.id.toUtf8()})
                  .value(0)
                  .value(0);
        const QString other
            = sql("INSERT INTO public.rt_lists (owner) VALUES ($1::uuid) RETURNING id::text", {owner.id.toUtf8()})
                  .value(0)
                  .value(0);
        QStringList entries;
        for (const char *note : {"one", "two"}) {
            entries.append(sql("INSERT INTO public.rt_entries (list_id, note) VALUES ($1::uuid, $2) RETURNING id::text",
                               {list.toUtf8(), note})
                               .value(0)
                               .value(0));
        }
        sql("INSERT INTO public.rt_entries (list_id, note) VALUES ($1::uuid, 'elsewhere')", {other.toUtf8()});
        Socket socket;
        const QJsonObject wanted{
            {"event", "DELETE"}, {"schema", "public"}, {"table", "rt_entries"}, {"filter", "list_id=eq." + list}};
        socket.join(QStringLiteral("cascade"), {wanted}, owner.accessToken);
        // An id written as PostgreSQL also takes it, in capitals and braces, names the same list.
        Socket spelled;
        QJsonObject spelledWanted = wanted;
        spelledWanted.insert("filter", "list_id=eq.{" + list.toUpper() + "}");
        spelled.join(QStringLiteral("cascade"), {spelledWanted}, owner.accessToken);
        sql("DELETE FROM public.rt_lists WHERE id = ANY($1::uuid[])", {("{" + list + "," + other + "}").toUtf8()});
        entries.sort();
        for (Socket *listener : {&socket, &spelled}) {
            QStringList deleted;
            for (int i = 0; i < entries.size(); ++i) {
                const QJsonObject data = changeData(listener->next(QStringLiteral("postgres_changes")));
                QCOMPARE(data.value("type").toString(), QStringLiteral("DELETE"));
                const QJsonObject old = data.value("old_record").toObject();
                QCOMPARE(old.keys(), QStringList{QStringLiteral("id")});
                deleted.append(old.value("id").toString());
            }
            deleted.sort();
            QCOMPARE(deleted, entries);
            // The entry of the other list matched no filter of this channel.
            QVERIFY(listener->next(QStringLiteral("postgres_changes")).isEmpty());
        }
    }

    void channelsPerSocketAreCapped()
    {
        const User user = signedInUser(QStringLiteral("many-channels"));
        Socket socket;
        for (int i = 0; i < 100; ++i) {
            const QJsonObject reply = socket.join(QStringLiteral("many-%1").arg(i), {change("*")}, user.accessToken);
            QCOMPARE(reply.value("payload").toObject().value("status").toString(), QStringLiteral("ok"));
        }
        const QJsonObject refused = socket.join(QStringLiteral("one-too-many"), {change("*")}, user.accessToken);
        QCOMPARE(refused.value("payload").toObject().value("status").toString(), QStringLiteral("error"));
        QCOMPARE(refused.value("payload").toObject().value("response").toObject().value("reason").toString(),
                 QStringLiteral("Too many channels"));
        // Joining again under a topic already joined replaces that channel and is not refused.
        const QJsonObject again = socket.join(QStringLiteral("many-0"), {change("*")}, user.accessToken);
        QCOMPARE(again.value("payload").toObject().value("status").toString(), QStringLiteral("ok"));
    }

    void anExpiredTokenClosesItsChannel()
    {
        const User user = signedInUser(QStringLiteral("expiring"));
        const QJsonObject claims = QJsonDocument::fromJson(QByteArray::fromBase64(user.accessToken.split('.').at(1),
                                                                                  QByteArray::Base64UrlEncoding
                                                                                      | QByteArray::OmitTrailingEquals))
                                       .object();
        QJsonObject shortLived = claims;
        shortLived.insert("exp", QDateTime::currentSecsSinceEpoch() + 2);
        Socket socket;
        const QJsonObject reply = socket.join(QStringLiteral("short"), {change("*")}, signToken(shortLived));
        QCOMPARE(reply.value("payload").toObject().value("status").toString(), QStringLiteral("ok"));
        QJsonObject notice;
        do {
            notice = socket.next(QStringLiteral("system"));
        } while (!notice.isEmpty() && notice.value("payload").toObject().value("status").toString() == "ok");
        QCOMPARE(notice.value("payload").toObject().value("message").toString(), QStringLiteral("Token has expired"));
        QCOMPARE(socket.next(QStringLiteral("phx_close")).value("topic").toString(), QStringLiteral("realtime:short"));
    }

    // Every session of an account reads the same rows: a change costs one check per account that
    // listens, however many sessions, sockets or channels it listens with.
    void aChangeIsCheckedOncePerAccount()
    {
        const User owner = signedInUser(QStringLiteral("scoped"));
        const User other = signedInUser(QStringLiteral("unscoped"));
        const QByteArray credentials = QJsonDocument(QJsonObject{{"email", owner.email}, {"password", "correct horse"}})
                                           .toJson(QJsonDocument::Compact);
        const QByteArray secondToken = request("POST", info().url + QStringLiteral("/auth/v1/token?grant_type=password"),
                                               credentials, keyHeaders())
                                           .object()
                                           .value("access_token")
                                           .toString()
                                           .toUtf8();
        const QJsonArray counted{QJsonObject{{"event", "*"}, {"schema", "public"}, {"table", "rt_counted"}}};
        Socket first;
        first.join(QStringLiteral("a"), counted, owner.accessToken);
        first.join(QStringLiteral("b"), counted, owner.accessToken);
        Socket second;
        second.join(QStringLiteral("c"), counted, secondToken);
        Socket stranger;
        stranger.join(QStringLiteral("d"), counted, other.accessToken);

        const qint64 before = checksSoFar();
        sql("INSERT INTO public.rt_counted (owner, title) VALUES ($1, 'once')", {owner.id.toUtf8()});
        QVERIFY(!second.next(QStringLiteral("postgres_changes")).isEmpty());
        QVERIFY(!first.next(QStringLiteral("postgres_changes")).isEmpty());
        QVERIFY(!first.next(QStringLiteral("postgres_changes")).isEmpty());
        QCOMPARE(checksSoFar() - before, 2);
        QVERIFY(!stranger.holds(QStringLiteral("postgres_changes")));
    }

    // A writer updating one row many times before the hub gets to it: the listener hears the row
    // as it ended, and the hub checks far fewer changes than were written.
    void aWritersUpdatesOfOneRowAreCoalesced()
    {
        const User owner = signedInUser(QStringLiteral("coalesced"));
        const QString id = sql("INSERT INTO public.rt_counted (owner, title) VALUES ($1, 'v0') RETURNING id",
                               {owner.id.toUtf8()})
                               .first()
                               .first();
        Socket listener;
        listener.join(QStringLiteral("row"),
                      {QJsonObject{{"event", "UPDATE"}, {"schema", "public"}, {"table", "rt_counted"}}},
                      owner.accessToken);
        constexpr int updates = 60;
        const qint64 before = checksSoFar();
        writeAs(owner.id, "DO $$ BEGIN FOR i IN 1.." + QByteArray::number(updates)
                              + " LOOP UPDATE public.rt_counted SET title = 'v' || i WHERE id = '" + id.toUtf8()
                              + "'; END LOOP; END $$;");
        int heard = 0;
        QString last;
        while (last != QStringLiteral("v%1").arg(updates)) {
            const QJsonObject message = listener.next(QStringLiteral("postgres_changes"));
            QVERIFY2(!message.isEmpty(), qPrintable(QStringLiteral("the last title heard was %1").arg(last)));
            last = changeData(message).value("record").toObject().value("title").toString();
            ++heard;
        }
        QVERIFY2(heard <= updates / 4, qPrintable(QStringLiteral("%1 updates heard").arg(heard)));
        QCOMPARE(checksSoFar() - before, heard);
    }

    // Writers take turns: one writer's burst leaves another's change waiting behind at most a few
    // of the burst's, not all of them. The burst's rows are slow to read, so that it is still
    // waiting when the other change comes.
    void anotherWritersChangeOvertakesABurst()
    {
        const User owner = signedInUser(QStringLiteral("overtaken"));
        const User burster = signedInUser(QStringLiteral("burster"));
        const User writer = signedInUser(QStringLiteral("writer"));
        Socket listener;
        listener.join(QStringLiteral("all"), {rtInsertsInto(QStringLiteral("rt_slow"))}, owner.accessToken);
        constexpr int burst = 300;
        writeAs(burster.id, "INSERT INTO public.rt_slow (owner, title) SELECT '" + owner.id.toUtf8()
                                + "', 'burst ' || i FROM generate_series(1, " + QByteArray::number(burst) + ") AS i;");
        writeAs(writer.id, "INSERT INTO public.rt_slow (owner, title) VALUES ('" + owner.id.toUtf8()
                               + "', 'other');");
        int burstHeardBefore = 0;
        for (;;) {
            const QJsonObject message = listener.next(QStringLiteral("postgres_changes"));
            QVERIFY(!message.isEmpty());
            if (changeData(message).value("record").toObject().value("title") == QJsonValue(QStringLiteral("other")))
                break;
            ++burstHeardBefore;
        }
        QVERIFY2(burstHeardBefore < burst / 2,
                 qPrintable(QStringLiteral("%1 of the burst came first").arg(burstHeardBefore)));
    }

    // While one writer's changes are being checked, and the check waits, another writer's change
    // is checked beside it: it arrives first, and the held changes all arrive once the check goes on.
    void anotherWritersChangePassesAHeldCheck()
    {
        const User owner = signedInUser(QStringLiteral("held-reader"));
        const User burster = signedInUser(QStringLiteral("held-burster"));
        const User writer = signedInUser(QStringLiteral("held-writer"));
        Socket listener;
        listener.join(QStringLiteral("all"),
                      {rtInsertsInto(QStringLiteral("rt_held")), rtInsertsInto(QStringLiteral("rt_counted"))},
                      owner.accessToken);
        auto held = std::make_unique<RtHeldReading>();
        constexpr int burst = 20;
        writeAs(burster.id, "INSERT INTO public.rt_held (owner, title) SELECT '" + owner.id.toUtf8()
                                + "', 'held ' || i FROM generate_series(1, " + QByteArray::number(burst) + ") AS i;");
        QVERIFY(QTest::qWaitFor(&RtHeldReading::waitedFor, waitMs));
        writeAs(writer.id,
                "INSERT INTO public.rt_counted (owner, title) VALUES ('" + owner.id.toUtf8() + "', 'other');");
        const QJsonObject first = listener.next(QStringLiteral("postgres_changes"));
        QCOMPARE(changeData(first).value("table").toString(), QStringLiteral("rt_counted"));
        held.reset();
        for (int i = 0; i < burst; ++i) {
            const QJsonObject message = listener.next(QStringLiteral("postgres_changes"));
            QVERIFY2(!message.isEmpty(), qPrintable(QStringLiteral("%1 of %2 held changes arrived").arg(i).arg(burst)));
            QCOMPARE(changeData(message).value("table").toString(), QStringLiteral("rt_held"));
        }
    }

    // A burst and another writer's change wait together for a free check lane: the burst's check
    // holds the burst alone, so that while it waits the other change is checked on the other lane
    // and arrives; the burst follows, whole, once its check goes on.
    void aBurstsCheckLeavesALaneToOtherWriters()
    {
        const User owner = signedInUser(QStringLiteral("fair-reader"));
        const User burster = signedInUser(QStringLiteral("fair-burster"));
        const User writer = signedInUser(QStringLiteral("fair-writer"));
        Socket listener;
        listener.join(QStringLiteral("all"),
                      {rtInsertsInto(QStringLiteral("rt_held")), rtInsertsInto(QStringLiteral("rt_counted")),
                       rtInsertsInto(QStringLiteral("rt_lane_held"))},
                      owner.accessToken);
        auto lanes = std::make_unique<BackendFixture::HeldReading>(rtLaneLock);
        for (int lane = 1; lane <= 2; ++lane) {
            writeAs(QUuid::createUuid().toString(QUuid::WithoutBraces),
                    "INSERT INTO public.rt_lane_held (owner, title) VALUES ('" + owner.id.toUtf8() + "', 'lane');");
            QVERIFY(QTest::qWaitFor([lane] { return BackendFixture::HeldReading::waiting(rtLaneLock) >= lane; }, waitMs));
        }
        auto burstHeld = std::make_unique<RtHeldReading>();
        constexpr int burst = 20;
        writeAs(burster.id, "INSERT INTO public.rt_held (owner, title) SELECT '" + owner.id.toUtf8()
                                + "', 'held ' || i FROM generate_series(1, " + QByteArray::number(burst) + ") AS i;");
        writeAs(writer.id,
                "INSERT INTO public.rt_counted (owner, title) VALUES ('" + owner.id.toUtf8() + "', 'other');");
        // Both wait in the backlog when the lanes come free.
        QTest::qWait(300);
        lanes.reset();
        QVERIFY(QTest::qWaitFor(&RtHeldReading::waitedFor, waitMs));
        const auto nextTable = [&listener] {
            for (;;) {
                const QJsonObject data = changeData(listener.next(QStringLiteral("postgres_changes")));
                if (data.value("table") != QJsonValue(QStringLiteral("rt_lane_held")))
                    return data.value("table").toString();
            }
        };
        QCOMPARE(nextTable(), QStringLiteral("rt_counted"));
        burstHeld.reset();
        for (int i = 0; i < burst; ++i)
            QCOMPARE(nextTable(), QStringLiteral("rt_held"));
    }

    // A channel that leaves while a change for it is being checked hears nothing of it; a channel
    // that stays does.
    void aChannelLeftDuringItsCheckHearsNothing()
    {
        const User owner = signedInUser(QStringLiteral("held-leaver"));
        const QJsonArray held{rtInsertsInto(QStringLiteral("rt_held"))};
        Socket leaving;
        leaving.join(QStringLiteral("leaving"), held, owner.accessToken);
        Socket staying;
        staying.join(QStringLiteral("staying"), held, owner.accessToken);
        auto reading = std::make_unique<RtHeldReading>();
        writeAs(owner.id, "INSERT INTO public.rt_held (owner, title) VALUES ('" + owner.id.toUtf8() + "', 'left');");
        QVERIFY(QTest::qWaitFor(&RtHeldReading::waitedFor, waitMs));
        leaving.send(QStringLiteral("realtime:leaving"), QStringLiteral("phx_leave"), {});
        QVERIFY(!leaving.next(QStringLiteral("phx_close")).isEmpty());
        reading.reset();
        QCOMPARE(changeData(staying.next(QStringLiteral("postgres_changes"))).value("record").toObject().value("title"),
                 QJsonValue(QStringLiteral("left")));
        QTest::qWait(200);
        QVERIFY(!leaving.holds(QStringLiteral("postgres_changes")));
    }

    // Two writers' bursts over rows of two owners, some rows changed more than once in one
    // transaction: each reader hears every one of its own rows and none of the other's, each row's
    // changes in the order written, each carrying the row as that change left it (waiting updates
    // of a row may merge into its later one).
    void burstsReachEachReaderInOrderAndOnlyItsOwnRows()
    {
        const User first = signedInUser(QStringLiteral("burst-first"));
        const User second = signedInUser(QStringLiteral("burst-second"));
        const QString board = boardName();
        Socket firstSocket;
        firstSocket.join(QStringLiteral("items"), {change("*", "board=eq." + board)}, first.accessToken);
        Socket secondSocket;
        secondSocket.join(QStringLiteral("items"), {change("*")}, second.accessToken);

        constexpr int rows = 120;
        const QByteArray ownerOf = "CASE WHEN i % 2 = 0 THEN '" + first.id.toUtf8() + "'::uuid ELSE '"
            + second.id.toUtf8() + "'::uuid END";
        const QByteArray numberOf = "substring(title from '^n([0-9]+)/')::int";
        // Rows 5, 10, … change again in the transaction that made them; every third row later twice.
        writeAs(first.id, "INSERT INTO public.rt_items (owner, board, title) SELECT " + ownerOf + ", '"
                              + board.toUtf8() + "', 'n' || i || '/0' FROM generate_series(1, "
                              + QByteArray::number(rows) + ") AS i; UPDATE public.rt_items SET title = "
                              "replace(title, '/0', '/1') WHERE board = '" + board.toUtf8() + "' AND " + numberOf
                              + " % 5 = 0;");
        for (const char *version : {"2", "3"}) {
            writeAs(second.id, "UPDATE public.rt_items SET title = regexp_replace(title, '/[0-9]+$', '/"
                                   + QByteArray(version) + "') WHERE board = '" + board.toUtf8() + "' AND "
                                   + numberOf + " % 3 = 0;");
        }
        const auto finalVersion = [](int row) { return row % 3 == 0 ? 3 : row % 5 == 0 ? 1 : 0; };

        for (Socket *reader : {&firstSocket, &secondSocket}) {
            const User &own = reader == &firstSocket ? first : second;
            QHash<int, int> heardVersion; // row → the version last heard
            int finished = 0;
            const int ownRows = rows / 2;
            while (finished < ownRows) {
                const QJsonObject message = reader->next(QStringLiteral("postgres_changes"));
                QVERIFY2(!message.isEmpty(), qPrintable(QStringLiteral("%1 of %2 rows complete").arg(finished).arg(ownRows)));
                const QJsonObject record = changeData(message).value("record").toObject();
                QCOMPARE(record.value("owner").toString(), own.id);
                const QStringList parts = record.value("title").toString().mid(1).split(u'/');
                const int row = parts.first().toInt();
                const int version = parts.last().toInt();
                const QString type = changeData(message).value("type").toString();
                if (!heardVersion.contains(row)) {
                    QCOMPARE(type, QStringLiteral("INSERT"));
                    QCOMPARE(version, 0);
                } else {
                    QCOMPARE(type, QStringLiteral("UPDATE"));
                    QVERIFY2(version > heardVersion.value(row), qPrintable(record.value("title").toString()));
                }
                heardVersion.insert(row, version);
                if (version == finalVersion(row))
                    ++finished;
            }
            QCOMPARE(heardVersion.size(), ownRows);
        }
    }

    void everyChangeOfARowArrivesOnceInOrder_data()
    {
        QTest::addColumn<int>("busyWriters");
        QTest::newRow("alone") << 0;
        QTest::newRow("beside busy writers") << 3;
    }

    // Rounds of insert, update and delete of one note each, every request answered before the
    // next: the owner's channel hears every change of every note once, in the order made, however
    // busy other writers keep the server.
    void everyChangeOfARowArrivesOnceInOrder()
    {
        QFETCH(int, busyWriters);
        const User owner = signedInUser(QStringLiteral("rounds"));
        const User other = signedInUser(QStringLiteral("rounds-other"));
        const QJsonArray notesOf{QJsonObject{{"event", "*"}, {"schema", "public"}, {"table", "planner_notes"},
                                             {"filter", "user_id=eq." + owner.id}}};
        Socket socket;
        socket.join(QStringLiteral("notes"), notesOf, owner.accessToken);
        // The busy writers' notes are the other user's, heard by that user, so that they are checked too.
        Socket otherSocket;
        otherSocket.join(QStringLiteral("notes"),
                         {QJsonObject{{"event", "*"}, {"schema", "public"}, {"table", "planner_notes"},
                                      {"filter", "user_id=eq." + other.id}}},
                         other.accessToken);
        const RtBusyWriters busy(busyWriters, other.id);
        const QString notes = info().url + QStringLiteral("/rest/v1/planner_notes");
        constexpr int runs = 3;
        constexpr int rounds = 50;
        for (int run = 0; run < runs; ++run) {
            QStringList ids;
            for (int round = 0; round < rounds; ++round) {
                const Reply made = request(
                    "POST", notes, R"({"title":"v1"})",
                    keyHeaders(owner.accessToken) << qMakePair(QByteArray("Prefer"), QByteArray("return=representation")));
                QCOMPARE(made.status, 201);
                const QString id = made.array().first().toObject().value("id").toString();
                ids.append(id);
                QCOMPARE(request("PATCH", notes + "?id=eq." + id, R"({"title":"v2"})", keyHeaders(owner.accessToken)).status,
                         204);
                QCOMPARE(request("DELETE", notes + "?id=eq." + id, {}, keyHeaders(owner.accessToken)).status, 204);
            }
            QHash<QString, QStringList> heard;
            for (int i = 0; i < 3 * rounds; ++i) {
                const QJsonObject data = changeData(socket.next(QStringLiteral("postgres_changes")));
                if (data.isEmpty())
                    break;
                const QString type = data.value("type").toString();
                const QJsonObject row = data.value(type == QLatin1String("DELETE") ? "old_record" : "record").toObject();
                heard[row.value("id").toString()].append(
                    (type + u' ' + row.value("title").toString()).trimmed());
            }
            QStringList lost;
            for (int round = 0; round < rounds; ++round) {
                const QStringList steps = heard.value(ids[round]);
                if (steps != QStringList{"INSERT v1", "UPDATE v2", "DELETE"})
                    lost.append(QStringLiteral("round %1: %2").arg(round + 1).arg(steps.join(QStringLiteral(", "))));
            }
            if (!lost.isEmpty()) {
                // Late or lost: what still arrives within a minute, and when, tells the two apart.
                QElapsedTimer waited;
                waited.start();
                int late = 0;
                qint64 lastMs = 0;
                while (waited.elapsed() < 60000
                       && !changeData(socket.next(QStringLiteral("postgres_changes"), 60000 - int(waited.elapsed()))).isEmpty()) {
                    ++late;
                    lastMs = waited.elapsed();
                }
                QFAIL(qPrintable(QStringLiteral("run %1: %2 (then %3 more within %4 ms)")
                                     .arg(run + 1)
                                     .arg(lost.join(QStringLiteral("; ")))
                                     .arg(late)
                                     .arg(lastMs)));
            }
            QVERIFY(!socket.holds(QStringLiteral("postgres_changes")));
        }
    }

    // A checklist item added just after its card moved to another workspace is judged with the
    // card where it now is: a member of the first workspace only never hears of it, even when the
    // card's earlier change is checked in the same batch as the item.
    void aChangeIsJudgedByTheRowsAsTheyStoodWhenItWasMade()
    {
        const User owner = signedInUser(QStringLiteral("mover"));
        const User member = signedInUser(QStringLiteral("left-behind"));
        const QString card = workspaceCard(owner, member);
        const QString firstWorkspace = one("SELECT b.organization_id FROM public.planner_boards b JOIN "
                                           "public.planner_cards c ON c.board_id = b.id WHERE c.id = $1",
                                           {card.toUtf8()});
        const QString stayingCard = one("INSERT INTO public.planner_cards (board_id, user_id) SELECT board_id, user_id "
                                        "FROM public.planner_cards WHERE id = $1 RETURNING id",
                                        {card.toUtf8()});
        const QByteArray secondWorkspace
            = one("INSERT INTO public.organizations (name, owner_id) VALUES ('elsewhere', $1) RETURNING id",
                  {owner.id.toUtf8()})
                  .toUtf8();
        const QByteArray secondBoard = one("INSERT INTO public.planner_boards (user_id, organization_id, title) "
                                           "VALUES ($1, $2, 'moved to') RETURNING id",
                                           {owner.id.toUtf8(), secondWorkspace})
                                           .toUtf8();
        sql("UPDATE public.planner_cards SET organization_id = $2 WHERE id IN ($1, $3)",
            {card.toUtf8(), firstWorkspace.toUtf8(), stayingCard.toUtf8()});
        Socket memberSocket;
        memberSocket.join(QStringLiteral("card"),
                          {QJsonObject{{"event", "*"}, {"schema", "public"}, {"table", "planner_cards"}},
                           QJsonObject{{"event", "INSERT"}, {"schema", "public"}, {"table", "planner_card_checklist_items"}}},
                          member.accessToken);
        Socket heldSocket;
        heldSocket.join(QStringLiteral("held"), {rtInsertsInto(QStringLiteral("rt_held"))}, owner.accessToken);

        // Both check lanes wait, each on a change of its own writer, while the card's two changes
        // and the item wait behind them.
        auto held = std::make_unique<RtHeldReading>();
        for (int lane = 1; lane <= 2; ++lane) {
            writeAs(QUuid::createUuid().toString(QUuid::WithoutBraces),
                    "INSERT INTO public.rt_held (owner, title) VALUES ('" + owner.id.toUtf8() + "', 'lane');");
            QVERIFY(QTest::qWaitFor([lane] { return rtHeldReadingsWaiting() >= lane; }, waitMs));
        }
        writeAs(owner.id, "UPDATE public.planner_cards SET title = 'before the move' WHERE id = '" + card.toUtf8() + "';");
        writeAs(owner.id, "UPDATE public.planner_cards SET organization_id = '" + secondWorkspace + "', board_id = '"
                              + secondBoard + "' WHERE id = '" + card.toUtf8() + "';");
        writeAs(member.id,
                "INSERT INTO public.planner_card_checklist_items (card_id, title) VALUES ('" + card.toUtf8()
                    + "', 'moved along'); INSERT INTO public.planner_card_checklist_items (card_id, title) VALUES ('"
                    + stayingCard.toUtf8() + "', 'marker');");
        QTest::qWait(100);
        held.reset();

        for (;;) {
            const QJsonObject data = changeData(memberSocket.next(QStringLiteral("postgres_changes")));
            QVERIFY2(!data.isEmpty(), "the marker never came");
            if (data.value("table") != QJsonValue(QStringLiteral("planner_card_checklist_items")))
                continue;
            const QString title = data.value("record").toObject().value("title").toString();
            QVERIFY2(title == QStringLiteral("marker"), qPrintable(title + QStringLiteral(" reached a member it was hidden from")));
            break;
        }
    }

    // A writer whose waiting changes outgrow what the server keeps for it loses its oldest: every
    // channel listening to that table is told so on its topic, and a channel on another table is not.
    void aChannelOwedDroppedChangesIsTold()
    {
        const User owner = signedInUser(QStringLiteral("runaway-reader"));
        Socket heldSocket;
        heldSocket.join(QStringLiteral("held"), {rtInsertsInto(QStringLiteral("rt_held"))}, owner.accessToken);
        Socket otherSocket;
        otherSocket.join(QStringLiteral("items"), {change("*")}, owner.accessToken);
        for (Socket *each : {&heldSocket, &otherSocket}) {
            QCOMPARE(each->next(QStringLiteral("system")).value("payload").toObject().value("status").toString(),
                     QStringLiteral("ok"));
        }
        auto held = std::make_unique<RtHeldReading>();
        const QByteArray insert = "INSERT INTO public.rt_held (owner, title) SELECT '" + owner.id.toUtf8()
            + "', 'runaway' FROM generate_series(1, ";
        writeAs(QStringLiteral("runaway"), insert + "1);");
        QVERIFY(QTest::qWaitFor(&RtHeldReading::waitedFor, waitMs));
        // The first change is being checked; the rest wait behind it, more than are kept.
        writeAs(QStringLiteral("runaway"), insert + "10020);");
        // The server can drop a change only once it has heard more than it keeps: the database hands
        // over ten thousand notices first, which on a loaded machine takes it several seconds.
        const QJsonObject told = heldSocket.next(QStringLiteral("system"), 6 * waitMs);
        QCOMPARE(told.value("topic").toString(), QStringLiteral("realtime:held"));
        const QJsonObject payload = told.value("payload").toObject();
        QCOMPARE(payload.value("status").toString(), QStringLiteral("error"));
        QCOMPARE(payload.value("extension").toString(), QStringLiteral("postgres_changes"));
        QCOMPARE(payload.value("channel").toString(), QStringLiteral("held"));
        QVERIFY(!payload.value("message").toString().isEmpty());
        QCOMPARE(told.value("join_ref").toString(), QStringLiteral("1"));
        QVERIFY(!otherSocket.holds(QStringLiteral("system")));
        heldSocket.socket().close();
        otherSocket.socket().close();
        held.reset();
    }

    // A member hears of their own membership (a role change, their removal) and of their workspace
    // (a rename) through the filters a Team screen uses; teammates hear of each other while they
    // share the workspace; someone outside it hears of nobody's membership but its removal's key.
    void membershipChangesReachTheMemberTheyConcern()
    {
        const User owner = signedInUser(QStringLiteral("team-owner"));
        const User member = signedInUser(QStringLiteral("team-member"));
        const User teammate = signedInUser(QStringLiteral("team-mate"));
        const User stranger = signedInUser(QStringLiteral("team-stranger"));
        const QString card = workspaceCard(owner, member);
        const QByteArray org
            = one("SELECT b.organization_id FROM public.planner_boards b JOIN public.planner_cards c ON c.board_id = b.id "
                  "WHERE c.id = $1",
                  {card.toUtf8()})
                  .toUtf8();
        sql("INSERT INTO public.organization_members (organization_id, user_id, role, status) VALUES ($1, $2, 'editor', "
            "'active')",
            {org, teammate.id.toUtf8()});
        const auto membersOf = [](const QString &filter) {
            return QJsonObject{{"event", "*"}, {"schema", "public"}, {"table", "organization_members"}, {"filter", filter}};
        };
        Socket memberSocket;
        memberSocket.join(QStringLiteral("me"),
                          {membersOf("user_id=eq." + member.id), membersOf("organization_id=eq." + QString::fromUtf8(org)),
                           QJsonObject{{"event", "UPDATE"}, {"schema", "public"}, {"table", "organizations"},
                                       {"filter", "id=eq." + QString::fromUtf8(org)}}},
                          member.accessToken);
        Socket teammateSocket;
        teammateSocket.join(QStringLiteral("team"), {membersOf("organization_id=eq." + QString::fromUtf8(org))}, teammate.accessToken);
        Socket strangerSocket;
        strangerSocket.join(QStringLiteral("all"),
                            {QJsonObject{{"event", "*"}, {"schema", "public"}, {"table", "organization_members"}}},
                            stranger.accessToken);
        // The memberships made just before joining may still be on their way when a loaded
        // machine finishes the joins; they are not what this test listens for.
        const auto next = [](Socket &socket) {
            QJsonObject data;
            do
                data = changeData(socket.next(QStringLiteral("postgres_changes")));
            while (data.value("type").toString() == QLatin1String("INSERT"));
            const QJsonObject row = data.value("record").toObject();
            return QStringList{data.value("table").toString(), data.value("type").toString(),
                               row.value("role").toString() + row.value("name").toString()};
        };

        sql("UPDATE public.organization_members SET role = 'editor' WHERE organization_id = $1 AND user_id = $2",
            {org, member.id.toUtf8()});
        QCOMPARE(next(memberSocket), (QStringList{"organization_members", "UPDATE", "editor"}));
        QCOMPARE(next(teammateSocket), (QStringList{"organization_members", "UPDATE", "editor"}));

        sql("UPDATE public.organizations SET name = 'renamed' WHERE id = $1", {org});
        QCOMPARE(next(memberSocket), (QStringList{"organizations", "UPDATE", "renamed"}));

        const QString membership = one("SELECT id FROM public.organization_members WHERE organization_id = $1 AND "
                                       "user_id = $2",
                                       {org, member.id.toUtf8()});
        sql("DELETE FROM public.organization_members WHERE id = $1", {membership.toUtf8()});
        // A deletion carries only the row's id, so every listener of the table hears each one:
        // other suites' removals on the shared backend may come first.
        for (Socket *told : {&memberSocket, &teammateSocket, &strangerSocket}) {
            QJsonObject removed;
            do
                removed = changeData(told->next(QStringLiteral("postgres_changes")));
            while (!removed.isEmpty() && removed.value("type").toString() == QLatin1String("DELETE")
                   && removed.value("old_record").toObject() != QJsonObject{{"id", membership}});
            QCOMPARE(removed.value("type").toString(), QStringLiteral("DELETE"));
            QCOMPARE(removed.value("old_record").toObject(), (QJsonObject{{"id", membership}}));
        }

        // Once removed, the member no longer hears of the workspace's members; the teammate does.
        sql("UPDATE public.organization_members SET role = 'viewer' WHERE organization_id = $1 AND user_id = $2",
            {org, teammate.id.toUtf8()});
        QCOMPARE(next(teammateSocket), (QStringList{"organization_members", "UPDATE", "viewer"}));
        // Other suites' removals may still reach every listener by their bare keys.
        const auto carriesARow = [](const QJsonObject &message) {
            return changeData(message).value("type").toString() != QLatin1String("DELETE");
        };
        QTest::qWait(200);
        QVERIFY(!memberSocket.holds(QStringLiteral("postgres_changes"), carriesARow));
        QVERIFY(!strangerSocket.holds(QStringLiteral("postgres_changes"), carriesARow));
    }

    void aWrongKeyIsTurnedAway()
    {
        Socket socket(QStringLiteral("not-the-key"));
        QTRY_COMPARE_WITH_TIMEOUT(socket.socket().state(), QAbstractSocket::UnconnectedState, waitMs);
    }
};

QTEST_GUILESS_MAIN(RealtimeTest)
#include "tst_realtime.moc"
