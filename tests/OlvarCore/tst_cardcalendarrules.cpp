/*
 * Tests how planner cards are placed on a calendar: open cards on their due day, archived ones on
 * the day they were published, and open cards without a due date in a separate tray. It covers the
 * keys that choose the day, the overdue count, the filters, the order within a day and the tray,
 * and what dropping a card on another day should change. Full builds are checked first. Later
 * tests demand that an incremental update ends with the same calendar as a full build of the new
 * cards.
 */
#include "OlvarCore/Rules/CardCalendarRules.h"

#include <QTest>

using CardCalendarRules::Move;
using Kind = CardCalendarEntry::Kind;

// Lets the test tables hold this type and the two below as column values.
Q_DECLARE_METATYPE(CardCalendarRules::Move)
Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(CardCalendarFilters)

namespace {

QDateTime utc(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), QTimeZone::utc());
}

// The title equals the id and the creation time is fixed, so cards differ only in what a test
// sets. Both matter for sorting: changing these defaults would shift the expected orders below.
PlannerCard card(const QString &id, std::optional<QString> dueDate = {}, CardPriority priority = CardPriority::Normal)
{
    PlannerCard c;
    c.id = id;
    c.title = id;
    c.status = CardStatus::scripting();
    c.dueDate = std::move(dueDate);
    c.priority = priority;
    c.platform = ContentPlatform::Youtube;
    c.createdAt = QStringLiteral("2024-01-01T00:00:00Z");
    return c;
}

// The card also keeps a due date of 1 March, which lies before the fixed current time. Tests can
// thus see that an archived card is neither placed by its due date nor counted as overdue.
PlannerCard published(const QString &id, const QString &publishedAt, CardPriority priority = CardPriority::Normal)
{
    PlannerCard c = card(id, QStringLiteral("2024-03-01"), priority);
    c.status = CardStatus::archived();
    c.publishedAt = publishedAt;
    return c;
}

// Entry ids carry the kind as well as the card, as in "due:d", so comparing them checks both the
// order and how each card was placed.
QStringList entryIds(const QList<CardCalendarEntry> &entries)
{
    QStringList ids;
    for (const CardCalendarEntry &entry : entries)
        ids.append(entry.id());
    return ids;
}

QStringList cardIds(const QList<PlannerCard> &cards)
{
    QStringList ids;
    for (const PlannerCard &c : cards)
        ids.append(c.id);
    return ids;
}

const Calendar utcCalendar = Calendar::utc();
// Noon on 6 March 2024. Cards due from 1 to 5 March are overdue against it and those due on the
// 10th are not.
const QDateTime now = utc(2024, 3, 6, 12);

} // namespace

class TestCardCalendarRules : public QObject
{
    Q_OBJECT

private slots:
    void dueKey_data()
    {
        QTest::addColumn<std::optional<QString>>("dueDate");
        QTest::addColumn<std::optional<QString>>("key");
        const std::optional<QString> none;
        QTest::newRow("no due date") << none << none;
        QTest::newRow("day") << std::optional<QString>("2024-03-05") << std::optional<QString>("2024-03-05");
        // The day is taken from the text as written. Converting the time to another zone could
        // move a late hour like this to the next day.
        QTest::newRow("time ignored, no zone conversion")
            << std::optional<QString>("2024-03-05T23:30:00Z") << std::optional<QString>("2024-03-05");
        // Leading spaces and tabs are skipped, but a line break, as in the last row, is not.
        QTest::newRow("leading space and tab")
            << std::optional<QString>(" \t2024-03-05T10:00:00") << std::optional<QString>("2024-03-05");
        QTest::newRow("short key") << std::optional<QString>("2024-3-5") << none;
        // The text has the right shape, but the day does not exist, so the card counts as having
        // no due day.
        QTest::newRow("30 February") << std::optional<QString>("2024-02-30") << none;
        QTest::newRow("leading line break") << std::optional<QString>("\n2024-03-05") << none;
    }
    void dueKey()
    {
        QFETCH(std::optional<QString>, dueDate);
        QFETCH(std::optional<QString>, key);
        QCOMPARE(CardCalendarRules::dueKey(card("c", dueDate)), key);
    }

    void overdueEndsAtTheLastMillisecondOfTheLocalDay()
    {
        const Calendar newYork = Calendar::inZone("America/New_York");
        const PlannerCard due = card("c", QStringLiteral("2024-03-05"));
        // 23:59:59.999 EST on 5 March is 04:59:59.999 UTC on 6 March.
        QVERIFY(!CardCalendarRules::isOverdue(due, utc(2024, 3, 6, 4, 59, 59, 999), newYork));
        // Midnight in New York, five hours behind UTC on this date, so one millisecond later than
        // above the card is overdue.
        QVERIFY(CardCalendarRules::isOverdue(due, utc(2024, 3, 6, 5), newYork));
        // The due date of this card has passed, but archived cards are never overdue.
        QVERIFY(!CardCalendarRules::isOverdue(published("p", "2024-01-01T00:00:00Z"), now, newYork));
        QVERIFY(!CardCalendarRules::isOverdue(card("u"), now, newYork));
    }

    void publishedCardsFollowTheCalendarZone()
    {
        const PlannerCard archived = published("p", QStringLiteral("2024-03-10T02:00:00Z"));
        // The third member says whether published cards are shown. When it is false they vanish
        // altogether and do not drop into the tray.
        const CardCalendarFilters hidden{{}, {}, false};
        const CardCalendar none = CardCalendarRules::build({archived}, hidden, now, utcCalendar);
        QVERIFY(none.byDay.isEmpty());
        QVERIFY(none.undated.isEmpty());
        QCOMPARE(none.overdueCount, 0);

        // At five hours behind UTC, 02:00 on the 10th is 21:00 on the 9th, so the card belongs to
        // the earlier day. Unlike due dates, publishing times are converted to the calendar's
        // zone.
        const CardCalendar shown
            = CardCalendarRules::build({archived}, {{}, {}, true}, now, Calendar{QTimeZone(-5 * 3600), 1});
        QCOMPARE(shown.byDay.keys(), QStringList{"2024-03-09"});
        QCOMPARE(shown.entries("2024-03-09"), QList<CardCalendarEntry>({{archived, Kind::Published, false}}));
        QVERIFY(shown.entries("2024-03-10").isEmpty());

        QCOMPARE(CardCalendarRules::publishedKey(published("q", "not a time"), utcCalendar), std::nullopt);
        // A publishing time alone is not enough: a card that is still in editing gets no published
        // day.
        PlannerCard open = published("r", QStringLiteral("2024-03-10T02:00:00Z"));
        open.status = CardStatus::inEditing();
        QCOMPARE(CardCalendarRules::publishedKey(open, utcCalendar), std::nullopt);
    }

    void filters()
    {
        const PlannerCard archived = published("p", QStringLiteral("2024-03-10T02:00:00Z"));
        const PlannerCard due = card("d", QStringLiteral("2024-03-01"));
        const PlannerCard undated = card("u");
        PlannerCard tiktok = card("t", QStringLiteral("2024-03-01"));
        tiktok.platform = ContentPlatform::Tiktok;
        const QList<PlannerCard> cards{archived, due, undated, tiktok};

        // Naming the archived stage does not bring in published cards, even with the flag set.
        // They answer to a filter key of their own, used next.
        const CardCalendar archivedStage = CardCalendarRules::build(cards, {{}, {"archived"}, true}, now, utcCalendar);
        QVERIFY(archivedStage.byDay.isEmpty());
        QVERIFY(archivedStage.undated.isEmpty());

        // With only this key chosen, open cards are filtered out as well, so the tray is empty and
        // nothing is overdue.
        const CardCalendar onlyPublished
            = CardCalendarRules::build(cards, {{}, {CardCalendarRules::publishedFilterKey}, true}, now, utcCalendar);
        QCOMPARE(onlyPublished.byDay.keys(), QStringList{"2024-03-10"});
        QVERIFY(onlyPublished.undated.isEmpty());
        QCOMPARE(onlyPublished.overdueCount, 0);

        const CardCalendar youtube
            = CardCalendarRules::build(cards, {{ContentPlatform::Youtube}, {}, true}, now, utcCalendar);
        QCOMPARE(entryIds(youtube.entries("2024-03-01")), QStringList{"due:d"});
        QCOMPARE(youtube.overdueCount, 1); // the filtered-out TikTok card is not counted
        QCOMPARE(cardIds(youtube.undated), QStringList{"u"});

        const CardCalendar all = CardCalendarRules::build(cards, {{}, {}, true}, now, utcCalendar);
        // The two open cards due on 1 March. The archived one has the same due date but does not
        // count.
        QCOMPARE(all.overdueCount, 2);

        // Showing published cards is not a filter by itself; choosing a stage is.
        QVERIFY(!CardCalendarFilters({}, {}, true).isFiltering());
        QVERIFY(CardCalendarFilters({}, {"idea"}, false).isFiltering());
    }

    void orderInsideADay()
    {
        const QString day = QStringLiteral("2024-03-10");
        const PlannerCard lowDue = card("low", day, CardPriority::Low);
        // Urgent, yet expected last: due entries come before published ones, and priority only
        // sorts within each kind.
        const PlannerCard urgentPublished
            = published("urgent", QStringLiteral("2024-03-10T12:00:00Z"), CardPriority::Urgent);
        PlannerCard beta = card("b-id", day, CardPriority::High);
        beta.title = QStringLiteral("beta");
        // Three cards share the priority and a title that differs at most in case, and their ids
        // run against the expected order. Ids break the tie only between the two titles that are
        // fully equal, where a-id comes before z-id.
        PlannerCard alphaUpper = card("z-id", day, CardPriority::High);
        alphaUpper.title = QStringLiteral("Alpha");
        PlannerCard alphaA = card("a-id", day, CardPriority::High);
        alphaA.title = QStringLiteral("Alpha");
        PlannerCard alphaLower = card("y-id", day, CardPriority::High);
        alphaLower.title = QStringLiteral("alpha");

        // The locale is passed explicitly so that the collation, and with it the expected order,
        // does not depend on the machine running the test.
        const CardCalendar calendar = CardCalendarRules::build(
            {urgentPublished, lowDue, beta, alphaUpper, alphaA, alphaLower}, {{}, {}, true}, now, utcCalendar, "en_US");
        // Collation puts lower case first among equal letters and keeps "alpha" before "beta"
        // whatever the case, unlike code-point order.
        QCOMPARE(entryIds(calendar.entries(day)),
                 QStringList({"due:y-id", "due:a-id", "due:z-id", "due:b-id", "due:low", "published:urgent"}));
    }

    void undatedOrder()
    {
        PlannerCard older = card("older");
        // The same time card() sets, so this card ties with the twins on both priority and age.
        older.createdAt = QStringLiteral("2024-01-01T00:00:00Z");
        PlannerCard newer = card("newer");
        newer.createdAt = QStringLiteral("2024-02-01T00:00:00Z");
        const PlannerCard urgent = card("urgent", {}, CardPriority::Urgent);
        const PlannerCard twinB = card("twin-b");
        const PlannerCard twinA = card("twin-a");
        // The twins go in reversed to show that the result does not follow input order. Priority
        // comes first, then the newest creation time, and the remaining ties run alphabetically:
        // older, twin-a, twin-b.
        const CardCalendar calendar
            = CardCalendarRules::build({older, twinB, newer, urgent, twinA}, {{}, {}, false}, now, utcCalendar);
        QCOMPARE(cardIds(calendar.undated), QStringList({"urgent", "newer", "older", "twin-a", "twin-b"}));
    }

    // A few changed cards placed again give the calendar a full build of the new cards gives.
    void updateMatchesBuild_data()
    {
        QTest::addColumn<QList<PlannerCard>>("before");
        QTest::addColumn<QList<PlannerCard>>("after");
        QTest::addColumn<CardCalendarFilters>("filters");
        // This card is overdue from the start, so rows that move or remove it must also lower the
        // overdue count.
        PlannerCard early = card("early", QStringLiteral("2024-03-01"));
        PlannerCard later = card("later", QStringLiteral("2024-03-10"), CardPriority::High);
        PlannerCard undated = card("undated", {}, CardPriority::Low);
        PlannerCard shipped = published("shipped", QStringLiteral("2024-03-02T10:00:00Z"));
        const QList<PlannerCard> base{early, later, undated, shipped, card("other", QStringLiteral("2024-03-10"))};
        // Copies the base list and edits one card in the copy, so the base stays the same for
        // every row.
        const auto changed = [&base](qsizetype at, const std::function<void(PlannerCard &)> &change) {
            QList<PlannerCard> cards = base;
            change(cards[at]);
            return cards;
        };
        const CardCalendarFilters all{{}, {}, true};
        // Joins a day that already has entries and stops being overdue, so day, order and count
        // all change together.
        QTest::newRow("overdue card to a later day") << base << changed(0, [](PlannerCard &c) {
            c.dueDate = QStringLiteral("2024-03-10");
        }) << all;
        QTest::newRow("to the tray") << base << changed(1, [](PlannerCard &c) { c.dueDate.reset(); }) << all;
        // The reverse of the row above it: the card leaves the tray and becomes overdue on
        // arrival, which must raise the count.
        QTest::newRow("from the tray to a past day")
            << base << changed(2, [](PlannerCard &c) { c.dueDate = QStringLiteral("2024-03-02"); }) << all;
        QTest::newRow("renamed, so placed again within its day")
            << base << changed(4, [](PlannerCard &c) { c.title = QStringLiteral("a first"); }) << all;
        // The card changes its kind as well as its day: a due entry on the 10th becomes a
        // published one on the 3rd.
        QTest::newRow("archived") << base << changed(1, [](PlannerCard &c) {
            c.status = CardStatus::archived();
            c.publishedAt = QStringLiteral("2024-03-03T09:00:00Z");
        }) << all;
        // The old version passes the filter and the new one does not, so the card has to leave
        // without being placed again.
        QTest::newRow("into a stage the filter hides")
            << base << changed(0, [](PlannerCard &c) { c.status = CardStatus(QStringLiteral("idea")); })
            << CardCalendarFilters{{}, {CardStatus::scripting().rawValue}, false};
        QTest::newRow("a new card") << base << (QList<PlannerCard>(base) << card("new", QStringLiteral("2024-03-10")))
                                    << all;
        // Drops the overdue card, which leaves with nothing to replace it.
        QTest::newRow("a card gone") << base << base.mid(1) << all;
    }
    void updateMatchesBuild()
    {
        QFETCH(QList<PlannerCard>, before);
        QFETCH(QList<PlannerCard>, after);
        QFETCH(CardCalendarFilters, filters);
        QList<PlannerCard> leaving;
        QList<PlannerCard> joining;
        // Whole cards are compared, not ids, so an edited card lands in both lists: its old
        // version leaves and its new one joins. The old version is needed to find where the card
        // was placed.
        for (const PlannerCard &c : before)
            if (!after.contains(c))
                leaving.append(c);
        for (const PlannerCard &c : after)
            if (!before.contains(c))
                joining.append(c);
        CardCalendar updated = CardCalendarRules::build(before, filters, now, utcCalendar, "en_US");
        // Changes the calendar in place and returns true on success. Filters, time, zone and
        // locale match those of the build, as other values could place or sort the same card
        // differently.
        QVERIFY(CardCalendarRules::update(updated, leaving, joining, filters, now, utcCalendar, "en_US"));
        const CardCalendar built = CardCalendarRules::build(after, filters, now, utcCalendar, "en_US");
        QCOMPARE(updated.byDay, built.byDay);
        QCOMPARE(cardIds(updated.undated), cardIds(built.undated));
        QCOMPARE(updated.overdueCount, built.overdueCount);
    }

    void updateRefusesACardItNeverPlaced()
    {
        // The day of the first refused card exists but holds another card, and the second would
        // belong in the tray, which is empty. Both lookups must report false.
        CardCalendar calendar = CardCalendarRules::build({card("a", QStringLiteral("2024-03-01"))}, {}, now, utcCalendar);
        QVERIFY(!CardCalendarRules::update(calendar, {card("b", QStringLiteral("2024-03-01"))}, {}, {}, now,
                                           utcCalendar));
        QVERIFY(!CardCalendarRules::update(calendar, {card("c")}, {}, {}, now, utcCalendar));
    }

    void planMove_data()
    {
        QTest::addColumn<PlannerCard>("card");
        QTest::addColumn<std::optional<QString>>("target");
        QTest::addColumn<Move>("move");
        const PlannerCard due = card("d", QStringLiteral("2024-03-05T09:00:00Z"));
        const PlannerCard undated = card("u");
        // Its due date has no readable day, so the calendar treats it like an undated card
        // although the text is set.
        const PlannerCard unreadable = card("x", QStringLiteral("soon"));
        const std::optional<QString> tray;
        // Archived cards stay on the day they were published, whatever the target.
        QTest::newRow("archived") << published("p", "2024-03-01T00:00:00Z") << std::optional<QString>("2024-03-06")
                                  << Move::none();
        // Days are compared by key. The stored date carries a time, and dropping the card where it
        // already is must not replace it with the bare day.
        QTest::newRow("same day") << due << std::optional<QString>("2024-03-05") << Move::none();
        QTest::newRow("other day") << due << std::optional<QString>("2024-03-06")
                                   << Move::set(QStringLiteral("2024-03-06"));
        // An absent target means the tray. A move that sets nullopt clears the due date, unlike
        // none(), which changes nothing.
        QTest::newRow("due card to tray") << due << tray << Move::set(std::nullopt);
        QTest::newRow("undated to tray") << undated << tray << Move::none();
        QTest::newRow("undated to day") << undated << std::optional<QString>("2024-03-06")
                                        << Move::set(QStringLiteral("2024-03-06"));
        // The card is in the tray already, so nothing changes and its unreadable text is kept.
        // Only a drop on a real day, as in the next row, overwrites it.
        QTest::newRow("unreadable due date to tray") << unreadable << tray << Move::none();
        QTest::newRow("unreadable due date to day")
            << unreadable << std::optional<QString>("2024-03-06") << Move::set(QStringLiteral("2024-03-06"));
        // The target is checked as well: month 13 is no day key, so the due date is left alone.
        QTest::newRow("target not a key") << due << std::optional<QString>("2024-13-01") << Move::none();
    }
    void planMove()
    {
        QFETCH(PlannerCard, card);
        QFETCH(std::optional<QString>, target);
        QFETCH(Move, move);
        QCOMPARE(CardCalendarRules::planMove(card, target), move);
    }

    void entryIdentity()
    {
        // The id joins the raw name of the kind and the card id, so a due and a published entry of
        // one card would stay distinct.
        const CardCalendarEntry entry{card("c1"), Kind::Published, false};
        QCOMPARE(entry.id(), QStringLiteral("published:c1"));
        QCOMPARE(fromRaw<Kind>(u"due"), Kind::Due);
        QCOMPARE(fromRaw<Kind>(u"Due"), std::nullopt);
    }
};

QTEST_GUILESS_MAIN(TestCardCalendarRules)
#include "tst_cardcalendarrules.moc"
