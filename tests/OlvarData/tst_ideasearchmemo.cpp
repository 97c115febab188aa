/*
 * Holds the remembered idea search to plainer ones: a derivation made without a memo, and a
 * lower-cased `contains` over title, space and note. The memo takes a list, its revision number
 * and a query, and gives back positions in that list, which `ideasAt` turns into ideas where
 * titles are compared. A memo is made inside the test function that uses it, so answers carry over
 * from query to query but not from one data row to the next.
 */
#include "OlvarData/Ideas/IdeasDerivation.h"

#include <QTest>

namespace {

PlannerIdea idea(const QString &title, const QString &note = {})
{
    PlannerIdea i;
    i.id = title;
    i.title = title;
    i.note = note;
    return i;
}

QStringList titles(const QList<PlannerIdea> &ideas)
{
    QStringList out;
    for (const PlannerIdea &i : ideas)
        out << i.title;
    return out;
}

// `shown` holds positions, so `ideas` must be the very list the derivation ran on: {1} over
// another list would name another idea.
QList<PlannerIdea> shownIdeas(const QList<PlannerIdea> &ideas, const DerivedIdeas &derived)
{
    return IdeasDerivation::ideasAt(ideas, derived.shown);
}

} // namespace

class TestIdeaSearchMemo : public QObject
{
    Q_OBJECT

private slots:
    // Each row types its queries in order through one memo; every answer must equal a search
    // made afresh, and a query holding the last one looks only among the last matches.
    void typingMatchesAFreshSearch_data()
    {
        QTest::addColumn<QStringList>("typed");
        // How many ideas the memo looked through for the query at the same place in `typed`, so
        // both lists need the same length: 6 is the whole list, 0 an answer already kept.
        QTest::addColumn<QList<qsizetype>>("scanned");
        // "s" stands in ideas 0, 1, 2 and 4, so "sp" looks at 4; that leaves 0, 2 and 4, so "spo"
        // and "spon" look at 3 each.
        QTest::newRow("typing on") << QStringList{"s", "sp", "spo", "spon"} << QList<qsizetype>{6, 4, 3, 3};
        // Idea 0 first has "spo" in "sponsor" but "spot" further on, in "spots": narrowing has to
        // look past the place where the shorter query matched.
        QTest::newRow("the first match further on") << QStringList{"spo", "spot"} << QList<qsizetype>{6, 3};
        // "spon" is found in idea 0 alone, and "spo" does not hold it, so all six are looked at
        // again; "spor" then starts from the three of "spo".
        QTest::newRow("back and on") << QStringList{"spon", "spo", "spor"} << QList<qsizetype>{6, 6, 3};
        QTest::newRow("across the seam") << QStringList{"tour", "tour walk", "tour walk the"}
                                         << QList<qsizetype>{6, 2, 2};
        // The query grows at its front: "r" leaves 4 ideas, "or" 2 and "sor" 1, so a kept query
        // may stand anywhere in the new one.
        QTest::newRow("typed before") << QStringList{"r", "or", "sor", "nsor"} << QList<qsizetype>{6, 4, 2, 1};
        QTest::newRow("the same again") << QStringList{"light", "light"} << QList<qsizetype>{6, 0};
        // Deleting letters goes back to answers already found; typing on narrows the fewest.
        QTest::newRow("deleting and typing again") << QStringList{"s", "sp", "spo", "sp", "s", "spot", "spo"}
                                                   << QList<qsizetype>{6, 4, 3, 0, 0, 3, 0};
        // "t" holds neither "to" nor "wa" and needs the whole list; the second "to" costs nothing,
        // its answer having outlived two other queries.
        QTest::newRow("another word and back") << QStringList{"to", "wa", "t", "to"} << QList<qsizetype>{6, 6, 6, 0};
        QTest::newRow("a long query typed on") << QStringList{"walk the", "walk the old town", "walk the desk"}
                                               << QList<qsizetype>{6, 2, 2};
        // "oo" is found in "spoons" alone; "spoo" ends in "oo" and so looks at that one idea,
        // though it does not hold "oon".
        QTest::newRow("letters that repeat") << QStringList{"o", "oo", "oon", "spoo"} << QList<qsizetype>{6, 5, 1, 1};
        QTest::newRow("the last letters of a text") << QStringList{"wn", "own", "town"} << QList<qsizetype>{6, 1, 1};
    }
    void typingMatchesAFreshSearch()
    {
        QFETCH(QStringList, typed);
        QFETCH(QList<qsizetype>, scanned);
        // The counts in the table rest on these six texts; a changed word means counting them
        // again.
        const QList<PlannerIdea> ideas{idea("Sponsor read", "Spots for the SPONSOR"), idea("Desk tour", "Walk the desk"),
                                       idea("Lighting", "spoons and spots"), idea("City tour", "walk the old town"),
                                       idea("Sports day"), idea("Q&A")};
        IdeaSearchMemo memo;
        for (qsizetype i = 0; i < typed.size(); ++i) {
            // The revision stays 7 throughout, which tells the memo that the list is the same and
            // its answers still hold.
            const DerivedIdeas kept = IdeasDerivation::derive(ideas, 7, memo, IdeasFilter::All, typed.at(i),
                                                              std::nullopt, std::nullopt);
            const DerivedIdeas fresh = IdeasDerivation::derive(ideas, IdeasFilter::All, typed.at(i), std::nullopt,
                                                               std::nullopt);
            QCOMPARE(kept.shown, fresh.shown);
            QCOMPARE(kept.counts, fresh.counts);
            // A third answer that owes nothing to IdeasDerivation, in case the other two go wrong
            // together. It lower-cases the texts but not the query, so the queries in the table
            // have to be lower case.
            QList<qsizetype> plain;
            for (qsizetype at = 0; at < ideas.size(); ++at)
                if ((ideas.at(at).title + ' ' + ideas.at(at).note).toLower().contains(typed.at(i)))
                    plain.append(at);
            QCOMPARE(kept.shown, plain);
            // Equal lists would not show whether the memo narrowed its search; this count does.
            QCOMPARE(memo.lastScanned(), scanned.at(i));
        }
    }

    // Letters outside ASCII, pictographs, a text of one letter and a NUL typed into a title are
    // found as themselves, typed on from a kept query that stands after such letters too.
    void unusualLettersMatchAFreshSearch_data()
    {
        QTest::addColumn<QStringList>("typed");
        QTest::newRow("accents typed on") << QStringList{"è", "crè", "crème", "crème b"};
        QTest::newRow("a kept query after an accent") << QStringList{"m", "èm", "rèm"};
        QTest::newRow("after a pictograph") << QStringList{"c", "🎬 c", "🎬 cl"};
        // The pictograph is two UTF-16 units, and a search by unit finds each half in ideas 0 and
        // 2.
        QTest::newRow("half a pictograph") << QStringList{u"\xD83C"_qs, u"\xDFAC"_qs};
        QTest::newRow("ideographs") << QStringList{"本", "台本", "の台本"};
        // The literal carries its length, so the NUL is part of the query instead of ending it.
        QTest::newRow("a NUL") << QStringList{u"a"_qs, u"a\0"_qs, u"a\0b"_qs, u"\0"_qs};
        QTest::newRow("one letter") << QStringList{"x", "xy", " x"};
    }
    void unusualLettersMatchAFreshSearch()
    {
        QFETCH(QStringList, typed);
        const QList<PlannerIdea> ideas{idea("Café crème", "Brûlée 🎬 clip"), idea("日本語の台本", "本"),
                                       idea(u"a\0b"_qs, "emoji 🎬"), idea("x"), idea("Crème", "a b")};
        IdeaSearchMemo memo;
        for (const QString &query : typed) {
            QList<qsizetype> plain;
            for (qsizetype at = 0; at < ideas.size(); ++at)
                if ((ideas.at(at).title + ' ' + ideas.at(at).note).toLower().contains(query))
                    plain.append(at);
            // `matching` takes the query as it stands: trimmed, " x" would find idea 3.
            QCOMPARE(memo.matching(ideas, 1, query), plain);
        }
    }

    // Texts of letters that take more room than ASCII, many of them after short ones, all kept
    // whole: the last is found as itself.
    void manyTextsOfOtherLettersAreKeptWhole()
    {
        QList<PlannerIdea> ideas{idea("a")};
        for (int i = 0; i < 400; ++i)
            ideas.append(idea(u"台本 %1"_qs.arg(i), u"Größe 🎬 %1"_qs.arg(i)));
        IdeaSearchMemo memo;
        // "a" takes position 0, so the idea numbered 399 stands at 400.
        QCOMPARE(memo.matching(ideas, 1, u"台本 399 größe 🎬 399"_qs), QList<qsizetype>{400});
        // The numbers 39 and 390 to 399 make 11.
        QCOMPARE(memo.matching(ideas, 1, u"🎬 39"_qs).size(), 11);
    }

    // The derived list is the ideas a plain filter keeps, in the store's order, for every filter,
    // with or without a search, platform or tag.
    void derivedListIsThePlainFilter_data()
    {
        QTest::addColumn<IdeasFilter>("filter");
        QTest::addColumn<QString>("search");
        QTest::addColumn<std::optional<ContentPlatform>>("platform");
        QTest::addColumn<std::optional<QString>>("tagID");
        for (const IdeasFilter filter : allCases<IdeasFilter>()) {
            const QByteArray name = QByteArray::number(int(filter));
            QTest::newRow(name + " everything") << filter << QString() << std::optional<ContentPlatform>()
                                                << std::optional<QString>();
            // `derive` gets the spaces and capitals as typed and has to search for "spo".
            QTest::newRow(name + " searched") << filter << u"  SPO"_qs << std::optional<ContentPlatform>()
                                              << std::optional<QString>();
            QTest::newRow(name + " platform and tag")
                << filter << u"t"_qs << std::optional(ContentPlatform::Youtube) << std::optional(u"tag-1"_qs);
        }
    }
    void derivedListIsThePlainFilter()
    {
        QFETCH(IdeasFilter, filter);
        QFETCH(QString, search);
        QFETCH(std::optional<ContentPlatform>, platform);
        QFETCH(std::optional<QString>, tagID);
        QList<PlannerIdea> ideas{idea("Sponsor read", "Spots for the SPONSOR"), idea("Desk tour", "Walk the desk"),
                                 idea("Lighting", "spoons and spots"), idea("City tour", "walk the old town"),
                                 idea("Sports day"), idea("Q&A")};
        for (qsizetype i = 0; i < ideas.size(); ++i) {
            PlannerIdea &each = ideas[i];
            each.isRead = i % 2 == 0;
            each.isFavorited = i % 3 == 0;
            each.isArchived = i == 4;
            if (i % 4 == 1)
                each.promotedAt = u"2031-01-01T00:00:00Z"_qs;
            if (i != 2)
                each.platform = i % 2 == 0 ? ContentPlatform::Youtube : ContentPlatform::Tiktok;
            each.tagIds = {u"tag-%1"_qs.arg(i % 2)};
        }
        const QString query = search.trimmed().toLower();
        QStringList expected;
        for (const PlannerIdea &each : std::as_const(ideas)) {
            // An empty query is contained in every text, and an unset platform or tag lets every
            // idea through. `matches` is taken as given here: the test is of how the conditions
            // combine.
            if ((each.title + u' ' + each.note).toLower().contains(query) && IdeasFilters::matches(filter, each)
                && (!platform || each.platform == platform) && (!tagID || each.tagIds.contains(*tagID)))
                expected << each.title;
        }
        IdeaSearchMemo memo;
        QCOMPARE(titles(shownIdeas(ideas, IdeasDerivation::derive(ideas, 3, memo, filter, search, platform, tagID))),
                 expected);
    }

    void theTextIsLowerCasedTitleSpaceNote()
    {
        // "İ" lower-cases to two characters: the texts after it must still be found as themselves.
        const QList<PlannerIdea> ideas{idea("İstanbul", "İzmir"), idea("Desk TOUR", "WALK"), idea("Straße", "Ärger")};
        QCOMPARE(titles(shownIdeas(ideas, IdeasDerivation::derive(ideas, IdeasFilter::All, "  tour walk\t", std::nullopt, std::nullopt))),
                 QStringList{"Desk TOUR"});
        // Lower-casing keeps "ß", so "strasse" does not find "straße".
        QCOMPARE(titles(shownIdeas(ideas, IdeasDerivation::derive(ideas, IdeasFilter::All, "STRASSE", std::nullopt, std::nullopt))),
                 QStringList{});
        QCOMPARE(titles(shownIdeas(ideas, IdeasDerivation::derive(ideas, IdeasFilter::All, "straße är", std::nullopt, std::nullopt))),
                 QStringList{"Straße"});
        // "İ" becomes "i" and a combining dot, so the plain "i" after "l " matches.
        QCOMPARE(titles(shownIdeas(ideas, IdeasDerivation::derive(ideas, IdeasFilter::All, "l i", std::nullopt, std::nullopt))),
                 QStringList{"İstanbul"});
    }

    void changedIdeasAreSearchedAgain()
    {
        QList<PlannerIdea> ideas{idea("Desk tour"), idea("Lighting")};
        IdeaSearchMemo memo;
        QCOMPARE(memo.matching(ideas, 1, "light"), QList<qsizetype>{1});
        ideas[0].note = QStringLiteral("light from the left");
        // The same list at a new revision: its texts are made again.
        QCOMPARE(memo.matching(ideas, 2, "light"), (QList<qsizetype>{0, 1}));
        // "lighti" holds "light" and drops idea 0, whose note has a space after "light".
        QCOMPARE(memo.matching(ideas, 2, "lighti"), QList<qsizetype>{1});
        // Another list at the same revision number, as after a sign-out: made again too.
        const QList<PlannerIdea> other{idea("Lighting rig")};
        // Position 1, kept for the last list, would lie past the end of this one.
        QCOMPARE(memo.matching(other, 2, "lighti"), QList<qsizetype>{0});
    }
};

QTEST_GUILESS_MAIN(TestIdeaSearchMemo)
#include "tst_ideasearchmemo.moc"
