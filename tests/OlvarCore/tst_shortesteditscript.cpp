/*
 * Checks that ShortestEditScript::keptRuns finds a longest set of matching stretches between two
 * integer sequences. One helper walks the runs for a pair and compares the total they keep with
 * longestCommonLength. Fixed edge cases and seeded random pairs both feed that helper, so no
 * expected runs are written out: where ties allow several answers, any valid longest one passes.
 */
#include "OlvarCore/Script/ShortestEditScript.h"

#include "LongestCommonLength.h"

#include <QTest>

#include <algorithm>
#include <random>
#include <vector>

namespace {

using Symbols = std::vector<int>;

// The runs must lie in order inside both sequences, pair equal symbols, and keep a longest common
// subsequence.
void expectALongestCommonSubsequence(const Symbols &a, const Symbols &b)
{
    int oldEnd = 0;
    int newEnd = 0;
    int kept = 0;
    for (const ShortestEditScript::KeptRun &run : ShortestEditScript::keptRuns(a, b)) {
        // These checks come before the loop below, which indexes both vectors without a bounds
        // check of its own. Runs may touch: the next may start exactly where the last one ended.
        QVERIFY(run.length > 0);
        QVERIFY(run.oldAt >= oldEnd && run.newAt >= newEnd);
        QVERIFY(run.oldAt + run.length <= int(a.size()) && run.newAt + run.length <= int(b.size()));
        for (int t = 0; t < run.length; ++t)
            QCOMPARE(a[size_t(run.oldAt + t)], b[size_t(run.newAt + t)]);
        oldEnd = run.oldAt + run.length;
        newEnd = run.newAt + run.length;
        kept += run.length;
    }
    // Equal symbols in order prove a common subsequence; the total proves that it is a longest
    // one. For {0, 1} against {1, 0} either symbol may be kept, but the total must be 1.
    QCOMPARE(kept, longestCommonLength(a, b));
}

} // namespace

class TestShortestEditScript : public QObject
{
    Q_OBJECT

private slots:
    void edgeCases_data()
    {
        QTest::addColumn<Symbols>("a");
        QTest::addColumn<Symbols>("b");
        QTest::newRow("both empty") << Symbols{} << Symbols{};
        QTest::newRow("old empty") << Symbols{} << Symbols{0, 1};
        QTest::newRow("new empty") << Symbols{0, 1} << Symbols{};
        QTest::newRow("equal") << Symbols{0, 1, 2} << Symbols{0, 1, 2};
        QTest::newRow("nothing shared") << Symbols{0, 1, 2} << Symbols{3, 4};
        QTest::newRow("swap") << Symbols{0, 1} << Symbols{1, 0};
        QTest::newRow("one symbol each side only") << Symbols{5, 0, 1, 0} << Symbols{0, 6, 0, 1};
    }
    void edgeCases()
    {
        QFETCH(Symbols, a);
        QFETCH(Symbols, b);
        expectALongestCommonSubsequence(a, b);
    }

    // Many seeded pairs, random or one edited from the other, with vocabularies from one symbol
    // (long snakes, many ties) to many (most symbols on one side only).
    void randomPairs_data()
    {
        QTest::addColumn<int>("maxLength");
        QTest::addColumn<int>("vocabulary");
        QTest::addColumn<bool>("edited");
        QTest::addColumn<uint>("seed");
        QTest::newRow("one symbol") << 40 << 1 << false << 1u;
        QTest::newRow("two symbols") << 60 << 2 << false << 2u;
        QTest::newRow("eight symbols") << 60 << 8 << false << 3u;
        QTest::newRow("many symbols") << 60 << 200 << false << 4u;
        QTest::newRow("edited, few symbols") << 120 << 4 << true << 5u;
        QTest::newRow("edited, many symbols") << 120 << 500 << true << 6u;
    }
    void randomPairs()
    {
        QFETCH(int, maxLength);
        QFETCH(int, vocabulary);
        QFETCH(bool, edited);
        QFETCH(uint, seed);
        std::mt19937 random(seed);
        // Gives 0 to bound - 1, so bound must be positive. The standard fixes the output of
        // mt19937, and a plain modulo keeps the pairs the same, where a distribution class could
        // differ between libraries.
        const auto below = [&](int bound) { return int(random() % unsigned(bound)); };
        for (int pair = 0; pair < 400; ++pair) {
            Symbols a(size_t(below(maxLength + 1)));
            for (int &symbol : a)
                symbol = below(vocabulary);
            Symbols b;
            if (edited) {
                b = a;
                // edit counts down and picks the change: 4 edits mean insert, erase, replace,
                // insert. When at equals the size, only an insert is possible, so the other two do
                // nothing. Symbols from vocabulary to vocabulary + 4 cannot occur in a.
                for (int edit = below(maxLength / 4 + 1); edit > 0; --edit) {
                    const int at = below(int(b.size()) + 1);
                    if (edit % 3 == 0 && at < int(b.size()))
                        b.erase(b.begin() + at);
                    else if (edit % 3 == 1)
                        b.insert(b.begin() + at, below(vocabulary + 5));
                    else if (at < int(b.size()))
                        b[size_t(at)] = below(vocabulary + 5);
                }
            } else {
                b.resize(size_t(below(maxLength + 1)));
                for (int &symbol : b)
                    symbol = below(vocabulary);
            }
            expectALongestCommonSubsequence(a, b);
            // A failed check returns from the helper but not from this slot, so the loop has to
            // stop itself.
            if (QTest::currentTestFailed())
                return;
        }
    }
};

QTEST_GUILESS_MAIN(TestShortestEditScript)
#include "tst_shortesteditscript.moc"
