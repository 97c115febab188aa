#include "OlvarCore/Json/OlvarJSON.h"
#include "OlvarCore/Rules/TodoRecurrence.h"

#include <QTest>
#include <QTimeZone>

using Freq = TodoRecurrence::Frequency;
using Preset = TodoRecurrence::Preset;
using Days = QList<qint64>;

namespace {

// Fields without a parameter keep their defaults, among them the zone "UTC". Passing {} for
// weekdays means no list at all, while Days{} means a list that is present but empty; several
// cases depend on that difference.
TodoRecurrence rule(Freq freq, qint64 interval, std::optional<Days> weekdays = {}, std::optional<qint64> monthDay = {})
{
    TodoRecurrence r;
    r.freq = freq;
    r.interval = interval;
    r.weekdays = std::move(weekdays);
    r.monthDay = monthDay;
    return r;
}

// Throws Json::DecodeError when the top-level value is not an object.
TodoRecurrence decode(const QByteArray &json)
{
    return Json::decode<TodoRecurrence>(json);
}

} // namespace

// Lets these types serve as test table columns, which are stored and fetched by metatype. The
// macro has to stand at global scope, outside the unnamed namespace, and before the first use of
// the types as columns.
Q_DECLARE_METATYPE(TodoRecurrence)
Q_DECLARE_METATYPE(std::optional<QString>)

class TestTodoRecurrence : public QObject
{
    Q_OBJECT

private slots:
    void readingIsTolerantKeyByKey()
    {
        // The frequency is read in any case and an interval of 0 becomes 1. Days outside 1 to 7
        // are dropped, while order and duplicates survive: [0,3,9,3] gives {3, 3}.
        const TodoRecurrence shouted = decode(R"({"freq":"WEEKLY","interval":0,"weekdays":[0,3,9,3]})");
        QCOMPARE(shouted.freq, Freq::Weekly);
        QCOMPARE(shouted.interval, 1);
        QCOMPARE(shouted.weekdays, std::optional<Days>(Days{3, 3}));
        QCOMPARE(shouted.monthDay, std::nullopt);
        QCOMPARE(shouted.until, std::nullopt);
        QCOMPARE(shouted.count, std::nullopt);
        QCOMPARE(shouted.tz, QStringLiteral("UTC"));

        // A value of the wrong type is treated like a missing key, so the string "2" is not
        // converted to a number. Without a known frequency the rule still has a summary, but it
        // cannot be edited.
        const TodoRecurrence wrongTypes = decode(R"({"interval":"2","weekdays":"mon","tz":5})");
        QCOMPARE(wrongTypes.freq, Freq::Unknown);
        QCOMPARE(wrongTypes.interval, 1);
        QCOMPARE(wrongTypes.weekdays, std::nullopt);
        QCOMPARE(wrongTypes.tz, QStringLiteral("UTC"));
        QCOMPARE(wrongTypes.repeatSummary(), QStringLiteral("Repeats"));
        QVERIFY(!wrongTypes.isEditable());

        // Values of the right type are kept even when they make no sense as a date, a day or a
        // count, so reading does not alter them.
        const TodoRecurrence kept = decode(
            R"({"freq":"monthly","interval":3,"month_day":40,"until":"whenever","count":-2,"tz":"Europe/Berlin","weekdays":[1,"x"]})");
        QCOMPARE(kept.freq, Freq::Monthly);
        QCOMPARE(kept.interval, 3);
        QCOMPARE(kept.monthDay, 40);
        QCOMPARE(kept.until, QStringLiteral("whenever"));
        QCOMPARE(kept.count, -2);
        QCOMPARE(kept.tz, QStringLiteral("Europe/Berlin"));
        QCOMPARE(kept.weekdays, std::nullopt); // one bad item spoils the list
        // An empty list stays an empty list and does not turn into an absent one.
        QCOMPARE(decode(R"({"freq":"yearly","weekdays":[]})").weekdays, std::optional<Days>(Days{}));

        // Tolerance ends at the top level: an array or a string is an error, not a rule full of
        // defaults.
        QVERIFY_THROWS_EXCEPTION(Json::DecodeError, decode("[]"));
        QVERIFY_THROWS_EXCEPTION(Json::DecodeError, decode("\"daily\""));
    }

    void writingKeepsOnlyTheKeysTheFrequencyUses()
    {
        // The month day 9 must not appear in the output of a weekly rule, and with both ends set
        // the count is written and until is left out.
        TodoRecurrence weekly = rule(Freq::Weekly, 1, Days{1, 4}, 9);
        weekly.count = 5;
        weekly.until = QStringLiteral("2024-12-31");
        const QJsonObject written = Json::encodeValue(weekly).toObject();
        QCOMPARE(
            written,
            QJsonObject(
                {{"freq", "weekly"}, {"interval", 1}, {"weekdays", QJsonArray{1, 4}}, {"count", 5}, {"tz", "UTC"}}));

        // The reverse case: a monthly rule drops its weekdays and writes month_day. With no count
        // set, until goes out.
        TodoRecurrence monthly = rule(Freq::Monthly, 2, Days{1}, 15);
        monthly.until = QStringLiteral("2025-01-01");
        QCOMPARE(
            Json::encodeValue(monthly).toObject(),
            QJsonObject(
                {{"freq", "monthly"}, {"interval", 2}, {"month_day", 15}, {"until", "2025-01-01"}, {"tz", "UTC"}}));
        // An empty day list is written as [], so the key is still there.
        QCOMPARE(Json::encodeValue(rule(Freq::Weekly, 1, Days{})).toObject().value("weekdays"), QJsonArray());
        QCOMPARE(Json::encodeValue(rule(Freq::Unknown, 1)).toObject().value("freq"), QJsonValue("unknown"));
        monthly.weekdays = std::nullopt; // a monthly rule does not carry weekdays through the wire
        QCOMPARE(decode(Json::encode(monthly)), monthly);
    }

    void matchingPreset_data()
    {
        QTest::addColumn<TodoRecurrence>("rule");
        QTest::addColumn<Preset>("preset");
        // The days are compared as a set, so their order does not matter.
        QTest::newRow("workweek in any order") << rule(Freq::Weekly, 1, Days{5, 4, 3, 2, 1}) << Preset::Weekdays;
        // Duplicates count once: {3, 3} is a single day and therefore plain Weekly.
        QTest::newRow("one day twice") << rule(Freq::Weekly, 1, Days{3, 3}) << Preset::Weekly;
        QTest::newRow("no weekdays") << rule(Freq::Weekly, 1) << Preset::Custom;
        QTest::newRow("two days") << rule(Freq::Weekly, 1, Days{1, 3}) << Preset::Custom;
        // An interval other than 1 makes even a daily rule Custom.
        QTest::newRow("interval 2") << rule(Freq::Daily, 2) << Preset::Custom;
        QTest::newRow("daily") << rule(Freq::Daily, 1) << Preset::Daily;
        QTest::newRow("monthly") << rule(Freq::Monthly, 1, {}, 31) << Preset::Monthly;
        QTest::newRow("unknown") << rule(Freq::Unknown, 1) << Preset::Custom;
    }
    void matchingPreset()
    {
        QFETCH(TodoRecurrence, rule);
        QFETCH(Preset, preset);
        QCOMPARE(rule.preset(), preset);
    }

    void presetRules()
    {
        const QString tz = QStringLiteral("Europe/Berlin");
        // None stands for no repetition, so there is no rule to return.
        QCOMPARE(TodoRecurrence::preset(Preset::None, QStringLiteral("2024-03-07"), tz), std::nullopt);
        // The date supplies the day of the month; an unreadable one falls back to 1.
        QCOMPARE(TodoRecurrence::preset(Preset::Monthly, QStringLiteral("2024-01-31"), tz)->monthDay, 31);
        QCOMPARE(TodoRecurrence::preset(Preset::Monthly, QStringLiteral("nope"), tz)->monthDay, 1);
        // 2024-03-07 is a Thursday, day 4. Custom starts out from the same weekday as Weekly, and
        // an unreadable date falls back to Monday.
        QCOMPARE(TodoRecurrence::preset(Preset::Weekly, QStringLiteral("2024-03-07"), tz)->weekdays, Days{4});
        QCOMPARE(TodoRecurrence::preset(Preset::Custom, QStringLiteral("2024-03-07"), tz)->weekdays, Days{4});
        QCOMPARE(TodoRecurrence::preset(Preset::Weekly, QStringLiteral("nope"), tz)->weekdays, Days{1});
        const auto weekdays = TodoRecurrence::preset(Preset::Weekdays, QStringLiteral("2024-03-07"), tz);
        // Comparing whole rules also shows that no other field was set and that the zone was
        // passed on.
        QCOMPARE(*weekdays, [&] {
            TodoRecurrence r = rule(Freq::Weekly, 1, Days{1, 2, 3, 4, 5});
            r.tz = tz;
            return r;
        }());
        QCOMPARE(label(Preset::Weekdays), QStringLiteral("Every weekday"));
        QCOMPARE(fromRaw<Preset>(u"custom"), Preset::Custom);
        QCOMPARE(TodoRecurrence::isoWeekday(QStringLiteral("1970-01-01")), 4);
        // Four days before Thursday 1970-01-01 is a Sunday. The day number is negative there, so a
        // plain remainder would give a wrong weekday.
        QCOMPARE(TodoRecurrence::isoWeekday(QStringLiteral("1969-12-28")), 7);
    }

    void endingReplacesTheEnd()
    {
        TodoRecurrence r = rule(Freq::Daily, 1);
        r.count = 4;
        // Setting an end date clears the count of 4, since a rule has one kind of end at a time.
        const TodoRecurrence untilOnly = r.ending(QStringLiteral("2024-05-01"), std::nullopt);
        QCOMPARE(untilOnly.until, QStringLiteral("2024-05-01"));
        QCOMPARE(untilOnly.count, std::nullopt);
        // Given both ends, the count is taken and the date dropped, the same preference as in
        // writing.
        const TodoRecurrence countWins = r.ending(QStringLiteral("2024-05-01"), 3);
        QCOMPARE(countWins.count, 3);
        QCOMPARE(countWins.until, std::nullopt);
    }

    void repeatSummary_data()
    {
        QTest::addColumn<TodoRecurrence>("rule");
        QTest::addColumn<QString>("text");
        // Qt Test turns a plain string literal into a QString for a QString column, so no wrapper
        // is needed here.
        QTest::newRow("daily") << rule(Freq::Daily, 1) << "Every day";
        QTest::newRow("every 3 days") << rule(Freq::Daily, 3) << "Every 3 days";
        // Day 28 exists in every month. From 29 on some months are too short, and the text says
        // that the last day is used instead.
        QTest::newRow("28th") << rule(Freq::Monthly, 1, {}, 28) << "Every month on the 28th";
        QTest::newRow("29th") << rule(Freq::Monthly, 1, {}, 29) << "Every month on the 29th (or last day)";
        QTest::newRow("every 3 months") << rule(Freq::Monthly, 3, {}, 22) << "Every 3 months on the 22nd";
        QTest::newRow("31st") << rule(Freq::Monthly, 2, {}, 31) << "Every 2 months on the 31st (or last day)";
        // An absent month day reads as the 1st.
        QTest::newRow("no month day") << rule(Freq::Monthly, 1) << "Every month on the 1st";
        // 11 takes "th" although it ends in 1, unlike 31.
        QTest::newRow("11th") << rule(Freq::Monthly, 1, {}, 11) << "Every month on the 11th";
        QTest::newRow("3rd") << rule(Freq::Monthly, 1, {}, 3) << "Every month on the 3rd";
        // Days are sorted before they are named, so {7, 1, 3} reads Mon, Wed and Sun.
        QTest::newRow("sorted names") << rule(Freq::Weekly, 1, Days{7, 1, 3}) << "Every week on Mon, Wed and Sun";
        QTest::newRow("one day") << rule(Freq::Weekly, 1, Days{2}) << "Every Tuesday";
        // The short forms for the workweek and for all seven days apply at interval 1; with 2
        // weeks the days are listed.
        QTest::newRow("workweek") << rule(Freq::Weekly, 1, Days{1, 2, 3, 4, 5}) << "Every weekday";
        QTest::newRow("all days") << rule(Freq::Weekly, 1, Days{1, 2, 3, 4, 5, 6, 7}) << "Every day";
        QTest::newRow("all days, every 2 weeks") << rule(Freq::Weekly, 2, Days{1, 2, 3, 4, 5, 6, 7})
                                                 << "Every 2 weeks on Mon, Tue, Wed, Thu, Fri, Sat and Sun";
        QTest::newRow("two days, every 2 weeks") << rule(Freq::Weekly, 2, Days{4, 1}) << "Every 2 weeks on Mon and Thu";
        QTest::newRow("no days") << rule(Freq::Weekly, 1, Days{}) << "Every week on ";
        // Day 9 has no name and is skipped, leaving Wednesday.
        QTest::newRow("out-of-range day left out") << rule(Freq::Weekly, 2, Days{9, 3}) << "Every 2 weeks on Wed";
    }
    void repeatSummary()
    {
        QFETCH(TodoRecurrence, rule);
        QFETCH(QString, text);
        QCOMPARE(rule.repeatSummary(), text);
    }

    void summaryAddsTheEnd()
    {
        TodoRecurrence r = rule(Freq::Daily, 1);
        r.count = 1;
        QCOMPARE(r.summary(), QStringLiteral(u"Every day \u00B7 once"));
        // With both ends set the summary shows the count; until appears once the count is cleared
        // below.
        r.count = 10;
        r.until = QStringLiteral("2024-03-07");
        QCOMPARE(r.summary(), QStringLiteral(u"Every day \u00B7 10 times"));
        r.count = std::nullopt;
        QCOMPARE(r.summary(), QStringLiteral(u"Every day \u00B7 until Thu, Mar 7"));
        // An until that cannot be read as a date is shown as it stands.
        r.until = QStringLiteral("soon");
        QCOMPARE(r.summary(), QStringLiteral(u"Every day \u00B7 until soon"));
        r.until = std::nullopt;
        QCOMPARE(r.summary(), QStringLiteral("Every day"));
        // Reading is lenient: a one-digit month is accepted and surplus days roll over. February
        // 2024 has 29 days, so the 30th becomes March 1.
        QCOMPARE(TodoRecurrence::shortDateLabel(QStringLiteral("2024-2-30")), QStringLiteral("Fri, Mar 1"));
    }

    void todayKeyUsesTheRuleZone_data()
    {
        QTest::addColumn<QString>("tz");
        QTest::addColumn<QString>("key");
        QTest::newRow("Berlin") << "Europe/Berlin"
                                << "2024-03-08";
        QTest::newRow("UTC") << "UTC"
                             << "2024-03-07";
        QTest::newRow("unknown zone") << "Not/AZone"
                                      << "2024-03-07";
        QTest::newRow("New York") << "America/New_York"
                                  << "2024-03-07";
    }
    void todayKeyUsesTheRuleZone()
    {
        QFETCH(QString, tz);
        QFETCH(QString, key);
        TodoRecurrence r = rule(Freq::Daily, 1);
        r.tz = tz;
        // The instant is 23:30 UTC on March 7. Berlin is one hour ahead, so it is already 00:30 on
        // the 8th there, while New York, five hours behind, is still at 18:30 on the 7th.
        QCOMPARE(r.todayKey(QDateTime(QDate(2024, 3, 7), QTime(23, 30), QTimeZone::utc())), key);
    }

    // The result is the first step later than after and not earlier than today. The index tells
    // how many occurrences the count has already used up.
    void nextDateKey_data()
    {
        QTest::addColumn<TodoRecurrence>("rule");
        QTest::addColumn<QString>("after");
        QTest::addColumn<qint64>("index");
        QTest::addColumn<QString>("today");
        QTest::addColumn<std::optional<QString>>("next");
        const TodoRecurrence every3Days = rule(Freq::Daily, 3);
        QTest::newRow("daily, next step")
            << every3Days << "2024-03-01" << qint64(1) << "2024-03-02" << std::optional<QString>("2024-03-04");
        // Steps from March 1 fall on the 4th, 7th and 10th. Today itself qualifies when it is a
        // step.
        QTest::newRow("daily, today on a step")
            << every3Days << "2024-03-01" << qint64(1) << "2024-03-10" << std::optional<QString>("2024-03-10");
        // The 11th is past the step on the 10th, so the next is the 13th; the rhythm still runs
        // from after, not from today.
        QTest::newRow("daily, missed steps skipped")
            << every3Days << "2024-03-01" << qint64(1) << "2024-03-11" << std::optional<QString>("2024-03-13");
        // Today lies long before after here, yet the result must still come later than after.
        QTest::newRow("daily, across the year") << rule(Freq::Daily, 1) << "2024-12-31" << qint64(1) << "2024-01-01"
                                                << std::optional<QString>("2025-01-01");

        // With no month day set, the day of after is used: 31 is cut to the length of February, 29
        // in 2024 and 28 in 2023.
        const TodoRecurrence monthly = rule(Freq::Monthly, 1);
        QTest::newRow("monthly, leap February")
            << monthly << "2024-01-31" << qint64(1) << "2024-02-10" << std::optional<QString>("2024-02-29");
        QTest::newRow("monthly, common February")
            << monthly << "2023-01-31" << qint64(1) << "2023-01-31" << std::optional<QString>("2023-02-28");
        QTest::newRow("monthly, every 2 months") << rule(Freq::Monthly, 2) << "2024-01-15" << qint64(1) << "2024-01-10"
                                                 << std::optional<QString>("2024-03-15");
        // A stored month day outlives a short month: after November 30 the rule returns to the
        // 31st.
        QTest::newRow("monthly, month day over year end") << rule(Freq::Monthly, 1, {}, 31) << "2024-11-30" << qint64(1)
                                                          << "2024-12-05" << std::optional<QString>("2024-12-31");
        // March 2024 is 50 months after January 2020, exactly ten steps of 5, but its 10th is one
        // day before today. The next step is August.
        QTest::newRow("monthly, today far ahead") << rule(Freq::Monthly, 5, {}, 10) << "2020-01-10" << qint64(1)
                                                  << "2024-03-11" << std::optional<QString>("2024-08-10");
        // The smallest qint64 probes the day arithmetic, where subtracting from it would overflow.
        // The expected answer is no date.
        QTest::newRow("monthly, most negative month day")
            << rule(Freq::Monthly, 1, {}, std::numeric_limits<qint64>::min()) << "2024-03-04" << qint64(1)
            << "2024-03-04" << std::optional<QString>();

        // March 4, 2024 is a Monday, so days 1 and 4 fall on the 4th and the 7th of that week.
        const TodoRecurrence biweekly = rule(Freq::Weekly, 2, Days{1, 4});
        QTest::newRow("weekly, same week")
            << biweekly << "2024-03-04" << qint64(1) << "2024-03-04" << std::optional<QString>("2024-03-07");
        // Thursday was the last day of its week. The week of the 11th is the one left out, so
        // Monday the 18th follows.
        QTest::newRow("weekly, skips the off week")
            << biweekly << "2024-03-07" << qint64(2) << "2024-03-04" << std::optional<QString>("2024-03-18");
        // An empty list falls back to the weekday of after, here Wednesday, so the next date is
        // one week on.
        QTest::newRow("weekly, no weekdays uses the day of after")
            << rule(Freq::Weekly, 1, Days{}) << "2024-03-06" << qint64(1) << "2024-03-06"
            << std::optional<QString>("2024-03-13");
        // Days left in the current week are found without using the interval, so even the largest
        // one still gives Thursday.
        QTest::newRow("weekly, huge interval keeps the current week")
            << rule(Freq::Weekly, std::numeric_limits<qint64>::max(), Days{1, 4}) << "2024-03-04" << qint64(1)
            << "2024-03-04" << std::optional<QString>("2024-03-07");
        // With Monday alone the search has to go to a later week, and that many weeks ahead is no
        // date. The sum must not wrap around to a false one.
        QTest::newRow("weekly, huge interval has no later week")
            << rule(Freq::Weekly, std::numeric_limits<qint64>::max(), Days{1}) << "2024-03-04" << qint64(1)
            << "2024-03-04" << std::optional<QString>();
        QTest::newRow("daily, huge interval") << rule(Freq::Daily, std::numeric_limits<qint64>::max()) << "2024-03-04"
                                              << qint64(1) << "2024-03-04" << std::optional<QString>();
        // Day 9 matches nothing. The list is not empty, so there is no fallback to the weekday of
        // after.
        QTest::newRow("weekly, only unnamed days")
            << rule(Freq::Weekly, 1, Days{9}) << "2024-03-04" << qint64(1) << "2024-03-04" << std::optional<QString>();

        TodoRecurrence threeTimes = rule(Freq::Daily, 1);
        threeTimes.count = 3;
        // The third of three is done at index 3, so nothing follows; at index 2 one more is due.
        QTest::newRow("count reached") << threeTimes << "2024-03-04" << qint64(3) << "2024-03-04"
                                       << std::optional<QString>();
        QTest::newRow("count not reached")
            << threeTimes << "2024-03-04" << qint64(2) << "2024-03-04" << std::optional<QString>("2024-03-05");
        TodoRecurrence untilTenth = rule(Freq::Daily, 1);
        untilTenth.until = QStringLiteral("2024-03-10");
        // The until day is included: the 10th is still returned, the 11th is not.
        QTest::newRow("until day itself")
            << untilTenth << "2024-03-09" << qint64(1) << "2024-03-01" << std::optional<QString>("2024-03-10");
        QTest::newRow("past until") << untilTenth << "2024-03-10" << qint64(1) << "2024-03-01"
                                    << std::optional<QString>();
        // If either date cannot be read there is no next date, rather than a guess.
        QTest::newRow("after unreadable") << every3Days << "x" << qint64(1) << "2024-03-01" << std::optional<QString>();
        QTest::newRow("today unreadable") << every3Days << "2024-03-01" << qint64(1) << "" << std::optional<QString>();
        QTest::newRow("unknown frequency")
            << rule(Freq::Unknown, 1) << "2024-03-01" << qint64(1) << "2024-03-01" << std::optional<QString>();
    }
    void nextDateKey()
    {
        QFETCH(TodoRecurrence, rule);
        QFETCH(QString, after);
        QFETCH(qint64, index);
        QFETCH(QString, today);
        QFETCH(std::optional<QString>, next);
        QCOMPARE(rule.nextDateKey(after, index, today), next);
    }

    void errorMessage_data()
    {
        QTest::addColumn<QString>("error");
        QTest::addColumn<std::optional<QString>>("message");
        // The constraint name is looked for inside the database's longer message, so the text
        // around it does not matter.
        QTest::newRow("count") << "violates check constraint \"recurrence_count\""
                               << std::optional<QString>("It can repeat between 1 and 1,000 times.");
        // When both names occur the interval message wins, although the count stands first in the
        // text: the order of the checks decides.
        QTest::newRow("interval first") << "recurrence_count and recurrence_interval"
                                        << std::optional<QString>(
                                               "Choose how often it repeats (for example every 1 to 52 weeks).");
        QTest::newRow("weekdays") << "recurrence_weekdays"
                                  << std::optional<QString>("Pick at least one day of the week.");
        QTest::newRow("until") << "recurrence_until" << std::optional<QString>("Pick a valid end date.");
        const std::optional<QString> general(
            QStringLiteral(u"Those repeat settings didn\u2019t work. Check them and try again."));
        // An unlisted name with the known prefix gets the general message, as does the wording in
        // the next row.
        QTest::newRow("prefix alone") << "recurrence_x" << general;
        QTest::newRow("settings") << "Repeat settings are invalid" << general;
        // Matching is case-sensitive. Text that is not recognised gives an empty optional, which
        // tells the caller that the error is not about repeating.
        QTest::newRow("case counts") << "RECURRENCE_COUNT" << std::optional<QString>();
        QTest::newRow("unrelated") << "duplicate key" << std::optional<QString>();
    }
    void errorMessage()
    {
        QFETCH(QString, error);
        QFETCH(std::optional<QString>, message);
        QCOMPARE(TodoRecurrence::errorMessage(error), message);
    }
};

// No GUI is needed, so the slots run under a QCoreApplication; the .moc include has to follow the
// class it was generated from.
QTEST_GUILESS_MAIN(TestTodoRecurrence)
#include "tst_todorecurrence.moc"
