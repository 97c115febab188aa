/*
 * Checks how a title is shortened for display: hashtags, follow requests, bracketed tags and
 * dangling joiners are taken off its end, with a fallback when too little would remain. The table
 * covers the cleaning function, one slot shows that an idea's stored title is left alone, and the
 * last runs the function from many threads at once. No slot relies on what another has left in the
 * cache.
 */
#include "OlvarCore/Model/PlannerIdea.h"
#include "OlvarCore/Rules/DisplayTitle.h"

#include <QFuture>
#include <QTest>
#include <QtConcurrent>

class TestDisplayTitle : public QObject
{
    Q_OBJECT

private slots:
    void clean_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("blank") << "   "
                               << "";
        QTest::newRow("white space runs") << "Morning   routine\n vlog"
                                          << "Morning routine vlog";
        QTest::newRow("trailing hashtags") << "My video #shorts #fyp"
                                           << "My video";
        // The question mark ends the title proper and must survive; only the hash, with no word
        // behind it, goes.
        QTest::newRow("lone hash") << "Why? #"
                                   << "Why?";
        QTest::newRow("follow handle tail") << "Great recipe - follow me @handle for more"
                                            << "Great recipe";
        QTest::newRow("follow for more, any case") << u"Best tacos \u00B7 Follow me for more!"_qs << "Best tacos";
        // "follow" counts only as a whole word. Here just the trailing handle is removed, and
        // "unfollow" stays.
        QTest::newRow("follow inside a word") << "Why I unfollow @handle"
                                              << "Why I unfollow";
        QTest::newRow("bracketed tag") << "Title [4K]"
                                       << "Title";
        QTest::newRow("unclosed bracket") << "Title [Official Video"
                                          << "Title";
        QTest::newRow("dangling and") << "Cats and"
                                      << "Cats";
        QTest::newRow("dangling ampersand") << "Tips & tricks &"
                                            << "Tips & tricks";
        QTest::newRow("dangling or") << "A or B or"
                                     << "A or B";
        // The "and" stands inside the brackets, not at the end, and these brackets hold ordinary
        // words, so nothing may be cut.
        QTest::newRow("conjunction inside brackets") << "Big news (and more)"
                                                     << "Big news (and more)";
        QTest::newRow("em dash") << u"Vlog \u2014 "_qs << "Vlog";
        QTest::newRow("bars") << "Day 1 | Day 2 |"
                              << "Day 1 | Day 2";
        QTest::newRow("dots") << "Q&A part 2 ..."
                              << "Q&A part 2";
        QTest::newRow("ellipsis") << u"Hello\u2026"_qs << "Hello";
        // The hashtag is not at the end until "and" has been removed, so a single pass over the
        // patterns would leave "Recipe #food".
        QTest::newRow("two passes") << "Recipe #food and"
                                    << "Recipe";
        QTest::newRow("only a hashtag") << "#fyp"
                                        << "#fyp";
        QTest::newRow("only a follow tail") << "Follow us for more tips"
                                            << "Follow us for more tips";
        // "Up" has two characters, which is too few, so the title comes back uncut. The next row
        // shows that its white space is tidied all the same.
        QTest::newRow("too short after cleaning") << "Up #a"
                                                  << "Up #a";
        QTest::newRow("too short keeps tidied spaces") << "  Up   #a "
                                                       << "Up #a";
        // Length is counted in visible characters: three emoji are six UTF-16 units but just reach
        // the minimum of three. Two emoji, in the last row, make four units and are still too
        // short.
        QTest::newRow("graphemes, not UTF-16 units")
            << u"\U0001F600\U0001F600\U0001F600 #x"_qs << u"\U0001F600\U0001F600\U0001F600"_qs;
        // Punctuation that fits both a tag and the separators before the next one, with no tag at
        // the very end: the hashtag pattern must fail at once, not try every split.
        QTest::newRow("dotted tags not at the end")
            << u"Title "_qs + u"#a."_qs.repeated(40) + u" x"_qs << u"Title "_qs + u"#a."_qs.repeated(40) + u" x"_qs;
        QTest::newRow("dotted tags at the end") << u"Title "_qs + u"#a."_qs.repeated(40) << u"Title"_qs;
        QTest::newRow("two emoji are too short") << u"\U0001F600\U0001F600 #x"_qs << u"\U0001F600\U0001F600 #x"_qs;
    }
    void clean()
    {
        QFETCH(QString, title);
        QFETCH(QString, expected);
        QCOMPARE(DisplayTitle::clean(title), expected);
    }

    void ideaDisplayTitle()
    {
        // The cleaned form is for display only; `title` keeps the hashtag, so nothing the user
        // saved is lost.
        const PlannerIdea idea = PlannerIdea::temp("i1", "u1", "Saved reel #fyp", "", std::nullopt, {}, "t0", "t1");
        QCOMPARE(idea.displayTitle(), "Saved reel");
        QCOMPARE(idea.title, "Saved reel #fyp");
    }

    // More distinct titles than the cache holds, cleaned from several threads at once.
    void concurrentCleaningBeyondTheCacheSize()
    {
        // Taking the index modulo 2500 gives 2500 titles, each asked for twice: indexes 7 and 2507
        // both clean "Clip 7 #tag7". Repeated titles may thus meet a cached entry, or one that has
        // been pushed out.
        QList<int> indexes(5000);
        std::iota(indexes.begin(), indexes.end(), 0);
        const QList<bool> results = QtConcurrent::blockingMapped(indexes, [](int i) {
            const QString n = QString::number(i % 2500);
            return DisplayTitle::clean(QStringLiteral("Clip %1 #tag%1").arg(n)) == QStringLiteral("Clip %1").arg(n);
        });
        // The workers return only true or false, and the check is made here once `blockingMapped`
        // has finished them all.
        QVERIFY(!results.contains(false));
    }
};

QTEST_GUILESS_MAIN(TestDisplayTitle)
#include "tst_displaytitle.moc"
