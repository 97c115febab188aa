/*
 * Checks what the widget shows and when it refreshes. A saved snapshot becomes an entry only if
 * the saved sign-in belongs to the same user, and a timeline then holds that entry plus a second
 * one for just after the next midnight. Some tests call the pure steps with fixed times, others go
 * through the files in a shared group folder, which is prepared once and emptied before each test.
 */
#include "OlvarCore/AppGroup/OlvarProvider.h"
#include "OlvarCore/AppGroup/WidgetAuthStore.h"
#include "OlvarCore/Rules/DateKey.h"
#include "tests/Support/AwaitTask.h"
#include "tests/Support/WidgetGroupFolder.h"
#include "tests/Support/UnreachableGroupFolder.h"

#include <QFile>
#include <QLoggingCategory>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {
// A fixed zone keeps the expected midnights the same on every machine.
const Calendar paris = Calendar::inZone("Europe/Paris");

QDateTime at(const Calendar &calendar, int y, int m, int d, int h, int min, int s)
{
    return QDateTime(QDate(y, m, d), QTime(h, min, s), calendar.timeZone);
}

WidgetSnapshot snapshotOf(const QString &user, const QString &todayKey, int open = 3)
{
    WidgetSnapshot s;
    s.openCount = open;
    s.userID = user;
    s.todayKey = todayKey;
    return s;
}

// Just the user id matters to these tests. The address points at the local machine and the tokens
// are dummy words.
SharedAuth authOf(const QString &user)
{
    return SharedAuth(QStringLiteral("http://127.0.0.1:1"), QStringLiteral("anon"), QStringLiteral("access"),
                      QStringLiteral("refresh"), 1, user);
}
} // namespace

class TestOlvarProvider : public QObject
{
    Q_OBJECT

    WidgetGroupFolder m_group;

private slots:
    void initTestCase() { m_group.prepare(); }
    // Runs before each test function and each data row. Without it, files saved by
    // readsBothFiles() could make the last check of placeholderAndGallery() find a snapshot.
    void init() { m_group.empty(); }

    void snapshotNeedsTheSameUser_data()
    {
        QTest::addColumn<QString>("authUser");
        QTest::addColumn<QString>("snapshotDay");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<bool>("isToday");
        QTest::newRow("same user, today") << "u-1" << "2026-03-10" << true << true;
        // An old snapshot is still shown, but it is not marked as today's.
        QTest::newRow("same user, yesterday") << "u-1" << "2026-03-09" << true << false;
        // The day matches, yet isToday is expected to be false: without a snapshot to show, the
        // entry does not count as today's.
        QTest::newRow("another user") << "u-2" << "2026-03-10" << false << false;
        QTest::newRow("user differs in case") << "U-1" << "2026-03-10" << false << false;
        QTest::newRow("no sign-in copy") << "" << "2026-03-10" << false << false;
    }
    void snapshotNeedsTheSameUser()
    {
        QFETCH(QString, authUser);
        QFETCH(QString, snapshotDay);
        QFETCH(bool, shown);
        QFETCH(bool, isToday);
        // An empty cell stands for a missing sign-in, not for a sign-in with an empty user id.
        const std::optional<SharedAuth> auth = authUser.isEmpty() ? std::nullopt : std::optional(authOf(authUser));
        const QDateTime noon = at(paris, 2026, 3, 10, 12, 0, 0);
        const OlvarEntry entry = OlvarProvider::entryFor(snapshotOf(QStringLiteral("u-1"), snapshotDay), auth, noon, paris);
        QCOMPARE(entry.snapshot.has_value(), shown);
        QCOMPARE(entry.isToday, isToday);
        QCOMPARE(entry.date, noon);
    }

    void readsBothFiles()
    {
        const QDateTime now = QDateTime::currentDateTime();
        const Calendar local = DateKey::gregorianLocal();
        // Only the start of the result is compared, as the rest of the text is not fixed by this
        // test.
        QCOMPARE(WidgetSnapshotStore::save(snapshotOf(QStringLiteral("u-1"), DateKey::format(now, local), 12)).left(3),
                 QStringLiteral("ok("));
        // A valid snapshot alone, without its sign-in copy, is not shown.
        QVERIFY(!await(OlvarProvider::loadEntry(now, local)).snapshot);
        await(WidgetAuthStore::save(authOf(QStringLiteral("u-1"))));
        QTest::ignoreMessage(QtDebugMsg, qPrintable(QStringLiteral("widget read: container=%1 snapshot=loaded(12open)")
                                                        .arg(m_group.path())));
        // The debug category has to be on, because Qt Test fails a function when a message
        // announced with ignoreMessage() does not arrive. The rules are reset before the first
        // comparison: a failing QCOMPARE returns at once and would leave them on for later tests.
        QLoggingCategory::setFilterRules(QStringLiteral("com.olvar.planner.widgets.provider.debug=true"));
        const WidgetTimeline timeline = await(OlvarProvider::timeline(now, local));
        QLoggingCategory::setFilterRules({});
        QCOMPARE(timeline.entries.size(), 2);
        QVERIFY(timeline.entries[0].snapshot && timeline.entries[0].isToday);
        QCOMPARE(timeline.entries[1].snapshot, timeline.entries[0].snapshot);
        QCOMPARE(timeline.reloadAt, now.addSecs(900));
    }

    void noContainer()
    {
        // Stays in place until the function ends, so the read below finds no folder. The timeline
        // still has two entries, both without a snapshot.
        const UnreachableGroupFolder noFolder(m_group.path().toUtf8());
        QLoggingCategory::setFilterRules(QStringLiteral("com.olvar.planner.widgets.provider.debug=true"));
        QTest::ignoreMessage(QtDebugMsg, "widget read: container=nil snapshot=nil");
        const WidgetTimeline timeline = await(OlvarProvider::timeline());
        QLoggingCategory::setFilterRules({});
        QCOMPARE(timeline.entries.size(), 2);
        QVERIFY(!timeline.entries[0].snapshot && !timeline.entries[1].snapshot);
        QVERIFY(!timeline.entries[0].isToday);
    }

    void nextDayStart_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QDateTime>("expected");
        const Calendar santiago = Calendar::inZone("America/Santiago");
        // The next day starts five seconds after midnight. The result is strictly later than now:
        // 00:00:02 gives 00:00:05 of the same day, but 00:00:05 itself gives the following day.
        QTest::newRow("a second before midnight")
            << QByteArray("Europe/Paris") << at(paris, 2026, 3, 10, 23, 59, 58) << at(paris, 2026, 3, 11, 0, 0, 5);
        QTest::newRow("between midnight and five past")
            << QByteArray("Europe/Paris") << at(paris, 2026, 3, 11, 0, 0, 2) << at(paris, 2026, 3, 11, 0, 0, 5);
        QTest::newRow("at five past") << QByteArray("Europe/Paris") << at(paris, 2026, 3, 11, 0, 0, 5)
                                      << at(paris, 2026, 3, 12, 0, 0, 5);
        // Clocks in Santiago jump from midnight to 01:00 on 6 September 2026.
        QTest::newRow("midnight skipped") << QByteArray("America/Santiago") << at(santiago, 2026, 9, 5, 23, 59, 58)
                                          << QDateTime::fromString(QStringLiteral("2026-09-06T04:00:00Z"), Qt::ISODate);
        // Havana turns its clocks back from 01:00 to midnight on 1 November 2026: the first of the two.
        QTest::newRow("midnight repeated") << QByteArray("America/Havana")
                                           << at(Calendar::inZone("America/Havana"), 2026, 10, 31, 22, 0, 0)
                                           << QDateTime::fromString(QStringLiteral("2026-11-01T04:00:05Z"), Qt::ISODate);
    }
    void nextDayStart()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QDateTime, now);
        QFETCH(QDateTime, expected);
        const std::optional<QDateTime> next = OlvarProvider::nextDayStart(now, Calendar::inZone(zone));
        // Ends the test here when there is no result, so the optional is not dereferenced empty
        // below.
        QVERIFY(next);
        QCOMPARE(next->toUTC(), expected.toUTC());
    }

    void timelineAcrossMidnight()
    {
        const QDateTime now = at(paris, 2026, 3, 10, 23, 59, 58);
        const OlvarEntry first = OlvarProvider::entryFor(snapshotOf(QStringLiteral("u-1"), QStringLiteral("2026-03-10")),
                                                         authOf(QStringLiteral("u-1")), now, paris);
        const WidgetTimeline timeline = OlvarProvider::timelineFrom(first, now, paris);
        QCOMPARE(timeline.entries.size(), 2);
        QVERIFY(timeline.entries[0].isToday);
        // From 23:59:58 to 00:00:05 is seven seconds. The second entry keeps the snapshot but is
        // no longer today's, so the widget can change at midnight without a new read.
        QCOMPARE(timeline.entries[1].date, now.addSecs(7));
        QVERIFY(timeline.entries[1].snapshot);
        QVERIFY(!timeline.entries[1].isToday);
        // The reload is 15 minutes after now, not after the midnight entry: 23:59:58 plus 900
        // seconds is 00:14:58.
        QCOMPARE(timeline.reloadAt, at(paris, 2026, 3, 11, 0, 14, 58));
    }

    void placeholderAndGallery()
    {
        const OlvarEntry placeholder = OlvarProvider::placeholder();
        QVERIFY(placeholder.isToday);
        // The sample is built anew by each call, or at least has to compare equal each time, so it
        // must not depend on the clock.
        QCOMPARE(placeholder.snapshot, OlvarProvider::preview());
        QCOMPARE(OlvarProvider::preview().todayTodos.size(), 4);
        QCOMPARE(OlvarProvider::preview().userID, QStringLiteral("preview"));
        // The gallery shows the sample even with nobody signed in; outside it both files are read.
        QVERIFY(await(OlvarProvider::snapshotEntry(true)).snapshot);
        QVERIFY(!await(OlvarProvider::snapshotEntry(false)).snapshot);
    }
};

QTEST_GUILESS_MAIN(TestOlvarProvider)
#include "tst_olvarprovider.moc"
