/*
 * Ticks a task from the widget and checks three things afterwards: the stored snapshot, the row in
 * the database and the number of widget reloads. A test saves a sign-in and a snapshot, runs the
 * intent to its end, then reads the snapshot back. Successful ticks go to a local backend with
 * real users and rows, while refusals and broken connections come from a small server on the
 * loopback address. The widget's group folder is shared by all the tests and emptied before each
 * one, so nothing saved earlier can decide a result.
 */
#include "OlvarWidgets/ToggleTodoIntent.h"

#include "OlvarCore/AppGroup/WidgetAuthStore.h"
#include "tests/LocalBackend/BackendFixture.h"
#include "tests/Support/AwaitTask.h"
#include "tests/Support/WidgetGroupFolder.h"

#include <QNetworkAccessManager>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimeZone>

#include <cmath>
#include <QTest>

namespace {
// A stand-in server that answers the way a test needs: a status, or a dropped connection. It
// counts the connections it was asked for, and may hold the answer until the test lets it go.
class StandInServer : public QObject
{
public:
    enum class Answer { Status, Drop };

    explicit StandInServer(Answer answer, int status = 500)
        : m_answer(answer)
        , m_status(status)
    {
        // No port is named, so the system picks a free one, and url() reads it back from the
        // server.
        m_server.listen(QHostAddress::LocalHost);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                ++connections;
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
                    // A request may arrive in several reads. The bytes are gathered until the
                    // blank line that ends the headers, and the body is not waited for.
                    m_request += socket->readAll();
                    if (!m_request.contains("\r\n\r\n"))
                        return;
                    m_waiting = socket;
                    if (!held)
                        release();
                });
            }
        });
    }

    QString url() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()); }
    bool isWaiting() const { return m_waiting != nullptr; }

    // Answers the request that arrived.
    void release()
    {
        // The member is cleared before answering, so a second call finds nothing to answer and
        // returns. As a QPointer it is also null if the socket was deleted while the answer was
        // held.
        QTcpSocket *socket = m_waiting;
        m_waiting = nullptr;
        if (!socket)
            return;
        if (m_answer == Answer::Drop) {
            // abort() closes at once without a byte of reply, so the client sees the connection
            // fail after it has sent its request.
            socket->abort();
            return;
        }
        // A length of zero and a closing connection make this a complete answer without a body.
        // The reason phrase is the same for any status, since the number is what counts.
        socket->write(QStringLiteral("HTTP/1.1 %1 Refused\r\nContent-Length: 0\r\nConnection: close\r\n\r\n")
                          .arg(m_status)
                          .toUtf8());
        // Closes only after the bytes written above have gone out, where abort() would discard
        // them.
        socket->disconnectFromHost();
    }

    int connections = 0;
    bool held = false;

private:
    QTcpServer m_server;
    Answer m_answer;
    int m_status;
    QByteArray m_request;
    QPointer<QTcpSocket> m_waiting;
};

// The overdue count is fixed at one, so that a tick which wrongly touched it would show up in a
// comparison.
WidgetSnapshot dayWith(const QList<WidgetSnapshot::Todo> &todos, int open, int done)
{
    WidgetSnapshot s;
    s.todayTodos = todos;
    s.openCount = open;
    s.doneCount = done;
    s.overdueCount = 1;
    s.userID = QStringLiteral("u");
    s.todayKey = QStringLiteral("2026-03-10");
    return s;
}
} // namespace

class TestToggleTodoIntent : public QObject
{
    Q_OBJECT

    WidgetGroupFolder m_group;
    QNetworkAccessManager m_network;
    int m_reloads = 0;

    // Runs one tick to its end, the server's answer and any undo included, so callers may check
    // the results at once. The reload count starts from zero on each run and covers that tick
    // alone.
    void run(const QString &todoID)
    {
        m_reloads = 0;
        await(ToggleTodoIntent(todoID).perform(m_network, [this] { ++m_reloads; }));
    }
    void signIn(const QString &url, const QByteArray &accessToken = "access")
    {
        await(WidgetAuthStore::save(SharedAuth(url, BackendFixture::info().key, QString::fromUtf8(accessToken),
                                               QStringLiteral("refresh"), 0, QStringLiteral("u"))));
    }
    // A task of the user's, planned for today, as the application would have stored it.
    static QString seedTask(const BackendFixture::User &user, const QString &title, const QByteArray &recurrence = {})
    {
        // An empty recurrence is turned into SQL null by nullif before the cast, because an empty
        // string is not valid JSON. The single value returned is the new row's id.
        return BackendFixture::sql("INSERT INTO public.planner_todos (user_id, title, planned_for_date, recurrence) "
                                   "VALUES ($1, $2, current_date, nullif($3, '')::jsonb) RETURNING id",
                                   {user.id.toUtf8(), title.toUtf8(), recurrence})
            .first()
            .first();
    }
    // The row's completion in whole seconds since 1970, or empty when it is open; a stored
    // fraction would show as one.
    static QString completedAt(const QString &id)
    {
        return BackendFixture::sql("SELECT coalesce(extract(epoch from completed_at)::text, '') "
                                   "FROM public.planner_todos WHERE id = $1",
                                   {id.toUtf8()})
            .first()
            .first();
    }

private slots:
    void initTestCase() { m_group.prepare(); }
    // Qt Test calls this before every data row too. The row without a sign-in copy depends on it,
    // since the rows before it have saved one.
    void init() { m_group.empty(); }

    void flipAndUndoMoveTheCounters_data()
    {
        QTest::addColumn<bool>("completed");
        QTest::addColumn<int>("open");
        QTest::addColumn<int>("done");
        QTest::addColumn<int>("openAfter");
        QTest::addColumn<int>("doneAfter");
        QTest::newRow("open task") << false << 2 << 1 << 1 << 2;
        QTest::newRow("completed task") << true << 2 << 1 << 3 << 0;
        // The counters stop at zero. Reopening adds one to the open count, while the done count
        // would fall to -1 and is held at 0. The next row is the mirror image, with the open count
        // held.
        QTest::newRow("reopened with no done count") << true << 0 << 0 << 1 << 0;
        QTest::newRow("completed with no open count") << false << 0 << 0 << 0 << 1;
    }
    void flipAndUndoMoveTheCounters()
    {
        QFETCH(bool, completed);
        QFETCH(int, open);
        QFETCH(int, done);
        QFETCH(int, openAfter);
        QFETCH(int, doneAfter);
        // Two items share the id: only the first flips.
        WidgetSnapshot s = dayWith({{"a", "A", completed, 1}, {"a", "A again", completed, 1}}, open, done);
        // The value returned is the state before the flip, which is what undo needs in order to
        // put it back.
        QCOMPARE(ToggleTodoIntent::flip(s, QStringLiteral("a")), std::optional(completed));
        QCOMPARE(s.todayTodos[0].isCompleted, !completed);
        QCOMPARE(s.todayTodos[1].isCompleted, completed);
        QCOMPARE(s.openCount, openAfter);
        QCOMPARE(s.doneCount, doneAfter);
        QCOMPARE(s.overdueCount, 1);
        QVERIFY(ToggleTodoIntent::undo(s, QStringLiteral("a"), completed));
        QCOMPARE(s.todayTodos[0].isCompleted, completed);
        // A second undo finds the item already in the state asked for and reports that it changed
        // nothing. That answer keeps the counters from moving twice.
        QVERIFY(!ToggleTodoIntent::undo(s, QStringLiteral("a"), completed));
        QVERIFY(!ToggleTodoIntent::flip(s, QStringLiteral("missing")));
    }

    void idsAndTimestamps()
    {
        QVERIFY(ToggleTodoIntent::isCanonicalUuid(QStringLiteral("0b6c1c8e-0000-4000-8000-00000000000A")));
        QVERIFY(ToggleTodoIntent::isCanonicalUuid(QStringLiteral("0b6c1c8e-0000-4000-8000-00000000000a")));
        // The whole text has to be the id. A prefix, braces, anything after the last digit or
        // missing dashes make it fail, while the hex digits may be in either case.
        QVERIFY(!ToggleTodoIntent::isCanonicalUuid(QStringLiteral("temp-0b6c1c8e-0000-4000-8000-00000000000a")));
        QVERIFY(!ToggleTodoIntent::isCanonicalUuid(QStringLiteral("{0b6c1c8e-0000-4000-8000-00000000000a}")));
        QVERIFY(!ToggleTodoIntent::isCanonicalUuid(QStringLiteral("0b6c1c8e-0000-4000-8000-00000000000a&x=1")));
        QVERIFY(!ToggleTodoIntent::isCanonicalUuid(QStringLiteral("0b6c1c8e00004000800000000000000a")));
        const QDateTime moment(QDate(2026, 3, 10), QTime(8, 5, 9, 123), QTimeZone("Europe/Paris"));
        // Paris is one hour ahead of UTC in March, so 08:05:09.123 becomes 07:05:09Z, and the
        // milliseconds are dropped rather than rounded.
        QCOMPARE(ToggleTodoIntent::completedAtText(moment), QStringLiteral("2026-03-10T07:05:09Z"));
    }

    void tickReachesTheServerAndBack()
    {
        const BackendFixture::User user = BackendFixture::signedInUser(QStringLiteral("widget-tick"));
        const QString id = seedTask(user, QStringLiteral("Cut the teaser"));
        signIn(BackendFixture::info().url, user.accessToken);
        WidgetSnapshotStore::save(dayWith({{id, "Cut the teaser", false, 2}}, 1, 0));
        // One second early, because the stored time is cut to whole seconds and could otherwise
        // seem to lie before the tick. The upper bound below has a second to spare as well.
        const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
        run(id);
        QCOMPARE(m_reloads, 2);
        const WidgetSnapshot after = *WidgetSnapshotStore::load();
        QVERIFY(after.todayTodos[0].isCompleted);
        QCOMPARE(after.openCount, 0);
        QCOMPARE(after.doneCount, 1);
        bool read = false;
        // An open row gives empty text, which does not parse. The flag tells that case apart from
        // a real zero.
        const double stored = completedAt(id).toDouble(&read);
        const bool whole = read && stored == std::floor(stored);
        QVERIFY2(whole && stored >= before.toSecsSinceEpoch()
                     && stored <= QDateTime::currentDateTimeUtc().toSecsSinceEpoch() + 1,
                 qPrintable(completedAt(id)));

        // And back: the row's completion is cleared.
        run(id);
        // The second tick starts from the snapshot the first one left, where the task is
        // completed, so the same call now reopens it.
        QCOMPARE(completedAt(id), QString());
        QCOMPARE(WidgetSnapshotStore::load()->openCount, 1);
    }

    void repeatingTaskFollowsItsSeries()
    {
        const BackendFixture::User user = BackendFixture::signedInUser(QStringLiteral("widget-series"));
        const QString id = seedTask(user, QStringLiteral("Water plants"), R"({"freq":"daily","interval":1})");
        signIn(BackendFixture::info().url, user.accessToken);
        WidgetSnapshotStore::save(dayWith({{id, "Water plants", false, 0}}, 1, 0));
        run(id);
        // Completing a repeating task makes the row for its next occurrence and links to it.
        // Subtracting two dates gives whole days in PostgreSQL, so a daily task planned for today
        // must answer 1.
        const QList<QStringList> next = BackendFixture::sql(
            "SELECT recurrence_next_id::text, (SELECT planned_for_date - current_date FROM public.planner_todos n "
            "WHERE n.id = t.recurrence_next_id) FROM public.planner_todos t WHERE t.id = $1",
            {id.toUtf8()});
        QVERIFY(!next.first().first().isEmpty());
        QCOMPARE(next.first().at(1), QStringLiteral("1"));
        // Reopening from the widget takes the untouched next occurrence back, as in the application.
        run(id);
        // Only the original task may remain. A count of two would mean that the next occurrence
        // outlived the completion that made it.
        QCOMPARE(BackendFixture::sql("SELECT count(*) FROM public.planner_todos WHERE user_id = $1",
                                     {user.id.toUtf8()})
                     .first()
                     .first(),
                 QStringLiteral("1"));
    }

    void refusedTicksAreUndone_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::newRow("401") << "401";
        QTest::newRow("500") << "500";
        QTest::newRow("connection dropped mid-request") << "drop";
        QTest::newRow("nothing listens") << "closed";
        QTest::newRow("no sign-in copy") << "signed-out";
        QTest::newRow("temporary id") << "temp";
        QTest::newRow("address not http") << "ftp";
    }
    void refusedTicksAreUndone()
    {
        QFETCH(QString, setup);
        const bool drops = setup == QLatin1String("drop");
        // The server stands in every row, even where the tick should never reach it, so that its
        // count can prove no connection was made. Rows that name no status get 500.
        StandInServer server(drops ? StandInServer::Answer::Drop : StandInServer::Answer::Status,
                             setup == QLatin1String("401") ? 401 : 500);
        QString id = QStringLiteral("0b6c1c8e-0000-4000-8000-00000000000a");
        if (setup == QLatin1String("temp"))
            id = QStringLiteral("temp-") + id;
        if (setup == QLatin1String("closed")) {
            // Listening for a moment finds a free port, and closing it again leaves an address
            // where a connection is refused.
            QTcpServer probe;
            probe.listen(QHostAddress::LocalHost);
            const quint16 port = probe.serverPort();
            probe.close();
            signIn(QStringLiteral("http://127.0.0.1:%1").arg(port));
        } else if (setup == QLatin1String("ftp")) {
            // The port is the last part of the server's address after a colon. Pointing the ftp
            // address at the live server means that a connection made in spite of the scheme would
            // be counted.
            signIn(QStringLiteral("ftp://127.0.0.1:%1").arg(server.url().section(':', -1)));
        } else if (setup != QLatin1String("signed-out")) {
            signIn(server.url());
        }
        const WidgetSnapshot before = dayWith({{id, "Post the Reel", false, 3}}, 1, 0);
        WidgetSnapshotStore::save(before);
        run(id);
        // Two reloads even where no request goes out: the widget is told about the tick and again
        // about its undoing.
        QCOMPARE(m_reloads, 2);
        // The whole snapshot is compared, so the counters and the other fields must be back as
        // well as the tick itself.
        QCOMPARE(*WidgetSnapshotStore::load(), before);
        const bool asks = setup == QLatin1String("401") || setup == QLatin1String("500") || drops;
        // The HTTP loader tries a dropped connection once more before it gives up.
        QVERIFY2(asks ? server.connections >= 1 : server.connections == 0, qPrintable(QString::number(server.connections)));
    }

    // The backend answers 2xx to an update that reached no row: the tick is undone all the same.
    void aTickThatReachesNoRowIsUndone_data()
    {
        QTest::addColumn<bool>("othersTask");
        QTest::newRow("task deleted meanwhile") << false;
        QTest::newRow("another user's task") << true;
    }
    void aTickThatReachesNoRowIsUndone()
    {
        QFETCH(bool, othersTask);
        const BackendFixture::User user = BackendFixture::signedInUser(QStringLiteral("widget-gone"));
        const BackendFixture::User other = BackendFixture::signedInUser(QStringLiteral("widget-other"));
        const QString id = seedTask(othersTask ? other : user, QStringLiteral("Film B-roll"));
        // The row goes after its id is known and before the tick, so the snapshot still lists a
        // task that the backend no longer has.
        if (!othersTask)
            BackendFixture::sql("DELETE FROM public.planner_todos WHERE id = $1", {id.toUtf8()});
        signIn(BackendFixture::info().url, user.accessToken);
        const WidgetSnapshot before = dayWith({{id, "Film B-roll", false, 1}}, 1, 0);
        WidgetSnapshotStore::save(before);
        run(id);
        QCOMPARE(m_reloads, 2);
        QCOMPARE(*WidgetSnapshotStore::load(), before);
        // The other user's row still exists and must still be open. In the deleted case there is
        // no row left to read.
        if (othersTask)
            QCOMPARE(completedAt(id), QString());
    }

    void undoLeavesARewriteThatAlreadyShowsThePreviousState()
    {
        StandInServer server(StandInServer::Answer::Status, 503);
        // Holding the answer keeps the tick suspended between its first write and its undo, which
        // leaves room for the other write below.
        server.held = true;
        signIn(server.url());
        const QString id = QStringLiteral("0b6c1c8e-0000-4000-8000-00000000000b");
        WidgetSnapshotStore::save(dayWith({{id, "Reply to brand DM", false, 0}}, 1, 0));
        m_reloads = 0;
        bool done = false;
        // Named, so that the captures outlive the coroutine's suspensions.
        const auto tick = [&]() -> QCoro::Task<void> {
            co_await ToggleTodoIntent(id).perform(m_network, [this] { ++m_reloads; });
            done = true;
        };
        // The task runs up to its first suspension as soon as it is called, and is kept in a
        // variable while the event loop carries it further.
        QCoro::Task<void> running = tick();
        // Waits in the event loop until the request has arrived. A plain check would fail, because
        // the network needs the loop to run.
        QTRY_VERIFY(server.isWaiting());
        // The snapshot shows the tick while the server has not answered yet, so the widget does
        // not wait for the network.
        QVERIFY(WidgetSnapshotStore::load()->todayTodos[0].isCompleted);
        // The application writes its own picture of the day meanwhile, the task still open.
        WidgetSnapshot rewritten = dayWith({{id, "Reply to brand DM", false, 0}, {"t2", "New", false, 0}}, 2, 0);
        rewritten.updatedAt = 42;
        WidgetSnapshotStore::save(rewritten);
        const QFileInfo file(m_group.filePath(QStringLiteral("widget-snapshot.json")));
        const QDateTime written = file.lastModified();
        server.release();
        QTRY_VERIFY(done);
        QCOMPARE(*WidgetSnapshotStore::load(), rewritten);
        // Equal contents alone would not reveal a needless second write of the same data, but the
        // file's time does. A new QFileInfo is built because the first one may answer from its
        // cache.
        QCOMPARE(QFileInfo(file.filePath()).lastModified(), written);
        QCOMPARE(m_reloads, 2);
    }

    void unknownTaskChangesNothing()
    {
        // This status would accept the tick, so an unchanged snapshot here cannot be the result of
        // an undo.
        StandInServer server(StandInServer::Answer::Status, 204);
        signIn(server.url());
        const WidgetSnapshot before = dayWith({{"a", "A", false, 0}}, 1, 0);
        WidgetSnapshotStore::save(before);
        run(QStringLiteral("0b6c1c8e-0000-4000-8000-00000000000c"));
        QCOMPARE(m_reloads, 0);
        QCOMPARE(server.connections, 0);
        QCOMPARE(*WidgetSnapshotStore::load(), before);
        // With no snapshot at all, even the id that was listed a moment ago has nothing to flip,
        // and no reload is asked for.
        WidgetSnapshotStore::clear();
        run(QStringLiteral("a"));
        QCOMPARE(m_reloads, 0);
    }
};

// No widget is drawn here, so a core application is enough. It still supplies the event loop that
// the sockets and the coroutines need.
QTEST_GUILESS_MAIN(TestToggleTodoIntent)
#include "tst_toggletodointent.moc"
