/*
 * Drives DesktopNotifier and LocalNotificationCenter on a private session bus, with a fake server
 * that records what is shown and closed. Clicks travel back as ActionInvoked signals; without a
 * server the notifier uses a fallback function, which one scheduling test also uses to see what
 * was delivered. The scheduling tests fill one center, destroy it and open a second on the same
 * file, with a clock set by hand, to prove that requests outlast a restart. A test skips itself
 * when the bus cannot start.
 */
#include "Platform/DesktopNotifications/DesktopNotifier.h"
#include "Platform/DesktopNotifications/LocalNotificationCenter.h"

#include "tests/Support/AwaitTask.h"
#include "tests/Support/PrivateSessionBus.h"

#include <QDBusAbstractAdaptor>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

// A desktop's notification server, on the test's private bus.
class FakeNotificationServer : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    struct Shown
    {
        QString summary;
        QString body;
        QStringList actions;
    };
    QList<Shown> shown;
    QList<uint> closed;

public slots:
    // The order and types of the parameters form the D-Bus signature that callers use, so the
    // unused ones have to stay. The id is the list's size after the append, so the first
    // notification gets 1.
    uint Notify(const QString &app, uint replaces, const QString &icon, const QString &summary, const QString &body,
                const QStringList &actions, const QVariantMap &hints, int timeout)
    {
        Q_UNUSED(app)
        Q_UNUSED(replaces)
        Q_UNUSED(icon)
        Q_UNUSED(hints)
        Q_UNUSED(timeout)
        shown.append({summary, body, actions});
        return uint(shown.size());
    }
    void CloseNotification(uint id) { closed.append(id); }
};

class TestDesktopNotifications : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    void showsOverDBusAndReportsClicks()
    {
        PrivateSessionBus bus;
        if (!bus.isRunning())
            QSKIP("dbus-daemon is not available");
        QDBusConnection serverBus = bus.connect();
        FakeNotificationServer server;
        // The object is exported before the name is claimed, so whoever sees the service also
        // finds the object behind it.
        QVERIFY(serverBus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &server,
                                         QDBusConnection::ExportAllSlots));
        QVERIFY(serverBus.registerService(DesktopNotifier::serviceName()));

        DesktopNotifier notifier(bus.connect());
        QSignalSpy clicks(&notifier, &DesktopNotifier::activated);
        QVERIFY(notifier.show(QStringLiteral("Reminder"), QStringLiteral("Film the intro"),
                              {{QStringLiteral("url"), QStringLiteral("olvarplanner://tasks")}}));
        // The call crosses the bus and is answered in this same thread, so it arrives only while
        // the event loop runs.
        QTRY_COMPARE(server.shown.size(), 1);
        QCOMPARE(server.shown.first().summary, QStringLiteral("Reminder"));
        // "default" is the action a desktop invokes when the notification itself is clicked;
        // without it a click would not be reported.
        QVERIFY(server.shown.first().actions.contains(QStringLiteral("default")));

        // The desktop reports the click as a signal of the notification server.
        QDBusMessage click = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/Notifications"),
                                                        QStringLiteral("org.freedesktop.Notifications"),
                                                        QStringLiteral("ActionInvoked"));
        // 1 is the id the fake server gave to its first notification, and it must be sent as an
        // unsigned integer to match the signal's signature.
        click << uint(1) << QStringLiteral("default");
        QTest::qWait(50); // the id of the shown notification comes back with the reply
        QVERIFY(serverBus.send(click));
        QTRY_COMPARE(clicks.count(), 1);
        QCOMPARE(clicks.first().first().toMap().value(QStringLiteral("url")).toString(),
                 QStringLiteral("olvarplanner://tasks"));

        // Another program's notification id opens nothing.
        QDBusMessage foreign = click;
        foreign.setArguments({uint(99), QStringLiteral("default")});
        serverBus.send(foreign);
        // There is no event to wait for when nothing should happen, so a short pause gives a wrong
        // click time to arrive.
        QTest::qWait(50);
        QCOMPARE(clicks.count(), 1);

        notifier.closeAll();
        QTRY_COMPARE(server.closed, QList<uint>{1});
    }

    void fallsBackWithoutService()
    {
        PrivateSessionBus bus;
        if (!bus.isRunning())
            QSKIP("dbus-daemon is not available");
        DesktopNotifier notifier(bus.connect());
        // With neither a server nor a fallback, show() reports that the notification was not
        // shown.
        QVERIFY(!notifier.show(QStringLiteral("t"), QStringLiteral("b"), {}));
        QStringList fallback;
        // The comma expression records the title and then returns true, which tells the notifier
        // that the fallback took the notification.
        notifier.setFallback([&](const QString &title, const QString &) { return fallback.append(title), true; });
        QSignalSpy clicks(&notifier, &DesktopNotifier::activated);
        QVERIFY(notifier.show(QStringLiteral("Due today"), QStringLiteral("b"), {{QStringLiteral("url"), "x"}}));
        // A click on the fallback has to end in the same activated signal as a click reported over
        // D-Bus.
        notifier.fallbackClicked();
        QCOMPARE(fallback, QStringList{QStringLiteral("Due today")});
        QCOMPARE(clicks.count(), 1);
    }

    void scheduledRequestsSurviveARestartAndFireOnce()
    {
        PrivateSessionBus bus;
        if (!bus.isRunning())
            QSKIP("dbus-daemon is not available");
        const QString store = m_dir.filePath(QStringLiteral("notifications.json"));
        QDateTime clock = QDateTime(QDate(2026, 3, 10), QTime(8, 0), QTimeZone::utc());
        QStringList delivered;
        {
            DesktopNotifier notifier(bus.connect());
            LocalNotificationCenter center(store, &notifier);
            // The clock is captured by reference, so moving the local variable moves the time the
            // center sees.
            center.setClock([&] { return clock; });
            QCOMPARE(await(center.authorizationStatus()), NotificationAuthorization::NotDetermined);
            QVERIFY(await(center.requestAuthorization()));
            await(center.add(
                {QStringLiteral("todo-1"), QStringLiteral("Reminder"), QStringLiteral("a"), {}, clock.addSecs(60)}));
            await(center.add(
                {QStringLiteral("todo-2"), QStringLiteral("Reminder"), QStringLiteral("b"), {}, clock.addSecs(120)}));
            await(center.add(
                {QStringLiteral("todo-1"), QStringLiteral("Reminder"), QStringLiteral("a2"), {}, clock.addSecs(90)}));
            center.removePending({QStringLiteral("todo-2")});
        }
        DesktopNotifier notifier(bus.connect());
        notifier.setFallback([&](const QString &, const QString &body) { return delivered.append(body), true; });
        // Declared after the notifier it points to, so it is destroyed before it.
        LocalNotificationCenter center(store, &notifier);
        center.setClock([&] { return clock; });
        // The permission given to the first center is kept in the store as well, so it is not
        // asked for again.
        QCOMPARE(await(center.authorizationStatus()), NotificationAuthorization::Authorized);
        QCOMPARE(await(center.pendingRequests()).size(), 1);
        center.deliverDue();
        QVERIFY(delivered.isEmpty());
        // Moves to exactly the fire time, 08:01:30, at which the request already counts as due.
        // The second deliverDue() must find nothing left.
        clock = clock.addSecs(90);
        center.deliverDue();
        center.deliverDue();
        QCOMPARE(delivered, QStringList{QStringLiteral("a2")});
        QVERIFY(await(center.pendingRequests()).isEmpty());
    }

    // A batch replaces by identifier, its later request winning, and is kept across a restart.
    void aBatchReplacesByIdentifierAndIsKept()
    {
        PrivateSessionBus bus;
        if (!bus.isRunning())
            QSKIP("dbus-daemon is not available");
        const QString store = m_dir.filePath(QStringLiteral("batch.json"));
        const QDateTime clock = QDateTime(QDate(2026, 3, 10), QTime(8, 0), QTimeZone::utc());
        // The fire time is given in seconds after the fixed clock, which lets the result below be
        // compared as plain text.
        const auto request = [&](const char *id, const char *body, int seconds) {
            return NotificationRequest{QString::fromLatin1(id), QStringLiteral("Due today"), QString::fromLatin1(body),
                                       {}, clock.addSecs(seconds)};
        };
        {
            DesktopNotifier notifier(bus.connect());
            LocalNotificationCenter center(store, &notifier);
            center.setClock([&] { return clock; });
            await(center.add(request("card-1", "old", 60)));
            await(center.add(request("card-9", "kept", 60)));
            // The batch replaces the stored card-1, and of its own two requests for card-2 the
            // later one stays. card-9 is not in the batch and must be left alone.
            await(center.addAll({request("card-1", "new", 90), request("card-2", "first", 60),
                                 request("card-2", "second", 120)}));
        }
        DesktopNotifier notifier(bus.connect());
        LocalNotificationCenter center(store, &notifier);
        center.setClock([&] { return clock; });
        QStringList kept;
        for (const NotificationRequest &r : await(center.pendingRequests()))
            kept.append(r.identifier + QLatin1Char('=') + r.body + QLatin1Char('@') + QString::number(clock.secsTo(r.fireAt)));
        // Sorted because the test makes no demand on the order in which pending requests come
        // back.
        kept.sort();
        QCOMPARE(kept, (QStringList{QStringLiteral("card-1=new@90"), QStringLiteral("card-2=second@120"),
                                    QStringLiteral("card-9=kept@60")}));
    }
};

QTEST_GUILESS_MAIN(TestDesktopNotifications)
#include "tst_desktopnotifications.moc"
