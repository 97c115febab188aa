/*
 * Tests the day lists behind the week and month views, moving between periods, and the label of
 * the visible range. Dates are built in London time, where the clock changes, and day lists are
 * turned into date keys before comparing. Several tests use a second calendar with another first
 * weekday to show that the layout stays Sunday to Saturday regardless.
 */
#include "OlvarCore/Rules/CardCalendarGrid.h"
#include "OlvarCore/Rules/DateKey.h"

#include <QTest>

using View = CardCalendarView;

Q_DECLARE_METATYPE(CardCalendarView)

namespace {

// The date and time are local to the calendar's zone, so the same arguments give another instant
// for another zone.
QDateTime at(const Calendar &calendar, int y, int mo, int d, int h = 0, int mi = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi), calendar.timeZone);
}

QStringList keys(const QList<QDateTime> &days, const Calendar &calendar)
{
    QStringList result;
    for (const QDateTime &day : days)
        result.append(DateKey::format(day, calendar));
    return result;
}

const Calendar london = Calendar::inZone("Europe/London");
// Differs from the calendar above only in the second argument. The tests pass it to show that it
// does not move the start of the week away from Sunday.
const Calendar mondayFirst = Calendar::inZone("Europe/London", 2);

} // namespace

class TestCardCalendarGrid : public QObject
{
    Q_OBJECT

private slots:
    void weekRunsSundayToSaturday()
    {
        // 3 March 2024 is a Sunday. Its first minute and the last minute of Saturday the 9th are
        // the two ends of one week and must give the same seven days.
        const QStringList fromSunday = keys(CardCalendarRules::weekDays(at(london, 2024, 3, 3), london), london);
        QCOMPARE(fromSunday.first(), QStringLiteral("2024-03-03"));
        QCOMPARE(fromSunday.last(), QStringLiteral("2024-03-09"));
        const QStringList fromSaturday
            = keys(CardCalendarRules::weekDays(at(mondayFirst, 2024, 3, 9, 23, 59), mondayFirst), london);
        QCOMPARE(fromSaturday, fromSunday);
    }

    void daylightSavingWeekHasOneStartPerDay()
    {
        // Clocks go forward in London on Sunday 31 March 2024.
        const QList<QDateTime> days = CardCalendarRules::weekDays(at(london, 2024, 4, 3, 15), london);
        QCOMPARE(days.size(), 7);
        QCOMPARE(keys(days, london),
                 QStringList({"2024-03-31", "2024-04-01", "2024-04-02", "2024-04-03", "2024-04-04", "2024-04-05",
                              "2024-04-06"}));
        for (const QDateTime &day : days)
            QCOMPARE(day.toTimeZone(london.timeZone).time(), QTime(0, 0));
        // Midnight to midnight is only 23 hours here. Adding 24 hours to get the next day would
        // land at 01:00 on 1 April, so days have to be stepped by date.
        QCOMPARE(days[0].secsTo(days[1]), 23 * 3600);
    }

    void monthGrid_data()
    {
        QTest::addColumn<QDate>("anchor");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("last");
        // Friday the 1st needs five days in front, back to Sunday 25 February. The grid is always
        // 42 days, so it ends on 6 April.
        QTest::newRow("1st a Friday") << QDate(2024, 3, 20) << "2024-02-25"
                                      << "2024-04-06";
        // This month would fit in four rows exactly, but the grid still has six, and the last two
        // show March.
        QTest::newRow("1st a Sunday, 28 days") << QDate(2015, 2, 10) << "2015-02-01"
                                               << "2015-03-14";
        // The fullest case: six leading days and 31 of the month take 37 cells, leaving five for
        // November.
        QTest::newRow("1st a Saturday, 31 days") << QDate(2022, 10, 31) << "2022-09-25"
                                                 << "2022-11-05";
    }
    void monthGrid()
    {
        QFETCH(QDate, anchor);
        QFETCH(QString, first);
        QFETCH(QString, last);
        // The evening hour checks that the time of day in the anchor has no influence on the grid.
        const QDateTime instant = at(mondayFirst, anchor.year(), anchor.month(), anchor.day(), 18);
        const QList<QDateTime> days = CardCalendarRules::monthGridDays(instant, mondayFirst);
        QCOMPARE(days.size(), 42);
        QCOMPARE(DateKey::format(days.first(), london), first);
        QCOMPARE(DateKey::format(days.last(), london), last);
        QCOMPARE(CardCalendarRules::visibleDays(View::Month, instant, mondayFirst), days);
        QCOMPARE(CardCalendarRules::visibleDays(View::Week, instant, mondayFirst),
                 CardCalendarRules::weekDays(instant, mondayFirst));
    }

    void shift_data()
    {
        QTest::addColumn<View>("view");
        QTest::addColumn<QDateTime>("anchor");
        QTest::addColumn<qint64>("steps");
        QTest::addColumn<QDateTime>("expected");
        // A month step goes to midnight on the 1st of the new month. February has no 31st, so
        // keeping the day could not work here.
        QTest::newRow("month from the 31st")
            << View::Month << at(london, 2024, 1, 31, 15) << qint64(1) << at(london, 2024, 2, 1);
        QTest::newRow("month back over new year")
            << View::Month << at(london, 2024, 1, 12, 9) << qint64(-1) << at(london, 2023, 12, 1);
        // Fourteen months from November 2024 cross two year ends and reach January 2026.
        QTest::newRow("month forward over new year")
            << View::Month << at(london, 2024, 11, 5) << qint64(14) << at(london, 2026, 1, 1);
        // A week step is seven calendar days at the same wall clock time. The clock change lies
        // between, so the two instants are only 167 hours apart.
        QTest::newRow("week back keeps the clock")
            << View::Week << at(london, 2024, 4, 3, 15, 30) << qint64(-1) << at(london, 2024, 3, 27, 15, 30);
        // When the step cannot be computed, the anchor comes back exactly as given, here still the
        // 3rd and not the 1st of its month.
        QTest::newRow("month step overflows")
            << View::Month << at(london, 2024, 4, 3) << std::numeric_limits<qint64>::max() << at(london, 2024, 4, 3);
        QTest::newRow("week step overflows")
            << View::Week << at(london, 2024, 4, 3) << std::numeric_limits<qint64>::min() << at(london, 2024, 4, 3);
        // The day count fits 64 bits, but no instant lies that far away.
        QTest::newRow("week step beyond every date")
            << View::Week << at(london, 2024, 4, 3) << std::numeric_limits<qint64>::max() / 7 << at(london, 2024, 4, 3);
    }
    void shift()
    {
        QFETCH(View, view);
        QFETCH(QDateTime, anchor);
        QFETCH(qint64, steps);
        QFETCH(QDateTime, expected);
        QCOMPARE(CardCalendarRules::shift(view, anchor, steps, london), expected);
    }

    void rangeLabel_data()
    {
        QTest::addColumn<View>("view");
        QTest::addColumn<QDate>("anchor");
        QTest::addColumn<QString>("label");
        QTest::newRow("month") << View::Month << QDate(2024, 3, 20) << "March 2024";
        // The label writes shared parts once: month and year here, only the year when two months
        // meet, and nothing is shared over new year.
        QTest::newRow("week in one month")
            << View::Week << QDate(2024, 3, 5) << QStringLiteral(u"Mar 3 \u2013 9, 2024");
        QTest::newRow("week over two months")
            << View::Week << QDate(2024, 4, 2) << QStringLiteral(u"Mar 31 \u2013 Apr 6, 2024");
        QTest::newRow("week over new year")
            << View::Week << QDate(2025, 1, 1) << QStringLiteral(u"Dec 29, 2024 \u2013 Jan 4, 2025");
    }
    void rangeLabel()
    {
        QFETCH(View, view);
        QFETCH(QDate, anchor);
        QFETCH(QString, label);
        // Half an hour before midnight, the anchor still has to belong to its own local day and
        // week.
        const QDateTime instant = at(mondayFirst, anchor.year(), anchor.month(), anchor.day(), 23, 30);
        QCOMPARE(CardCalendarRules::rangeLabel(view, instant, mondayFirst), label);
    }

    void viewRawValues()
    {
        QCOMPARE(toRaw(View::Week), QStringLiteral("week"));
        // Raw values are lower case and matched exactly, so "Month" is unknown.
        QCOMPARE(fromRaw<View>(u"Month"), std::nullopt);
    }
};

QTEST_GUILESS_MAIN(TestCardCalendarGrid)
#include "tst_cardcalendargrid.moc"
