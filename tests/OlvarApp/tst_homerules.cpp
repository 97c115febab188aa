// The home page's pure rules: the greeting hours, the stat tiles' and TODAY card's texts, the
// pipeline bar's segments, the shelves' lists, the relative time of a tile and the saved tile's
// cover and preview rules.

#include "OlvarApp/Home/HomeShelfLists.h"
#include "OlvarApp/Home/HomeTexts.h"
#include "OlvarApp/Home/PipelineSegments.h"
#include "OlvarApp/Home/RecentCardTile.h"

#include "OlvarUI/Presentation/IdeaPresentation.h"
#include "OlvarUI/Presentation/RelativeDate.h"

#include <QTest>
#include <QTimeZone>

using namespace HomeTexts;

// These types are columns in the tables below and travel from the _data functions to the tests in
// a QVariant, which needs the declaration.
Q_DECLARE_METATYPE(HomeTexts::DayCounts)
Q_DECLARE_METATYPE(HomeTexts::TileText)
Q_DECLARE_METATYPE(PlannerIdea)

namespace {

// Sets only the id, the creation time and the status. The default status is not archived, so tests
// about order need not name one.
PlannerCard card(const QString &id, const QString &createdAt, const QString &status = QStringLiteral("idea"))
{
    PlannerCard c;
    c.id = id;
    c.createdAt = createdAt;
    c.status = CardStatus(status);
    return c;
}

// Reduces a shelf to its ids, so that one comparison checks both which cards were chosen and in
// what order.
QStringList ids(const QList<PlannerCard> &cards)
{
    QStringList out;
    for (const PlannerCard &c : cards)
        out.append(c.id);
    return out;
}

PlannerIdea idea(const QString &id, bool archived = false)
{
    PlannerIdea i;
    i.id = id;
    i.isArchived = archived;
    return i;
}

// An empty label falls back to the key. The colour is the same for every stage, as no test here
// looks at it.
PipelineStage stage(const QString &key, const QString &label = {})
{
    return PipelineStage(CardStatus(key), label.isEmpty() ? key : label, QColor(Qt::red));
}

} // namespace

// Calls the rule functions directly with fixed input. No store, window or clock takes part, so the
// tests do not depend on each other or on their order.
class TestHomeRules : public QObject
{
    Q_OBJECT

private slots:
    // Probes each boundary a minute before and on the hour: morning starts at 5, afternoon at 12,
    // evening at 17, and from 22 until 5 the neutral Hello applies.
    void greetingFollowsTheHour_data()
    {
        QTest::addColumn<QTime>("time");
        QTest::addColumn<QString>("greeting");
        QTest::newRow("04:59") << QTime(4, 59) << "Hello";
        QTest::newRow("05:00") << QTime(5, 0) << "Good morning";
        QTest::newRow("11:59") << QTime(11, 59) << "Good morning";
        QTest::newRow("12:00") << QTime(12, 0) << "Good afternoon";
        QTest::newRow("16:59") << QTime(16, 59) << "Good afternoon";
        QTest::newRow("17:00") << QTime(17, 0) << "Good evening";
        QTest::newRow("21:59") << QTime(21, 59) << "Good evening";
        QTest::newRow("22:00") << QTime(22, 0) << "Hello";
        QTest::newRow("00:00") << QTime(0, 0) << "Hello";
    }

    void greetingFollowsTheHour()
    {
        QFETCH(QTime, time);
        QFETCH(QString, greeting);
        // Only the hour is passed on, so 11:59 counts as 11 and is still morning.
        QCOMPARE(HomeTexts::greeting(time.hour()), greeting);
    }

    void dateLineHasNoYearAndFollowsTheLocale()
    {
        const QDateTime friday(QDate(2025, 12, 12), QTime(9, 30), QTimeZone("Europe/Berlin"));
        // The locale decides the order of day and month and the punctuation as well as the words,
        // so one fixed pattern with translated names would fail the British or the German line.
        QCOMPARE(dateLine(friday, QStringLiteral("en_US")), QStringLiteral("Friday, December 12"));
        QCOMPARE(dateLine(friday, QStringLiteral("en_GB")), QStringLiteral("Friday, 12 December"));
        QCOMPARE(dateLine(friday, QStringLiteral("de_DE")), QStringLiteral("Freitag, 12. Dezember"));
    }

    // A row holds the day's counts, the expected text and the name of the tile to ask, so one test
    // body serves all four tile functions.
    void tileTexts_data()
    {
        QTest::addColumn<DayCounts>("counts");
        QTest::addColumn<TileText>("tile");
        QTest::addColumn<QString>("which");
        // The order is that of DayCounts: today's tasks, done, overdue, cards, ideas. So c(5, 2,
        // 0, 0, 0) is a day with 5 tasks of which 2 are done, and 5 - 2 = 3 are still to go.
        const auto c = [](qsizetype today, qsizetype done, qsizetype overdue, qsizetype cards, qsizetype ideas) {
            return DayCounts{today, done, overdue, cards, ideas};
        };
        // No tasks is a different case from all done: a total of 0 has no detail, while 4 of 4 has
        // one.
        QTest::newRow("no tasks") << c(0, 0, 0, 0, 0) << TileText{"Today", "No tasks yet", std::nullopt} << "today";
        QTest::newRow("all done") << c(4, 4, 0, 0, 0) << TileText{"Today", "All caught up", "4 of 4 done"} << "today";
        QTest::newRow("one to go") << c(3, 2, 0, 0, 0) << TileText{"Today", "1 task to go", "2 of 3 done"} << "today";
        QTest::newRow("three to go") << c(5, 2, 0, 0, 0) << TileText{"Today", "3 tasks to go", "2 of 5 done"}
                                     << "today";
        QTest::newRow("one overdue") << c(0, 0, 1, 0, 0)
                                     << TileText{"Overdue", "1 task", QString::fromUtf8("Carried over — review")}
                                     << "overdue";
        QTest::newRow("three overdue") << c(0, 0, 3, 0, 0)
                                       << TileText{"Overdue", "3 tasks", QString::fromUtf8("Carried over — review")}
                                       << "overdue";
        QTest::newRow("no card") << c(0, 0, 0, 0, 0) << TileText{"Boards", "Plan content", std::nullopt} << "boards";
        QTest::newRow("one card") << c(0, 0, 0, 1, 0) << TileText{"Boards", "1 card", "in the pipeline"} << "boards";
        QTest::newRow("twelve cards") << c(0, 0, 0, 12, 0) << TileText{"Boards", "12 cards", "in the pipeline"}
                                      << "boards";
        QTest::newRow("no idea") << c(0, 0, 0, 0, 0) << TileText{"Saved", "Capture ideas", std::nullopt} << "saved";
        // Tasks and cards change their form with the count, but the word new reads the same for 1
        // and for 5.
        QTest::newRow("one new") << c(0, 0, 0, 0, 1) << TileText{"Saved", "1 new", "since you last looked"} << "saved";
        QTest::newRow("five new, no plural")
            << c(0, 0, 0, 0, 5) << TileText{"Saved", "5 new", "since you last looked"} << "saved";
    }

    void tileTexts()
    {
        QFETCH(DayCounts, counts);
        QFETCH(TileText, tile);
        QFETCH(QString, which);
        // The saved tile is the fallback for a name that matches none of the first three, so a
        // further tile would need its own branch here.
        const TileText shown = which == "today" ? todayTile(counts)
            : which == "overdue"                ? overdueTile(counts)
            : which == "boards"                 ? boardsTile(counts)
                                                : savedTile(counts);
        QCOMPARE(shown.title, tile.title);
        QCOMPARE(shown.value, tile.value);
        QCOMPARE(shown.detail, tile.detail);
    }

    void ringOfTheDay()
    {
        QCOMPARE(ringLabel({0, 0}), QStringLiteral("0/0"));
        // A day without tasks would divide 0 by 0, so its progress has to be a plain 0 and not
        // NaN.
        QCOMPARE(DayCounts{}.progress(), 0.0);
        QCOMPARE(ringLabel({3, 2}), QStringLiteral("2/3"));
        // The outer parentheses are needed because the preprocessor would otherwise split the
        // macro argument at the comma inside the braces.
        QCOMPARE((DayCounts{4, 4}.progress()), 1.0);
    }

    // An empty detail or completed column means that the text is absent. An empty string in the
    // empty column belongs to a day with open tasks, for which that text is not checked.
    void todayCardTexts_data()
    {
        QTest::addColumn<qsizetype>("total");
        QTest::addColumn<qsizetype>("done");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<QString>("empty");
        QTest::addColumn<QString>("completed");
        QTest::newRow("empty day") << qsizetype(0) << qsizetype(0) << ""
                                   << "Add your first task above"
                                   << "";
        QTest::newRow("all three done") << qsizetype(3) << qsizetype(3) << "3 of 3 done"
                                        << QString::fromUtf8("All tasks done — nice work") << "3 completed today";
        QTest::newRow("two of five") << qsizetype(5) << qsizetype(2) << "2 of 5 done"
                                     << ""
                                     << "2 completed today";
        QTest::newRow("one open, none done") << qsizetype(1) << qsizetype(0) << "0 of 1 done"
                                             << ""
                                             << "";
    }

    void todayCardTexts()
    {
        QFETCH(qsizetype, total);
        QFETCH(qsizetype, done);
        QFETCH(QString, detail);
        QFETCH(QString, empty);
        QFETCH(QString, completed);
        const DayCounts counts{total, done};
        // An absent text becomes a null QString, which Qt treats as equal to the empty string in
        // the table.
        QCOMPARE(todayProgress(counts).value_or(QString()), detail);
        // Nothing is open on a day without tasks, nor with 3 of 3 done, and todayEmptyText must
        // tell these two apart. With 2 of 5 done the list has rows, so the text is skipped.
        if (counts.open() == 0)
            QCOMPARE(todayEmptyText(counts), empty);
        QCOMPARE(completedLine(counts).value_or(QString()), completed);
    }

    // Follows the bar's arithmetic: stages without cards drop out, gaps of 2 come off the width
    // first, the rest is shared by card count, and a segment that would be too narrow is raised to
    // 5.
    void segments()
    {
        // One card in a stage of a board of 200: the minimum width of 5, not its share.
        const QList<std::pair<PipelineStage, qsizetype>> counts{
            {stage("idea"), 199}, {stage("scripting"), 0}, {stage("in_editing"), 1}};
        const auto bar = PipelineSegments::layout(counts, 600);
        // Scripting has no cards and so makes neither a segment nor a gap. Two segments have one
        // gap, which leaves 600 - 2 = 598 to share out.
        QCOMPARE(bar.size(), 2);
        QCOMPARE(bar[0].stage.key.rawValue, QStringLiteral("idea"));
        QCOMPARE(bar[1].stage.key.rawValue, QStringLiteral("in_editing"));
        QCOMPARE(bar[0].x, 0.0);
        // 598 * 199 / 200 = 595.01. This segment keeps its full share although the other one is
        // raised to the minimum, so the bar ends at 595.01 + 2 + 5 = 602.01, slightly past 600.
        QCOMPARE(bar[0].width, 598.0 * 199 / 200);
        QCOMPARE(bar[1].x, bar[0].width + 2);
        // Its share would be 598 / 200 = 2.99, which is below the minimum.
        QCOMPARE(bar[1].width, 5.0);

        // Even shares, 2 apart.
        const auto even = PipelineSegments::layout({{stage("a"), 1}, {stage("b"), 1}}, 102);
        // (102 - 2) / 2 = 50 for each, so the second begins at 50 + 2 = 52.
        QCOMPARE(even[0].width, 50.0);
        QCOMPARE(even[1].x, 52.0);

        // No card in any listed stage: no bar at all.
        QVERIFY(PipelineSegments::layout({{stage("a"), 0}, {stage("b"), 0}}, 600).isEmpty());
        QVERIFY(PipelineSegments::layout({}, 600).isEmpty());
        // Narrower than the gaps: segments keep their minimum.
        const auto tight = PipelineSegments::layout({{stage("a"), 1}, {stage("b"), 1}, {stage("c"), 1}}, 3);
        // Three segments have two gaps, and 3 - 4 = -1 leaves nothing to share. The width must
        // come from the minimum and never turn negative.
        QCOMPARE(tight[2].width, 5.0);
    }

    void recentCards()
    {
        // Six dated cards: the four newest, newest first.
        QList<PlannerCard> six;
        // The id grows with the date: card 0 is from 1 March and card 5 from 6 March.
        for (int i = 0; i < 6; ++i)
            six.append(card(QString::number(i), QStringLiteral("2025-03-0%1T10:00:00Z").arg(i + 1)));
        // The shelf holds four, so the two oldest cards, 0 and 1, fall off.
        QCOMPARE(ids(HomeShelfLists::recentCards(six)), QStringList({"5", "4", "3", "2"}));

        // Equal times keep the board's order.
        QList<PlannerCard> same;
        for (int i = 0; i < 5; ++i)
            same.append(card(QString::number(i), QStringLiteral("2025-03-01T10:00:00.000Z")));
        // The sort has to be stable. With equal times the cut at four then drops the card that is
        // last on the board.
        QCOMPARE(ids(HomeShelfLists::recentCards(same)), QStringList({"0", "1", "2", "3"}));

        // Undated cards rank behind dated ones, in board order.
        const QList<PlannerCard> mixed{card("u1", "soon"), card("d1", "2025-01-01T00:00:00Z"), card("u2", ""),
                                       card("u3", "2025-13-45"), card("d2", "2025-02-01T00:00:00.123456Z")};
        // Month 13 makes u3 as undated as the word soon or an empty string. The dated cards lead,
        // d2 from February before d1 from January, and its six fractional digits must still parse.
        // The two places left go to u1 and u2, so u3 falls off.
        QCOMPARE(ids(HomeShelfLists::recentCards(mixed)), QStringList({"d2", "d1", "u1", "u2"}));

        // Archived cards never show; a board of archived cards has no shelf.
        const QList<PlannerCard> archived{card("a", "2025-05-01T00:00:00Z", "archived"),
                                          card("b", "2025-01-01T00:00:00Z", "scripting")};
        // The archived card is the newer of the two and would stand first if it were let through.
        QCOMPARE(ids(HomeShelfLists::recentCards(archived)), QStringList({"b"}));
        QVERIFY(HomeShelfLists::recentCards({archived[0]}).isEmpty());
    }

    void firstStageOfAKeyWins()
    {
        // Three stages share two keys. A plain insert into a Qt map or hash overwrites, which
        // would leave the label Second ideas, so the first entry has to be protected.
        const auto byKey = HomeShelfLists::stagesByKey(
            {stage("idea", "Ideas"), stage("scripting", "Writing"), stage("idea", "Second ideas")});
        QCOMPARE(byKey.size(), 2);
        QCOMPARE(byKey.value(QStringLiteral("idea")).label, QStringLiteral("Ideas"));
        QCOMPARE(byKey.value(QStringLiteral("scripting")).label, QStringLiteral("Writing"));
    }

    void savedIdeas()
    {
        QList<PlannerIdea> seven;
        for (int i = 0; i < 7; ++i)
            seven.append(idea(QString::number(i)));
        // Seven ideas are cut to six: 0 to 5 stay in the order given, and 6 falls off.
        QCOMPARE(HomeShelfLists::savedIdeas(seven).size(), 6);
        QCOMPARE(HomeShelfLists::savedIdeas(seven).last().id, QStringLiteral("5"));

        QList<PlannerIdea> eight;
        // Ideas 1, 4 and 6 are archived. They must be taken out before the cut at six: cutting
        // first would leave 0 to 5 and lose idea 7, which is expected below.
        for (int i = 0; i < 8; ++i)
            eight.append(idea(QString::number(i), i == 1 || i == 4 || i == 6));
        QStringList kept;
        for (const PlannerIdea &i : HomeShelfLists::savedIdeas(eight))
            kept.append(i.id);
        QCOMPARE(kept, QStringList({"0", "2", "3", "5", "7"}));

        QVERIFY(HomeShelfLists::savedIdeas({idea("a", true), idea("b", true)}).isEmpty());
    }

    void relativeTimeOfATile()
    {
        // The present time is an argument and is not read from the clock, so the ages below are
        // the same on every run.
        const QDateTime now(QDate(2025, 6, 1), QTime(12, 0), QTimeZone::utc());
        // A time ahead reads as now; an unreadable one reads as nothing.
        QCOMPARE(RelativeDate::sinceTimestamp(u"2025-06-03T12:00:00Z", now, QStringLiteral("en_US")),
                 QStringLiteral("now"));
        QCOMPARE(RelativeDate::sinceTimestamp(u"2025-06-01T12:00:00.000Z", now, QStringLiteral("en_US")),
                 QStringLiteral("now"));
        // Two seconds already count as an age, so now covers just equal and future times here.
        QCOMPARE(RelativeDate::sinceTimestamp(u"2025-06-01T11:59:58Z", now, QStringLiteral("en_US")),
                 QStringLiteral("2 sec. ago"));
        QCOMPARE(RelativeDate::sinceTimestamp(u"tomorrow", now, QStringLiteral("en_US")), QString());
        QCOMPARE(RelativeDate::sinceTimestamp(u"2025-06-01T09:00:00Z", now, QStringLiteral("en_US")),
                 QStringLiteral("3 hr. ago"));
        // Without a language set, Qt's locale is "C": still English, one day in the singular.
        QCOMPARE(RelativeDate::sinceTimestamp(u"2025-05-31T12:00:00Z", now, QStringLiteral("C")),
                 QStringLiteral("1 day ago"));
    }

    void dueText()
    {
        // An absent, an unreadable and an empty date all give no text, so a caller needs a single
        // check for whether there is something to show.
        QVERIFY(!RecentCardTile::dueText(std::nullopt));
        QVERIFY(!RecentCardTile::dueText(QStringLiteral("next week")));
        QVERIFY(!RecentCardTile::dueText(QStringLiteral("")));
        // Checks only that there is a text, not how it is worded.
        QVERIFY(RecentCardTile::dueText(QStringLiteral("2025-07-04")).has_value());
    }

    // An empty cover means no address and an empty preview means no text. Title, note and source
    // are set in separate rows, which shows that each can supply the preview on its own.
    void ideaCoverAndPreview_data()
    {
        QTest::addColumn<PlannerIdea>("idea");
        QTest::addColumn<QString>("cover");
        QTest::addColumn<QString>("preview");
        PlannerIdea thumb;
        thumb.thumbnailUrl = "https://cdn.example.com/t.jpg";
        thumb.imageUrl = "https://cdn.example.com/i.jpg";
        thumb.title = "Title";
        QTest::newRow("thumbnail first") << thumb << "https://cdn.example.com/t.jpg"
                                         << "Title";
        PlannerIdea badThumb = thumb;
        // The space in the host makes the address unparsable. The copy still has a good imageUrl,
        // yet the cover stays empty: once a thumbnail is set, the image is not tried.
        badThumb.thumbnailUrl = "http://exa mple.com/%%";
        QTest::newRow("unparsable thumbnail, no fallback") << badThumb << ""
                                                           << "Title";
        PlannerIdea image;
        image.imageUrl = "https://cdn.example.com/i.jpg";
        QTest::newRow("image") << image << "https://cdn.example.com/i.jpg"
                               << "";
        PlannerIdea note;
        note.note = "  \n  tripod \n\t";
        QTest::newRow("note trimmed") << note << ""
                                      << "tripod";
        PlannerIdea source;
        source.sourceUrl = "https://www.youtube.com/watch?v=1";
        QTest::newRow("host without www.") << source << ""
                                           << "youtube.com";
        PlannerIdea unparsable;
        unparsable.sourceUrl = "not a url";
        QTest::newRow("unparsable source") << unparsable << ""
                                           << "";
        PlannerIdea markup;
        // The preview is plain text, so tags and the ampersand come through unchanged, neither
        // stripped nor escaped.
        markup.title = "<b>Bold</b> & more";
        QTest::newRow("title kept as text") << markup << ""
                                            << "<b>Bold</b> & more";
    }

    void ideaCoverAndPreview()
    {
        QFETCH(PlannerIdea, idea);
        QFETCH(QString, cover);
        QFETCH(QString, preview);
        const auto url = IdeaPresentation::coverUrl(idea);
        // A missing address is turned into an empty string so that it can be compared with the
        // table's column.
        QCOMPARE(url ? url->toString() : QString(), cover);
        QCOMPARE(IdeaPresentation::previewText(idea), preview);
    }

    void voiceLabel()
    {
        PlannerIdea idea;
        idea.voiceDurationSeconds = 12;
        // A duration alone gives no label. The address decides whether there is a voice note.
        QCOMPARE(IdeaPresentation::voiceText(idea), QString());
        idea.voiceUrl = "https://cdn.example.com/v.m4a";
        QCOMPARE(IdeaPresentation::voiceText(idea), QStringLiteral("12s"));
        idea.voiceDurationSeconds = 0;
        // Zero is a known duration and reads 0s, while an unset one reads Voice note. Testing the
        // number for truth would mix up the two.
        QCOMPARE(IdeaPresentation::voiceText(idea), QStringLiteral("0s"));
        idea.voiceDurationSeconds.reset();
        QCOMPARE(IdeaPresentation::voiceText(idea), QStringLiteral("Voice note"));
    }
};

// Starts a QCoreApplication only, so no test in this class may create a widget. Calling a static
// function of a tile class is fine.
QTEST_GUILESS_MAIN(TestHomeRules)
#include "tst_homerules.moc"
