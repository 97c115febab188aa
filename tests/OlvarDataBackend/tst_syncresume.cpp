// Creates queued while the backend could not be reached go as soon as it answers again: after
// any REST answer, or once realtime has connected again, not at the next launch.

#include "AuthSessionHarness.h"

#include "OlvarData/PendingOps/PendingOps.h"
#include "OlvarData/PendingOps/SyncStatus.h"

#include "OlvarCore/Rules/DateKey.h"
#include "Platform/BackendClient/PostgrestQuery.h"
#include "Platform/BackendClient/RealtimeClient.h"

#include <QTest>

using namespace AuthSessionHarness;

class TestSyncResume : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { isolateProcess(); }

    void theQueueDrainsWhenTheBackendAnswersAgain_data()
    {
        QTest::addColumn<bool>("realtime");
        QTest::newRow("a REST answer") << false;
        QTest::newRow("realtime connected") << true;
    }

    void theQueueDrainsWhenTheBackendAnswersAgain()
    {
        QFETCH(bool, realtime);
        const BackendFixture::User user
            = BackendFixture::signedInUser(QStringLiteral("resume%1").arg(int(realtime)), password);
        Session s;
        await(s->signIn(user.email, password, std::nullopt));
        QVERIFY(s->state().isSignedIn());
        QTest::qWait(300); // what the sign-in started has answered

        // A task written while the backend could not be reached waits in the queue.
        PlannerTodo todo;
        todo.id = PendingOps::makeTempID();
        todo.userId = user.id;
        todo.title = QStringLiteral("written in the tunnel");
        todo.plannedForDate = DateKey::format(QDateTime::currentDateTime(), DateKey::gregorianLocal());
        PendingOps &queue = PendingOps::shared();
        queue.enqueue(PendingOp::todo(todo));
        QVERIFY(queue.status()->offline());
        QCOMPARE(queue.status()->waiting(), 1);

        BackendClient *client = s.supabase->client();
        if (realtime) {
            client->realtime()->disconnectSocket();
            client->realtime()->connectSocket();
        } else {
            PostgrestQuery query(QStringLiteral("planner_boards"), client);
            query.select().limit(1);
            await(query.execute());
        }
        const auto stored = [&] {
            return BackendFixture::sql("SELECT title FROM public.planner_todos WHERE user_id = $1::uuid",
                                       {user.id.toUtf8()});
        };
        QTRY_COMPARE_WITH_TIMEOUT(stored().size(), 1, 10'000);
        QCOMPARE(stored().first().first(), todo.title);
        QTRY_VERIFY(queue.ops().isEmpty());
        QVERIFY(!queue.status()->offline());
        QCOMPARE(queue.status()->waiting(), 0);
        await(s->signOut());
    }
};

QTEST_GUILESS_MAIN(TestSyncResume)
#include "tst_syncresume.moc"
