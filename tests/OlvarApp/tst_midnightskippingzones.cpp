// Day arithmetic in every zone whose clocks change at local midnight, where that midnight is either
// skipped (the day starts at 01:00) or crossed backwards. Days are calendar days there as
// anywhere: the zone database on this machine decides which zones and days are tried, and plain
// date arithmetic says what the answer must be.

#include "OlvarApp/Tasks/TaskDayRules.h"

#include "OlvarCore/Rules/CardCalendarGrid.h"
#include "OlvarCore/Rules/DateKey.h"
#include "OlvarCore/Rules/TodoRecurrence.h"

#include <QTest>
#include <QTimeZone>

namespace {

struct MidnightTransition
{
    QByteArray zone;
    QDate day; // the local day on which the clock changes
};

// Two years of the database's transitions, kept to those whose wall clock reaches or crosses a
// midnight as it jumps.
QList<MidnightTransition> midnightTransitions()
{
    const QDateTime from(QDate(2023, 1, 1), QTime(0, 0), QTimeZone::utc());
    const QDateTime to(QDate(2025, 1, 1), QTime(0, 0), QTimeZone::utc());
    QList<MidnightTransition> found;
    for (const QByteArray &id : QTimeZone::availableTimeZoneIds()) {
        const QTimeZone zone(id);
        for (const QTimeZone::OffsetData &change : zone.transitions(from, to)) {
            const QDateTime instant = change.atUtc.toUTC();
            const QDateTime before = instant.addSecs(zone.offsetFromUtc(instant.addSecs(-1)));
            const QDateTime after = instant.addSecs(change.offsetFromUtc);
            if (before.date() != after.date() || before.time() == QTime(0, 0) || after.time() == QTime(0, 0))
                found.append({id, std::max(before.date(), after.date())});
        }
    }
    return found;
}

const QList<MidnightTransition> &transitions()
{
    static const QList<MidnightTransition> all = midnightTransitions();
    return all;
}

// The days around a change, far enough to reach it from a week away on either side.
QList<QDate> daysAround(const QDate &day)
{
    QList<QDate> days;
    for (int i = -8; i <= 8; ++i)
        days.append(day.addDays(i));
    return days;
}

QString key(const QDate &day)
{
    return day.toString(QStringLiteral("yyyy-MM-dd"));
}

} // namespace

class TestMidnightSkippingZones : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Chile, Paraguay, Cuba, Lebanon, Egypt and the Azores move their clocks at midnight.
        QVERIFY(!transitions().isEmpty());
    }

    void shiftCountsCalendarDays_data() { zoneRows(); }
    void shiftCountsCalendarDays()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QDate, day);
        const Calendar calendar = Calendar::inZone(zone);
        for (const QDate &from : daysAround(day)) {
            for (qint64 days = -8; days <= 8; ++days)
                QCOMPARE(DateKey::shift(key(from), days, calendar), key(from.addDays(days)));
        }
    }

    // Each day runs from its own first instant to the last millisecond before the next day's.
    void dayBoundsMeetWithoutGapOrOverlap_data() { zoneRows(); }
    void dayBoundsMeetWithoutGapOrOverlap()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QDate, day);
        const Calendar calendar = Calendar::inZone(zone);
        for (const QDate &date : daysAround(day)) {
            const auto bounds = DateKey::localDayBounds(key(date), calendar);
            QVERIFY(bounds);
            QCOMPARE(DateKey::format(bounds->first, calendar), key(date));
            QCOMPARE(DateKey::format(bounds->second, calendar), key(date));
            QCOMPARE(DateKey::format(bounds->first.addMSecs(-1), calendar), key(date.addDays(-1)));
            QCOMPARE(DateKey::format(bounds->second.addMSecs(1), calendar), key(date.addDays(1)));
        }
    }

    void weeksStartOnTheSundayBefore_data() { zoneRows(); }
    void weeksStartOnTheSundayBefore()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QDate, day);
        const Calendar calendar = Calendar::inZone(zone);
        for (const QDate &date : daysAround(day)) {
            const QDate sunday = date.addDays(-(date.dayOfWeek() % 7));
            QCOMPARE(TaskDayRules::weekStartKey(key(date), calendar), key(sunday));
            QStringList week;
            for (int i = 0; i < 7; ++i)
                week.append(key(sunday.addDays(i)));
            QCOMPARE(TaskDayRules::weekDays(key(sunday), calendar), week);

            // The board calendar steps a week to the same weekday; from a midnight it lands on the
            // first instant of that day, whether or not the clock skips its midnight.
            const QDateTime anchor = *DateKey::date(key(date), calendar);
            for (const int step : {-1, 1}) {
                const QDateTime moved = CardCalendarRules::shift(CardCalendarView::Week, anchor, step, calendar);
                QCOMPARE(DateKey::format(moved, calendar), key(date.addDays(7 * step)));
                if (anchor.toTimeZone(QTimeZone(zone)).time() == QTime(0, 0))
                    QCOMPARE(moved, *DateKey::date(key(date.addDays(7 * step)), calendar));
            }
            QList<QString> shown;
            for (const QDateTime &first : CardCalendarRules::weekDays(anchor, calendar))
                shown.append(DateKey::format(first, calendar));
            QCOMPARE(shown, week);
        }
    }

    void namedDaysAreTheNeighbours_data() { zoneRows(); }
    void namedDaysAreTheNeighbours()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QDate, day);
        const Calendar calendar = Calendar::inZone(zone);
        const QString en = QStringLiteral("en_US");
        for (const QDate &today : daysAround(day)) {
            QCOMPARE(TaskDayRules::dayTitle(key(today.addDays(1)), key(today), calendar, en),
                     QStringLiteral("Tomorrow"));
            QCOMPARE(TaskDayRules::dayTitle(key(today.addDays(-1)), key(today), calendar, en),
                     QStringLiteral("Yesterday"));
        }
    }

    void repeatsLandOnTheNextOccurrence_data() { zoneRows(); }
    void repeatsLandOnTheNextOccurrence()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QDate, day);
        TodoRecurrence daily;
        daily.freq = TodoRecurrence::Frequency::Daily;
        daily.tz = QString::fromLatin1(zone);
        for (const QDate &planned : daysAround(day)) {
            QCOMPARE(daily.nextDateKey(key(planned), 0, key(planned)).value_or(QString()), key(planned.addDays(1)));
            TodoRecurrence weekly = daily;
            weekly.freq = TodoRecurrence::Frequency::Weekly;
            weekly.weekdays = QList<qint64>{planned.dayOfWeek()};
            QCOMPARE(weekly.nextDateKey(key(planned), 0, key(planned)).value_or(QString()), key(planned.addDays(7)));
            // "Today" turns over at the day's first instant, wherever the clock says that is.
            const QDateTime start = *DateKey::date(key(planned), Calendar::inZone(zone));
            QCOMPARE(daily.todayKey(start), key(planned));
            QCOMPARE(daily.todayKey(start.addMSecs(-1)), key(planned.addDays(-1)));
        }
    }

private:
    static void zoneRows()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QDate>("day");
        for (const MidnightTransition &t : transitions())
            QTest::addRow("%s %s", t.zone.constData(), qPrintable(key(t.day))) << t.zone << t.day;
    }
};

QTEST_GUILESS_MAIN(TestMidnightSkippingZones)
#include "tst_midnightskippingzones.moc"
