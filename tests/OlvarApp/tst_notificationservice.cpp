/*
 * Runs NotificationService against an in-memory notification centre and a clock fixed at `now`, so
 * what gets scheduled, replaced, reported or left alone can be compared exactly. init() rebuilds
 * the service before each test and wires three things into it: the shared FakeCenter, the clock,
 * and a report handler that appends to `reports`. A test seeds center.pending, awaits one call on
 * the service, then reads the centre and the reports back. The centre outlives the services built
 * on it, so its state has to be reset by hand between tests.
 */
#include "OlvarApp/Services/NotificationService.h"

#include "tests/Support/AwaitTask.h"

#include <QScopeGuard>
#include <QTimeZone>
#include <QTest>

#include <stdexcept>

namespace {
// The centre as the service sees it, recording every call.
class FakeCenter : public NotificationCenter
{
public:
    NotificationAuthorization status = NotificationAuthorization::Authorized;
    // What requestAuthorization() will answer; it has no effect unless the service asks.
    bool grant = true;
    int asked = 0;
    QList<NotificationRequest> pending;
    // Identifiers for which add() throws, standing for requests the system turns down.
    QStringList failing;
    // One entry per removePending() call, even a call with an empty list, so an empty `removals`
    // proves that no such call was made.
    QList<QStringList> removals;

    QCoro::Task<NotificationAuthorization> authorizationStatus() override { co_return status; }
    QCoro::Task<bool> requestAuthorization() override
    {
        ++asked;
        // The answer becomes the new status, so a later authorizationStatus() agrees with what was
        // just granted or denied.
        status = grant ? NotificationAuthorization::Authorized : NotificationAuthorization::Denied;
        co_return grant;
    }
    QCoro::Task<QList<NotificationRequest>> pendingRequests() override
    {
        // The caller gets its own list, so the add() and removePending() calls it makes afterwards
        // can change `pending` without disturbing a loop over the result.
        QList<NotificationRequest> copy = pending;
        co_return copy;
    }
    QCoro::Task<void> add(NotificationRequest request) override
    {
        // Throws before `pending` is touched: a refused request leaves an earlier one with the
        // same identifier in place.
        if (failing.contains(request.identifier))
            throw std::runtime_error("refused");
        // Adding an identifier twice replaces the first request and moves it to the end, so add()
        // itself can't create duplicates.
        pending.removeIf([&](const auto &r) { return r.identifier == request.identifier; });
        pending.append(request);
        co_return;
    }
    void removePending(const QStringList &ids) override
    {
        removals.append(ids);
        pending.removeIf([&](const auto &r) { return ids.contains(r.identifier); });
    }
    void removeAllPending() override { pending.clear(); }
    void removeAllDelivered() override { }
    // Sorted, so tests compare which requests exist and not the order in which they were added.
    QStringList ids() const
    {
        QStringList list;
        for (const auto &r : pending)
            list.append(r.identifier);
        list.sort();
        return list;
    }
};

// Eight in the morning on this computer's clock, wherever it is.
const QDateTime now = QDateTime(QDate(2026, 3, 10), QTime(8, 0)).toUTC();

// `now` is in UTC, so the text ends in "Z" and reads back as the same instant in whichever zone
// the test runs. stamp(0) is exactly `now`, stamp(86400) the same time a day later.
QString stamp(qint64 secondsFromNow)
{
    return now.addSecs(secondsFromNow).toString(Qt::ISODate);
}

// An open task unless `done` is set; std::nullopt gives a task without a reminder, and any text is
// accepted, even one that is no date.
PlannerTodo todo(const QString &id, std::optional<QString> reminder, bool done = false)
{
    PlannerTodo t;
    t.id = id;
    t.title = QStringLiteral("Task ") + id;
    t.reminderAt = std::move(reminder);
    if (done)
        t.completedAt = QStringLiteral("2026-03-10T07:00:00Z");
    return t;
}

PlannerCard card(const QString &id, std::optional<QString> due, const QString &status = QStringLiteral("idea"))
{
    PlannerCard c;
    c.id = id;
    c.title = QStringLiteral("Card ") + id;
    c.dueDate = std::move(due);
    c.status = CardStatus(status);
    return c;
}

// A seed for center.pending. The values are given by position, so they must keep the order of the
// struct's fields; the two texts stay empty and the request fires a day after `now`.
NotificationRequest request(const QString &id, QVariantMap info = {})
{
    return {id, {}, {}, std::move(info), now.addDays(1)};
}
} // namespace

class TestNotificationService : public QObject
{
    Q_OBJECT

    FakeCenter center;
    std::unique_ptr<NotificationService> service;
    // One entry per call of the report handler, so its size counts the reports and its contents
    // show what each one said.
    QList<QList<LocalReminder>> reports;

private slots:
    // Qt Test calls this before each test function and also before each data row, so rows don't
    // see each other's requests.
    void init()
    {
        center.pending.clear();
        center.removals.clear();
        center.failing.clear();
        center.status = NotificationAuthorization::Authorized;
        center.grant = true;
        center.asked = 0;
        reports.clear();
        // A new service drops the handlers and any undelivered link of the test before.
        service = std::make_unique<NotificationService>(&center);
        service->setClock([] { return now; });
        // The handler has no point where it suspends, so the list is in `reports` as soon as the
        // call has been made.
        service->setOnReportLocalReminders([this](QList<LocalReminder> list) -> QCoro::Task<void> {
            reports.append(list);
            co_return;
        });
    }

    // Of five tasks one ends up scheduled: "now" is not in the future, "done" is completed,
    // "garbled" has no readable date and "refused" is turned down by the centre.
    void todoRemindersFollowTheList()
    {
        // The first has no task in the list and must go; the second is a card's reminder, which a
        // sync of tasks must leave alone.
        center.pending = {request(QStringLiteral("todo-stale")), request(QStringLiteral("card-due-b-1"))};
        // The throw must not end the sync: the report still follows, without the refused task.
        center.failing = {QStringLiteral("todo-refused")};
        await(service->syncTodoReminders({
            todo(QStringLiteral("future"), stamp(1)),
            todo(QStringLiteral("now"), stamp(0)),
            todo(QStringLiteral("done"), stamp(86400), true),
            todo(QStringLiteral("garbled"), QStringLiteral("tomorrow")),
            todo(QStringLiteral("refused"), stamp(2 * 86400)),
        }));
        QCOMPARE(center.ids(), QStringList({QStringLiteral("card-due-b-1"), QStringLiteral("todo-future")}));
        const NotificationRequest &r = center.pending.last();
        QCOMPARE(r.title, QStringLiteral("Reminder"));
        QCOMPARE(r.userInfo.value(QStringLiteral("url")).toString(), QStringLiteral("olvarplanner://tasks"));
        QCOMPARE(r.fireAt, now.addSecs(1));
        QCOMPARE(reports.size(), 1);
        QCOMPARE(reports.first(), QList<LocalReminder>({{QStringLiteral("future"), now.addSecs(1)}}));
    }

    void undecidedPermission_data()
    {
        QTest::addColumn<bool>("withTask");
        QTest::addColumn<bool>("grant");
        QTest::addColumn<int>("asked");
        QTest::addColumn<int>("remaining");
        QTest::newRow("nothing to schedule: nothing asked, nothing removed") << false << true << 0 << 1;
        QTest::newRow("granted") << true << true << 1 << 1;
        QTest::newRow("refused: nothing touched") << true << false << 1 << 1;
    }
    void undecidedPermission()
    {
        QFETCH(bool, withTask);
        QFETCH(bool, grant);
        QFETCH(int, asked);
        QFETCH(int, remaining);
        // Replaces the Authorized that init() set; this is the state in which the service has to
        // ask.
        center.status = NotificationAuthorization::NotDetermined;
        center.grant = grant;
        center.pending = {request(QStringLiteral("todo-old"))};
        QList<PlannerTodo> todos;
        if (withTask)
            todos.append(todo(QStringLiteral("t"), stamp(86400)));
        await(service->syncTodoReminders(todos));
        QCOMPARE(center.asked, asked);
        QCOMPARE(center.pending.size(), remaining);
        // A report needs both a permission and a task. The first row has grant set but no task, so
        // nothing is asked and nothing reported.
        QCOMPARE(reports.size(), grant && withTask ? 1 : 0);
    }

    void cardDueRemindersPerBoard()
    {
        // Ids are UUIDs, so the old form ("card-due-" and one id) is at most 45 characters long.
        const QString oldForm = QStringLiteral("card-due-") + QString(36, QLatin1Char('a'));
        // 9 + 36 + 2 = 47 characters, two more than the old form can have, so this must be read as
        // a board's id and a card's, and kept.
        const QString otherBoard = QStringLiteral("card-due-") + QString(36, QLatin1Char('b')) + QStringLiteral("-x");
        // A card gone from this board, another board's card and an entry in the old form: a sync
        // of "b1" clears the first and the third.
        center.pending = {request(QStringLiteral("card-due-b1-gone")), request(otherBoard), request(oldForm)};
        await(service->syncCardDueReminders(
            {card(QStringLiteral("today"), QStringLiteral("2026-03-10")),
             card(QStringLiteral("tomorrow"), QStringLiteral("2026-03-11")),
             card(QStringLiteral("archived"), QStringLiteral("2026-03-12"), QStringLiteral("archived")),
             card(QStringLiteral("undated"), std::nullopt)},
            QStringLiteral("b1")));
        // Before nine in the morning a card due today still gets its reminder; other boards stay.
        QCOMPARE(
            center.ids(),
            QStringList({QStringLiteral("card-due-b1-today"), QStringLiteral("card-due-b1-tomorrow"), otherBoard}));
        // The result is used without a check for the end, which the comparison of ids just above
        // makes possible: it has shown that the entry exists.
        const auto due = std::find_if(center.pending.cbegin(), center.pending.cend(), [](const auto &r) {
            return r.identifier == QStringLiteral("card-due-b1-tomorrow");
        });
        // Nine in the morning local time on the due day; QDateTime compares instants, so the zone
        // each side is kept in doesn't matter.
        QCOMPARE(due->fireAt, QDateTime(QDate(2026, 3, 11), QTime(9, 0)));
        QCOMPARE(due->userInfo.value(QStringLiteral("url")).toString(),
                 QStringLiteral("olvarplanner://boards/card/tomorrow"));
        QVERIFY(reports.isEmpty());

        // The first sync has already recorded removals; without this the check below could not
        // tell the two syncs apart. An empty board id must not remove anything.
        center.removals.clear();
        await(service->syncCardDueReminders({card(QStringLiteral("x"), QStringLiteral("2026-03-11"))}, QString()));
        QVERIFY(center.removals.isEmpty());
    }

    void cardDueRemindersAcrossZones_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QStringList>("dueDates");
        QTest::addColumn<QList<QDateTime>>("fireAt");
        // The expected instants are written in UTC, apart from the zone under test. Nine in Berlin
        // is 08:00 UTC on 28 March, 07:00 on 29 March when summer time has begun, and 08:00 again
        // on 25 October.
        const auto utc = [](int month, int day, int hour) {
            return QDateTime(QDate(2026, month, day), QTime(hour, 0), QTimeZone::utc());
        };
        // Cards share days, a loose key among them, on both sides of each change of the clock.
        QTest::newRow("Berlin")
            << QByteArray("Europe/Berlin")
            << QStringList{"2026-03-28", "2026-03-29", "2026-3-29", "2026-03-28", "2026-10-25", "2026-03-29"}
            << QList<QDateTime>{utc(3, 28, 8), utc(3, 29, 7), utc(3, 29, 7), utc(3, 28, 8), utc(10, 25, 8), utc(3, 29, 7)};
        // Nine in New York is 13:00 UTC on 31 October, four hours behind, and 14:00 on 1 November,
        // when the clock has gone back and the gap is five.
        QTest::newRow("New York")
            << QByteArray("America/New_York") << QStringList{"2026-10-31", "2026-11-01", "2026-10-31", "2026-11-01"}
            << QList<QDateTime>{utc(10, 31, 13), utc(11, 1, 14), utc(10, 31, 13), utc(11, 1, 14)};
    }
    void cardDueRemindersAcrossZones()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QStringList, dueDates);
        QFETCH(QList<QDateTime>, fireAt);
        // A null result means the variable was not set, which is different from set but empty; the
        // guard below restores either case.
        const QByteArray saved = qgetenv("TZ");
        qputenv("TZ", zone);
        // A failing QCOMPARE returns from the function early, so the zone is restored by a guard
        // and not by a last statement; otherwise later rows would run in this one's zone.
        const auto restore = qScopeGuard([&] {
            if (saved.isNull())
                qunsetenv("TZ");
            else
                qputenv("TZ", saved);
        });
        QList<PlannerCard> cards;
        // The index serves as the card's id, so cards due on the same day still get separate
        // reminders.
        for (qsizetype i = 0; i < dueDates.size(); ++i)
            cards.append(card(QString::number(i), dueDates.at(i)));
        await(service->syncCardDueReminders(cards, QStringLiteral("b")));
        QCOMPARE(center.pending.size(), cards.size());
        for (qsizetype i = 0; i < cards.size(); ++i) {
            const auto due = std::find_if(center.pending.cbegin(), center.pending.cend(), [&](const auto &r) {
                return r.identifier == QStringLiteral("card-due-b-") + QString::number(i);
            });
            QVERIFY(due != center.pending.cend());
            QCOMPARE(due->fireAt.toUTC(), fireAt.at(i));
        }
    }

    void scheduledCountAndReport()
    {
        center.pending = {request(QStringLiteral("todo-1"), {{QStringLiteral("reminder_at"), stamp(86400)}}),
                          request(QStringLiteral("todo-2")),
                          request(QStringLiteral("todo-3"), {{QStringLiteral("reminder_at"), "soon"}}),
                          request(QStringLiteral("card-due-b-c")), request(QStringLiteral("olvar-test"))};
        QCOMPARE(await(service->scheduledReminderCount()), 4);
        await(service->reportLocalReminders());
        QCOMPARE(reports.size(), 1);
        QCOMPARE(reports.first().size(), 1);
        QCOMPARE(reports.first().first().todoID, QStringLiteral("1"));
    }

    void testNotificationHasNoUserInfo()
    {
        service->sendTestNotification();
        // Read straight after the call, with no event loop in between; this works because none of
        // the centre's coroutines suspends.
        QCOMPARE(center.ids(), QStringList{QStringLiteral("olvar-test")});
        QVERIFY(center.pending.first().userInfo.isEmpty());
        QCOMPARE(center.pending.first().fireAt, now.addSecs(2));
    }

    // Three clicks arrive before there is a handler. The second link replaces the first, the
    // broken third doesn't displace it, and the first handler set receives that one link; the
    // second handler gets nothing, as it has been delivered.
    void clickedLinkWaitsForItsHandler()
    {
        QStringList delivered;
        service->deliverClicked({{QStringLiteral("url"), 7}, {QStringLiteral("deep_link"), "olvarplanner://saved"}});
        service->deliverClicked({{QStringLiteral("url"), "OLVARPLANNER://tasks"}});
        service->deliverClicked({{QStringLiteral("url"), "http://[broken"}});
        service->setOnDeepLink([&](const QString &link) { delivered.append(link); });
        service->setOnDeepLink([&](const QString &link) { delivered.append(link); });
        // The link goes on as written, so that the router can refuse a scheme in the wrong case.
        QCOMPARE(delivered, QStringList{QStringLiteral("OLVARPLANNER://tasks")});
        // With a handler in place the link is passed on at once. A "url" that is no text is passed
        // over in favour of "deep_link".
        service->deliverClicked({{QStringLiteral("url"), 7}, {QStringLiteral("deep_link"), "olvarplanner://saved"}});
        QCOMPARE(delivered.last(), QStringLiteral("olvarplanner://saved"));
    }
};

// A core application is enough, as no window is opened. The test class is declared in a .cpp, so
// its moc output has to be included after it.
QTEST_GUILESS_MAIN(TestNotificationService)
#include "tst_notificationservice.moc"
