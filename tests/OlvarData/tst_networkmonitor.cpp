/*
 * Hands path reports straight to the one shared NetworkMonitor and checks that a report changing
 * nothing is ignored and that a comeback runs the reconnect callback once. The state lives on
 * between slots, so the slot that expects an untouched monitor has to stay first.
 */
#include "OlvarData/Network/NetworkMonitor.h"

#include <QSignalSpy>
#include <QTest>

class TestNetworkMonitor : public QObject
{
    Q_OBJECT

private slots:
    void onlineUntilTheFirstReport()
    {
        QVERIFY(NetworkMonitor::shared().isOnline());
        QVERIFY(!NetworkMonitor::shared().started());
    }

    void reconnectRunsOncePerComeback()
    {
        NetworkMonitor &monitor = NetworkMonitor::shared();
        int reconnects = 0;
        monitor.setOnReconnect([&reconnects]() -> QCoro::Task<> {
            ++reconnects;
            co_return;
        });
        QSignalSpy changes(&monitor, &NetworkMonitor::isOnlineChanged);

        monitor.applyPathStatus(true); // already online: nothing happens
        QCOMPARE(changes.size(), 0);

        QTest::ignoreMessage(QtInfoMsg, "connectivity online -> offline");
        monitor.applyPathStatus(false);
        QVERIFY(!monitor.isOnline());
        QCoreApplication::processEvents();
        QCOMPARE(reconnects, 0);

        QTest::ignoreMessage(QtInfoMsg, "connectivity offline -> online");
        monitor.applyPathStatus(true);
        monitor.applyPathStatus(true);
        // The callback may run on a later turn of the event loop, hence the wait. The repeated
        // `true` must add neither a run nor a signal: the 2 changes are one down and one up.
        QTRY_COMPARE(reconnects, 1);
        QCOMPARE(changes.size(), 2);
        QCoreApplication::processEvents();
        QCOMPARE(reconnects, 1);
    }
};

QTEST_GUILESS_MAIN(TestNetworkMonitor)
#include "tst_networkmonitor.moc"
