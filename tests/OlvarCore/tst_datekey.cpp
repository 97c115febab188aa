/*
 * Covers conversion between instants and year-month-day keys, the wall times and day bounds built
 * on them, and the parsing of timestamps. Keys are read loosely, with out-of-range months and days
 * rolled over, whereas timestamps are read strictly and refused on small deviations. Days are
 * taken in the zone of the Calendar passed in, so expected instants are written in UTC to make the
 * zone offset visible. In the tables, an invalid QDateTime stands for a result of nullopt.
 */
#include "OlvarCore/Rules/DateKey.h"

#include <QTest>

namespace {

// Builds an instant in UTC; omitted time parts mean midnight.
QDateTime utc(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), QTimeZone::utc());
}

const Calendar utcCalendar = Calendar::utc();

} // namespace

class TestDateKey : public QObject
{
    Q_OBJECT

private slots:
    void formatFollowsTheCalendarZone()
    {
        const QDateTime instant = utc(2024, 3, 7, 23, 30);
        // 23:30 UTC is 00:30 on the 8th one hour east, so the same instant has a different key
        // than in UTC.
        QCOMPARE(DateKey::format(instant, Calendar{QTimeZone(3600), 1}), QStringLiteral("2024-03-08"));
        QCOMPARE(DateKey::format(instant, utcCalendar), QStringLiteral("2024-03-07"));
        // The instant is passed in as the current time, which keeps the result independent of the
        // clock. In New York it is still the evening of the 7th.
        QCOMPARE(DateKey::today(Calendar::inZone("America/New_York"), instant), QStringLiteral("2024-03-07"));
        // Zero padding keeps text order equal to date order.
        QCOMPARE(DateKey::format(utc(987, 1, 2), utcCalendar), QStringLiteral("0987-01-02"));
    }

    void dateFromKey_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QDateTime>("expected"); // invalid: nothing
        QTest::newRow("canonical") << "2024-03-07" << utc(2024, 3, 7);
        QTest::newRow("loose") << "2024-1-5" << utc(2024, 1, 5);
        // February 2024 has 29 days, so day 30 rolls over to 1 March.
        QTest::newRow("30 February") << "2024-02-30" << utc(2024, 3, 1);
        QTest::newRow("month 13") << "2024-13-01" << utc(2025, 1, 1);
        // Rolling over works downwards too: month 0 is December of the year before, and day 0
        // below is the last day of the previous month.
        QTest::newRow("month 0") << "2024-00-10" << utc(2023, 12, 10);
        QTest::newRow("day 0") << "2024-03-00" << utc(2024, 2, 29);
        QTest::newRow("plus sign") << "2024-+03-07" << utc(2024, 3, 7);
        // Pieces that are not integers are dropped before counting, so 2024, 03 and 07 remain and
        // make a date.
        QTest::newRow("non-integer piece skipped") << "2024-x-03-07" << utc(2024, 3, 7);
        QTest::newRow("stray dashes") << "--2024--03--07--" << utc(2024, 3, 7);
        QTest::newRow("no dashes") << "20240307" << QDateTime();
        QTest::newRow("two pieces") << "2024-03" << QDateTime();
        QTest::newRow("four pieces") << "2024-03-07-01" << QDateTime();
        // "07T10:00" is not an integer and is dropped, which leaves two pieces where three are
        // needed.
        QTest::newRow("with time") << "2024-03-07T10:00" << QDateTime();
        QTest::newRow("empty") << "" << QDateTime();
        QTest::newRow("double sign") << "2024-++3-07" << QDateTime();
        QTest::newRow("beyond 64 bits") << "2024-03-99999999999999999999" << QDateTime();
        // The year still fits into 64 bits, unlike the day in the row above, but no calendar date
        // can be built from it.
        QTest::newRow("beyond the calendar") << "9223372036854775807-01-01" << QDateTime();
    }
    void dateFromKey()
    {
        QFETCH(QString, key);
        QFETCH(QDateTime, expected);
        const auto result = DateKey::date(key, utcCalendar);
        // Comparing presence first makes rows that expect nothing fail if a date comes back.
        QCOMPARE(result.has_value(), expected.isValid());
        if (result)
            QCOMPARE(*result, expected);
    }

    void dateFromKeyStartsTheDayInTheCalendarZone()
    {
        // London is on summer time in July, so its midnight is 23:00 UTC on the evening before.
        QCOMPARE(*DateKey::date(u"2024-07-01", Calendar::inZone("Europe/London")), utc(2024, 6, 30, 23));
        // Santiago skips midnight when summer time starts: the day begins at 01:00.
        QCOMPARE(*DateKey::date(u"2024-09-08", Calendar::inZone("America/Santiago")), utc(2024, 9, 8, 4));
    }

    void wallTimesInGapsAndFolds()
    {
        const Calendar york = Calendar::inZone("America/New_York");
        // 02:30 does not exist on 8 March: the gap ends at 03:00 EDT.
        QCOMPARE(*DateKey::wallTime(QDate(2026, 3, 8), QTime(2, 30), york), utc(2026, 3, 8, 7));
        // 01:30 happens twice on 1 November: the first, still EDT.
        QCOMPARE(*DateKey::wallTime(QDate(2026, 11, 1), QTime(1, 30), york), utc(2026, 11, 1, 5, 30));
        // An ordinary time for comparison: 09:00 EDT is four hours behind UTC, hence 13:00.
        QCOMPARE(*DateKey::wallTime(QDate(2026, 7, 1), QTime(9, 0), york), utc(2026, 7, 1, 13));
        // Santiago skips midnight: the day's midnight is the end of the gap.
        QCOMPARE(*DateKey::wallTime(QDate(2024, 9, 8), QTime(0, 0), Calendar::inZone("America/Santiago")),
                 utc(2024, 9, 8, 4));
    }

    void shift_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<qint64>("days");
        QTest::addColumn<QString>("expected");
        QTest::newRow("leap day") << "2024-02-28" << qint64(1) << "2024-02-29";
        QTest::newRow("no leap day") << "2023-02-28" << qint64(1) << "2023-03-01";
        QTest::newRow("year end") << "2024-12-31" << qint64(1) << "2025-01-01";
        QTest::newRow("backwards over leap day") << "2024-03-01" << qint64(-1) << "2024-02-29";
        // A shift by zero days still rewrites a loose key in padded form.
        QTest::newRow("canonical form") << "2024-1-5" << qint64(0) << "2024-01-05";
        // A key that cannot be read comes back unchanged, not empty.
        QTest::newRow("not a day") << "not a day" << qint64(3) << "not a day";
        // The extreme qint64 values lead beyond any usable date; the key then stays as it was, and
        // the arithmetic must not wrap around to a wrong day.
        QTest::newRow("huge shift") << "2024-01-01" << std::numeric_limits<qint64>::max() << "2024-01-01";
        QTest::newRow("huge negative shift") << "2024-01-01" << std::numeric_limits<qint64>::min() << "2024-01-01";
    }
    void shift()
    {
        QFETCH(QString, key);
        QFETCH(qint64, days);
        QFETCH(QString, expected);
        QCOMPARE(DateKey::shift(key, days, utcCalendar), expected);
    }

    // The spans cross the 23-hour day of 31 March and the 25-hour day of 27 October. The key must
    // still move by exactly two calendar dates.
    void shiftAcrossDaylightSaving()
    {
        const Calendar london = Calendar::inZone("Europe/London");
        QCOMPARE(DateKey::shift(QStringLiteral("2024-03-30"), 2, london), QStringLiteral("2024-04-01"));
        QCOMPARE(DateKey::shift(QStringLiteral("2024-10-28"), -2, london), QStringLiteral("2024-10-26"));
    }

    void localDayBounds()
    {
        const auto berlin = DateKey::localDayBounds(u"2024-03-31", Calendar::inZone("Europe/Berlin"));
        // QVERIFY leaves the slot on failure, so the optional is not dereferenced when empty.
        QVERIFY(berlin);
        QCOMPARE(berlin->first, utc(2024, 3, 30, 23));
        // The end bound is the last millisecond of the day, not the next midnight. Berlin ends the
        // day two hours ahead of UTC after starting it one hour ahead, hence 21:59:59.999.
        QCOMPARE(berlin->second, utc(2024, 3, 31, 21, 59, 59, 999));
        // Clocks go forward on this day, so it lasts 23 hours; the missing millisecond comes from
        // the inclusive end.
        QCOMPARE(berlin->first.msecsTo(berlin->second), 23 * 3600 * 1000 - 1);

        const auto london = DateKey::localDayBounds(u"2024-10-27", Calendar::inZone("Europe/London"));
        QVERIFY(london);
        QCOMPARE(london->first, utc(2024, 10, 26, 23));
        // Clocks go back on this day, which makes it 25 hours long.
        QCOMPARE(london->first.msecsTo(london->second), 25 * 3600 * 1000 - 1);

        const auto plain = DateKey::localDayBounds(u"2024-03-07", utcCalendar);
        QVERIFY(plain);
        QCOMPARE(plain->first, utc(2024, 3, 7));
        QCOMPARE(plain->second, utc(2024, 3, 7, 23, 59, 59, 999));

        QVERIFY(!DateKey::localDayBounds(u"2024-03", utcCalendar));
    }

    void timestamp_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDateTime>("expected"); // invalid: nothing
        QTest::newRow("whole seconds") << "2024-05-01T10:20:30Z" << utc(2024, 5, 1, 10, 20, 30);
        QTest::newRow("milliseconds") << "2024-05-01T10:20:30.123Z" << utc(2024, 5, 1, 10, 20, 30, 123);
        QTest::newRow("one fraction digit") << "2024-05-01T10:20:30.5Z" << utc(2024, 5, 1, 10, 20, 30, 500);
        QTest::newRow("microseconds cut") << "2024-05-01T10:20:30.123456+00:00" << utc(2024, 5, 1, 10, 20, 30, 123);
        // The fraction .9999 is cut to 999 ms; rounding would carry into the next second. The
        // +02:00 offset is subtracted to reach UTC.
        QTest::newRow("cut, not rounded") << "2024-05-01T12:20:30.9999+02:00" << utc(2024, 5, 1, 10, 20, 30, 999);
        // A negative offset is added: 00:20:30 plus 5 h 30 min is 05:50:30 UTC.
        QTest::newRow("negative offset") << "2024-05-01T00:20:30-05:30" << utc(2024, 5, 1, 5, 50, 30);
        QTest::newRow("offset crosses the year") << "2024-01-01T00:30:00+01:00" << utc(2023, 12, 31, 23, 30);
        QTest::newRow("date only") << "2024-05-01" << QDateTime();
        QTest::newRow("time only") << "10:20:30" << QDateTime();
        QTest::newRow("empty") << "" << QDateTime();
        // Without a zone the instant would be ambiguous, so the text is refused instead of being
        // taken as local or UTC.
        QTest::newRow("no zone") << "2024-05-01T10:20:30" << QDateTime();
        QTest::newRow("space for T") << "2024-05-01 10:20:30Z" << QDateTime();
        QTest::newRow("offset without colon") << "2024-05-01T10:20:30+0200" << QDateTime();
        QTest::newRow("short offset") << "2024-05-01T10:20:30+02" << QDateTime();
        QTest::newRow("basic format") << "20240501T102030Z" << QDateTime();
        QTest::newRow("empty fraction") << "2024-05-01T10:20:30.Z" << QDateTime();
        QTest::newRow("no seconds") << "2024-05-01T10:20Z" << QDateTime();
        // Unlike keys, timestamps do not roll over: a day that does not exist gives nothing.
        QTest::newRow("31 April") << "2024-04-31T10:20:30Z" << QDateTime();
        QTest::newRow("29 February 2023") << "2023-02-29T10:20:30Z" << QDateTime();
        QTest::newRow("hour 24") << "2024-05-01T24:00:00Z" << QDateTime();
        QTest::newRow("trailing text") << "2024-05-01T10:20:30Zx" << QDateTime();
        QTest::newRow("leading space") << " 2024-05-01T10:20:30Z" << QDateTime();
        // A letter within the fraction refuses the whole text; the digits before it are not used
        // on their own.
        QTest::newRow("short long fraction") << "2024-05-01T10:20:30.12x4Z" << QDateTime();
        // Arabic-Indic digits lengthen the run but cannot be read as milliseconds.
        QTest::newRow("non-ASCII digits")
            << QString::fromUtf8("2024-05-01T10:20:30.\u0661\u0662\u0663\u0664Z") << QDateTime();
        // The fourth digit falls away when the fraction is cut to milliseconds, so it is never
        // read as a number.
        QTest::newRow("non-ASCII digits past the cut")
            << QString::fromUtf8("2024-05-01T10:20:30.123\u0664Z") << utc(2024, 5, 1, 10, 20, 30, 123);
    }
    void timestamp()
    {
        QFETCH(QString, text);
        QFETCH(QDateTime, expected);
        const auto result = DateKey::timestamp(text);
        QCOMPARE(result.has_value(), expected.isValid());
        if (result)
            QCOMPARE(*result, expected);
    }

    void gregorianLocalFollowsTheMachineZone()
    {
        const QByteArray saved = qgetenv("TZ");
        // The zone is changed twice within one process, so gregorianLocal() must look it up on
        // each call; a value cached from Tokyo would fail the second comparison.
        qputenv("TZ", "Asia/Tokyo");
        QCOMPARE(DateKey::gregorianLocal().timeZone.id(), QByteArray("Asia/Tokyo"));
        qputenv("TZ", "America/New_York");
        QCOMPARE(DateKey::gregorianLocal().timeZone.id(), QByteArray("America/New_York"));
        // A null value means TZ was not set at all, which differs from set but empty, so the
        // variable is removed again.
        if (saved.isNull())
            qunsetenv("TZ");
        else
            qputenv("TZ", saved);
    }
};

QTEST_GUILESS_MAIN(TestDateKey)
#include "tst_datekey.moc"
