/*
 * Follows RefreshDriver through start, periodic steps, activation, stop and destruction, counting
 * what it calls. The driver sees the session solely through the hooks FakeSession builds, and time
 * through the `now` hook, which moves when a test moves it. run() can be held open, which lets a
 * test stop or delete the driver in the middle of a refresh. The hooks point into the session, so
 * it must outlive the driver and is declared first.
 */
#include "OlvarApp/Shell/RefreshDriver.h"

#include <QCoroSignal>
#include <QTest>
#include <QTimeZone>

namespace {
// A session stand-in whose full refresh the test finishes by hand.
class FakeSession : public QObject
{
    Q_OBJECT
public:
    int refreshes = 0;
    int followUps = 0;
    int livenessChecks = 0;
    // Invalid until a refresh has finished, so the first question about stale lists leads to a
    // refresh.
    QDateTime lastRefreshAllAt;
    QDateTime clock = QDateTime(QDate(2026, 3, 10), QTime(8, 0), QTimeZone::utc());
    bool holdRefresh = false;

    RefreshDriver::Hooks hooks()
    {
        RefreshDriver::Hooks h;
        h.startRealtime = [] {};
        h.refreshAll = [this]() -> QCoro::Task<void> { co_await run(); };
        h.refreshAllIfStale = [this](double minAge) -> QCoro::Task<void> {
            // Strictly less: lists exactly `minAge` seconds old count as stale and are read again.
            if (lastRefreshAllAt.isValid() && lastRefreshAllAt.secsTo(clock) < minAge)
                co_return;
            co_await run();
        };
        h.lastRefreshAllAt = [this] { return lastRefreshAllAt; };
        h.afterRefresh = [this]() -> QCoro::Task<void> {
            ++followUps;
            co_return;
        };
        h.checkLiveness = [this]() -> QCoro::Task<void> {
            ++livenessChecks;
            co_return;
        };
        h.now = [this] { return clock; };
        return h;
    }
    QCoro::Task<void> run()
    {
        ++refreshes;
        if (holdRefresh)
            co_await qCoro(this, &FakeSession::released);
        // Set after the hold, so a refresh still under way doesn't make the lists look fresh.
        lastRefreshAllAt = clock;
    }
    void release() { emit released(); }
signals:
    void released();
};
} // namespace

class TestRefreshDriver : public QObject
{
    Q_OBJECT

private slots:
    void startRefreshesAndFollowsUp()
    {
        FakeSession session;
        RefreshDriver driver(session.hooks());
        driver.start();
        QCOMPARE(session.refreshes, 1);
        QCOMPARE(session.followUps, 1);
        // Fresh lists: the periodic step skips the refresh and so the follow-up.
        driver.setPeriod(1);
        // Time for several steps, while the session's clock stands still: the lists stay 0 s old
        // and refreshAllIfStale returns without run().
        QTest::qWait(20);
        QCOMPARE(session.refreshes, 1);
        QCOMPARE(session.followUps, 1);
    }

    // The first activation checks at once. At 600 s there is no second check, though the lists are
    // refreshed; at 601 s the check is due. The limit for liveness is thus "more than 600", the
    // one for the lists "600 or more".
    void activationChecksLivenessAtMostEvery600Seconds()
    {
        FakeSession session;
        RefreshDriver driver(session.hooks());
        driver.start();
        driver.activated();
        session.clock = session.clock.addSecs(600);
        driver.activated();
        QCOMPARE(session.livenessChecks, 1);
        QCOMPARE(session.refreshes, 2); // the second activation found lists 600 s old
        session.clock = session.clock.addSecs(1);
        driver.activated();
        QCOMPARE(session.livenessChecks, 2);
    }

    void stoppedDriverRunsNoMoreRefreshes()
    {
        FakeSession session;
        session.holdRefresh = true;
        RefreshDriver driver(session.hooks());
        driver.setPeriod(1);
        driver.start();
        QCOMPARE(session.refreshes, 1);
        driver.stop(); // signed out while the refresh ran
        // The held refresh now runs to its end, and the follow-up that would come after it must
        // not.
        session.release();
        QTest::qWait(20);
        QCOMPARE(session.followUps, 0);
        QCOMPARE(session.refreshes, 1);
        // A stopped driver must also ignore events from outside, not just its own period.
        driver.activated();
        driver.workspaceChanged();
        QCOMPARE(session.refreshes, 1);
    }

    void destroyedDriverLeavesRunningRefreshAlone()
    {
        FakeSession session;
        session.holdRefresh = true;
        // On the heap, so that it can be destroyed while its refresh is still held.
        auto *driver = new RefreshDriver(session.hooks());
        driver->start();
        delete driver;
        // Resumes a refresh whose driver is gone; whatever continues after it must not reach into
        // the driver or run the follow-up.
        session.release();
        QCoreApplication::processEvents();
        QCOMPARE(session.followUps, 0);
    }
};

QTEST_GUILESS_MAIN(TestRefreshDriver)
#include "tst_refreshdriver.moc"
