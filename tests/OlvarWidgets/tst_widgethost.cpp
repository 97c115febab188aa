/*
 * Checks when a WidgetHost reads the shared snapshot again, with a group folder and a private
 * session bus standing in for the desktop. initTestCase stores the sign-in of user u-1 and a first
 * snapshot; the tests then save snapshots or broadcast a reload and count the reloaded signal. The
 * folder is shared between the tests, so the second one starts with what the first left there.
 */
#include "OlvarWidgets/WidgetHost.h"

#include "OlvarApp/Shell/WidgetReloadBroadcast.h"
#include "OlvarCore/AppGroup/WidgetAuthStore.h"
#include "OlvarCore/Rules/DateKey.h"
#include "tests/Support/AwaitTask.h"
#include "tests/Support/PrivateSessionBus.h"
#include "tests/Support/WidgetGroupFolder.h"

#include <QSignalSpy>
#include <QTest>

namespace {
WidgetSnapshot today(int open)
{
    WidgetSnapshot s;
    s.openCount = open;
    s.userID = QStringLiteral("u-1");
    s.todayKey = DateKey::format(QDateTime::currentDateTime(), DateKey::gregorianLocal());
    return s;
}
} // namespace

class TestWidgetHost : public QObject
{
    Q_OBJECT

    WidgetGroupFolder m_group;
    PrivateSessionBus m_bus;

private slots:
    void initTestCase()
    {
        m_group.prepare();
        QVERIFY(m_bus.isRunning());
        await(WidgetAuthStore::save(SharedAuth(QStringLiteral("http://127.0.0.1:1"), QStringLiteral("k"),
                                               QStringLiteral("a"), QStringLiteral("r"), 0, QStringLiteral("u-1"))));
        WidgetSnapshotStore::save(today(1));
    }

    void readsAtStartThenOnceForABurstOfWrites()
    {
        WidgetHost host;
        QSignalSpy reloads(&host, &WidgetHost::reloaded);
        host.start(m_bus.connect());
        QTRY_COMPARE(reloads.size(), 1);
        QCOMPARE(host.current().snapshot->openCount, 1);
        QVERIFY(host.current().isToday);
        QCOMPARE(host.timeline().entries.size(), 2);

        // The application replaces the file three times in a row: one read, after the pause.
        for (int open : {2, 3, 4})
            WidgetSnapshotStore::save(today(open));
        QTRY_COMPARE(reloads.size(), 2);
        QCOMPARE(host.current().snapshot->openCount, 4);
        // Three debounce periods leave time for a surplus read of the same burst, which would show
        // up here as a third reload.
        QTest::qWait(WidgetHost::debounceMs * 3);
        QCOMPARE(reloads.size(), 2);

        // A snapshot of another user is not drawn.
        WidgetSnapshot other = today(5);
        other.userID = QStringLiteral("u-2");
        WidgetSnapshotStore::save(other);
        QTRY_COMPARE(reloads.size(), 3);
        QVERIFY(!host.current().snapshot);
    }

    void theApplicationsSignalReloads()
    {
        // The test before this one left a snapshot of u-2 in the folder, so one of u-1 replaces it
        // first.
        WidgetSnapshotStore::save(today(6));
        WidgetHost host;
        QSignalSpy reloads(&host, &WidgetHost::reloaded);
        host.start(m_bus.connect());
        QTRY_COMPARE(reloads.size(), 1);
        // Lets a reload that is still pending settle, so that the count taken next is a steady
        // base for the broadcast.
        QTest::qWait(WidgetHost::debounceMs * 3);
        const int before = int(reloads.size());
        QVERIFY(broadcastWidgetReload(m_bus.connect()));
        QTRY_COMPARE(int(reloads.size()), before + 1);
        QCOMPARE(host.reloadCount(), before + 1);
    }
};

QTEST_GUILESS_MAIN(TestWidgetHost)
#include "tst_widgethost.moc"
