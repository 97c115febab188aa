/*
 * Pins down the texts, progress share, refresh delay and caption that CountdownFormatter derives
 * from a target time. The tests pass a fixed current time and build targets as second offsets from
 * it, so results do not depend on the machine's clock. The thresholds run through the tables:
 * under a minute either way is now, and days, hours and minutes are rounded down. The refresh rows
 * depend on the same thresholds, since a refresh has to land just after the text changes unit.
 */
#include "OlvarCore/Rules/CountdownFormatter.h"

#include <QTest>

using CountdownFormatter::Unit;

// Lets Unit travel through the test table as a QVariant. It has to stand at global scope and ahead
// of the addColumn and QFETCH calls that use the type.
Q_DECLARE_METATYPE(CountdownFormatter::Unit)

namespace {

const QDateTime now(QDate(2024, 3, 5), QTime(12, 0), QTimeZone::utc());

// Builds a target the given number of seconds after the fixed time, or before it when negative.
// The product is cut to whole milliseconds.
QDateTime in(double seconds)
{
    return now.addMSecs(qint64(seconds * 1000));
}

} // namespace

class TestCountdownFormatter : public QObject
{
    Q_OBJECT

private slots:
    void texts_data()
    {
        QTest::addColumn<double>("offset");
        QTest::addColumn<Unit>("unit");
        QTest::addColumn<QString>("headline");
        QTest::addColumn<QString>("compact");
        QTest::newRow("59 s ahead") << 59.0 << Unit::now() << "Due now"
                                    << "now";
        QTest::newRow("59 s behind") << -59.0 << Unit::now() << "Due now"
                                     << "now";
        // The now range is open at its lower end: -59 s is still now, -60 s is already past.
        QTest::newRow("60 s behind") << -60.0 << Unit::past() << "Overdue"
                                     << "late";
        QTest::newRow("60 s") << 60.0 << Unit::minutes(1) << "1 min left"
                              << "1m";
        QTest::newRow("119 s floors") << 119.0 << Unit::minutes(1) << "1 min left"
                                      << "1m";
        QTest::newRow("3599 s") << 3599.0 << Unit::minutes(59) << "59 min left"
                                << "59m";
        QTest::newRow("3600 s") << 3600.0 << Unit::hours(1) << "1 hour left"
                                << "1h";
        QTest::newRow("7200 s") << 7200.0 << Unit::hours(2) << "2 hours left"
                                << "2h";
        QTest::newRow("86399 s") << 86399.0 << Unit::hours(23) << "23 hours left"
                                 << "23h";
        QTest::newRow("86400 s") << 86400.0 << Unit::days(1) << "1 day left"
                                 << "1d";
        // 172740 s is one minute short of two days, so whole days floor to 1.
        QTest::newRow("47 h 59 min") << 172740.0 << Unit::days(1) << "1 day left"
                                     << "1d";
        QTest::newRow("172800 s") << 172800.0 << Unit::days(2) << "2 days left"
                                  << "2d";
        QTest::newRow("1000 days, no grouping") << 86400000.0 << Unit::days(1000) << "1000 days left"
                                                << "1000d";
    }
    void texts()
    {
        QFETCH(double, offset);
        QFETCH(Unit, unit);
        QFETCH(QString, headline);
        QFETCH(QString, compact);
        // The unit and both texts come from separate calls, so each row also checks that they
        // agree on the thresholds.
        QCOMPARE(CountdownFormatter::unit(now, in(offset)), unit);
        QCOMPARE(CountdownFormatter::headline(now, in(offset)), headline);
        QCOMPARE(CountdownFormatter::compact(now, in(offset)), compact);
    }

    void progress_data()
    {
        QTest::addColumn<double>("offset");
        QTest::addColumn<double>("window");
        QTest::addColumn<double>("share");
        // A window of zero or less cannot be divided by, and counts as fully elapsed.
        QTest::newRow("no window") << 100.0 << 0.0 << 1.0;
        QTest::newRow("negative window") << 100.0 << -5.0 << 1.0;
        QTest::newRow("target passed") << -1.0 << 100.0 << 1.0;
        QTest::newRow("whole window left") << 100.0 << 100.0 << 0.0;
        // With more time left than the window holds, the share is held at 0 instead of going
        // negative.
        QTest::newRow("more than the window left") << 500.0 << 100.0 << 0.0;
        // The share is the elapsed part of the window: 50 s left of 100 s gives 0.5.
        QTest::newRow("half") << 50.0 << 100.0 << 0.5;
    }
    void progress()
    {
        QFETCH(double, offset);
        QFETCH(double, window);
        QFETCH(double, share);
        QCOMPARE(CountdownFormatter::progress(now, in(offset), window), share);
    }

    void nextRefresh_data()
    {
        QTest::addColumn<double>("offset");
        QTest::addColumn<qint64>("after");
        // Two days and 10 s ahead still waits the full six hours; passing the two-day mark does
        // not shorten the step.
        QTest::newRow("days, six-hour step") << 172810.0 << qint64(21600);
        // 88200 - 86400 leaves 1800 s to the one-day mark. One more second is added because
        // exactly 86400 s still reads as a day, so the refresh lands where hours begin.
        QTest::newRow("days, one-day boundary first") << 88200.0 << qint64(1801);
        QTest::newRow("hours") << 7230.0 << qint64(3600);
        QTest::newRow("one-hour boundary") << 3660.0 << qint64(61);
        // The one-hour mark is 1 s away, which would give 2 s, but the delay never drops below 60
        // s here.
        QTest::newRow("at least a minute") << 3601.0 << qint64(60);
        QTest::newRow("just over a day") << 86460.0 << qint64(61);
        QTest::newRow("minutes") << 90.0 << qint64(60);
        QTest::newRow("now") << 30.0 << qint64(60);
        QTest::newRow("at the target") << 0.0 << qint64(60);
        QTest::newRow("past") << -300.0 << qint64(3600);
    }
    void nextRefresh()
    {
        QFETCH(double, offset);
        QFETCH(qint64, after);
        QCOMPARE(now.secsTo(CountdownFormatter::nextRefresh(now, in(offset))), after);
    }

    void caption_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QString>("text");
        // ICU puts a narrow no-break space before the day period.
        QTest::newRow("en_US") << "en_US" << QByteArray("UTC") << QStringLiteral(u"Tue, Mar 5, 3:45\u202FPM");
        QTest::newRow("en_GB 24-hour") << "en_GB" << QByteArray("UTC") << "Tue, 5 Mar, 15:45";
        QTest::newRow("en_IN") << "en_IN" << QByteArray("UTC") << QStringLiteral(u"Tue, 5 Mar, 3:45\u202Fpm");
        // 15:45 UTC is 00:45 the next day in Tokyo, nine hours ahead, so both weekday and date
        // must come from the given zone.
        QTest::newRow("zone moves the day") << "en_GB" << QByteArray("Asia/Tokyo") << "Wed, 6 Mar, 00:45";
    }
    void caption()
    {
        QFETCH(QString, locale);
        QFETCH(QByteArray, zone);
        QFETCH(QString, text);
        const QDateTime target(QDate(2024, 3, 5), QTime(15, 45), QTimeZone::utc());
        QCOMPARE(CountdownFormatter::caption(target, locale, QTimeZone(zone)), text);
    }
};

QTEST_GUILESS_MAIN(TestCountdownFormatter)
#include "tst_countdownformatter.moc"
