// Keeping the screen awake through a screen-saver service on a private session bus: one inhibit
// while wanted, released when not, nothing at all without the service, and a grant that arrives
// after the wish has gone released at once.
#include "Platform/ScreenSaver/ScreenSaverInhibitor.h"

#include "tests/Support/FakeScreenSaver.h"
#include "tests/Support/PrivateSessionBus.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// A private bus on which the fake service answers.
struct ServedBus
{
    PrivateSessionBus bus;
    FakeScreenSaver service;
    bool serving = bus.isRunning() && service.serve(bus.connect());
};

} // namespace

class TestScreenSaverInhibitor : public QObject
{
    Q_OBJECT

private slots:
    void inhibitsWhileWantedAndReleases()
    {
        ServedBus served;
        QVERIFY(served.serving);
        PrivateSessionBus &bus = served.bus;
        FakeScreenSaver &service = served.service;
        ScreenSaverInhibitor inhibitor(bus.connect(), QStringLiteral("Olvar Planner"));

        inhibitor.setWanted(true, QStringLiteral("Reading"));
        inhibitor.setWanted(true); // already wanted: no second inhibit
        QTRY_VERIFY(inhibitor.cookie().has_value());
        QCOMPARE(service.calls, QStringList{QStringLiteral("Inhibit")});
        QCOMPARE(service.reasons, QStringList{QStringLiteral("Reading")});
        const uint cookie = *inhibitor.cookie();

        inhibitor.setWanted(false);
        QVERIFY(!inhibitor.cookie());
        QTRY_COMPARE(service.calls.size(), 2);
        QCOMPARE(service.calls.last(), QStringLiteral("UnInhibit %1").arg(cookie));
        QVERIFY(service.held.isEmpty());
    }

    void aGrantAfterTheWishHasGoneIsReleased()
    {
        ServedBus served;
        QVERIFY(served.serving);
        PrivateSessionBus &bus = served.bus;
        FakeScreenSaver &service = served.service;
        ScreenSaverInhibitor inhibitor(bus.connect(), QStringLiteral("Olvar Planner"));
        inhibitor.setWanted(true);
        inhibitor.setWanted(false); // before the service has answered
        QTRY_COMPARE(service.calls.size(), 2);
        QVERIFY(service.held.isEmpty());
        QVERIFY(!inhibitor.cookie());
    }

    void withoutTheServiceNothingIsHeld()
    {
        PrivateSessionBus bus;
        QVERIFY(bus.isRunning());
        ScreenSaverInhibitor inhibitor(bus.connect(), QStringLiteral("Olvar Planner"));
        QSignalSpy held(&inhibitor, &ScreenSaverInhibitor::heldChanged);
        inhibitor.setWanted(true);
        QTest::qWait(200);
        QVERIFY(!inhibitor.cookie());
        inhibitor.setWanted(false);
        QCOMPARE(held.size(), 0);
    }

    void leavingReleases()
    {
        ServedBus served;
        QVERIFY(served.serving);
        PrivateSessionBus &bus = served.bus;
        FakeScreenSaver &service = served.service;
        {
            ScreenSaverInhibitor inhibitor(bus.connect(), QStringLiteral("Olvar Planner"));
            inhibitor.setWanted(true);
            QTRY_VERIFY(inhibitor.cookie().has_value());
        }
        QTRY_VERIFY(service.held.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestScreenSaverInhibitor)
#include "tst_screensaverinhibitor.moc"
