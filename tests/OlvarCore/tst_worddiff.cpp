#include "OlvarCore/Script/WordDiff.h"

#include "LongestCommonLength.h"

#include <QHash>
#include <QTest>

#include <algorithm>
#include <optional>
#include <vector>

namespace {

// "=a b|-c|+x": each segment as its sign and text.
QString render(const QList<DiffSegment> &segments)
{
    QStringList parts;
    for (const DiffSegment &s : segments) {
        const QChar sign = s.kind == DiffSegment::Kind::Equal ? u'='
            : s.kind == DiffSegment::Kind::Insert             ? u'+'
                                                              : u'-';
        parts << sign + s.text;
    }
    return parts.join(u'|');
}

QString words(const char *stem, int count, int from = 0)
{
    QStringList list;
    for (int i = from; i < from + count; ++i)
        list << QString::fromLatin1(stem) + QString::number(i);
    return list.join(u' ');
}

// The fewest words an edit of the old words into the new ones removes and adds, from the textbook
// table of longest common subsequences over word numbers.
int trueEditCount(const QStringList &oldWords, const QStringList &newWords)
{
    QHash<QString, int> numbers;
    const auto numbered = [&](const QStringList &words) {
        std::vector<int> ids;
        for (const QString &word : words) {
            if (!numbers.contains(word))
                numbers.insert(word, int(numbers.size()));
            ids.push_back(numbers.value(word));
        }
        return ids;
    };
    const std::vector<int> a = numbered(oldWords);
    const std::vector<int> b = numbered(newWords);
    return int(a.size() + b.size()) - 2 * longestCommonLength(a, b);
}

// The diff must rebuild both texts and mark as removed or added exactly the fewest words an edit
// needs (when not given, as the textbook table counts them): it keeps a longest common subsequence.
void expectExact(const QStringList &oldWords, const QStringList &newWords, std::optional<int> editCount = {})
{
    QStringList rebuiltOld;
    QStringList rebuiltNew;
    int marked = 0;
    for (const DiffSegment &segment : WordDiff::diff(oldWords.join(u' '), newWords.join(u' '))) {
        const QStringList segmentWords = segment.text.split(u' ');
        if (segment.kind != DiffSegment::Kind::Insert)
            rebuiltOld << segmentWords;
        if (segment.kind != DiffSegment::Kind::Delete)
            rebuiltNew << segmentWords;
        if (segment.kind != DiffSegment::Kind::Equal)
            marked += int(segmentWords.size());
    }
    QCOMPARE(rebuiltOld, oldWords);
    QCOMPARE(rebuiltNew, newWords);
    QCOMPARE(marked, editCount ? *editCount : trueEditCount(oldWords, newWords));
}

} // namespace

class TestWordDiff : public QObject
{
    Q_OBJECT

private slots:
    void diff_data()
    {
        QTest::addColumn<QString>("oldText");
        QTest::addColumn<QString>("newText");
        QTest::addColumn<QString>("expected");
        QTest::newRow("both empty") << u""_qs << u""_qs << u""_qs;
        QTest::newRow("both blank") << u"  \n"_qs << u"\t\u2029"_qs << u""_qs;
        QTest::newRow("only new") << u""_qs << u"a  b"_qs << u"+a b"_qs;
        QTest::newRow("only old") << u"a\nb"_qs << u" "_qs << u"-a b"_qs;
        QTest::newRow("same words, other spacing") << u"a  b\nc"_qs << u"a b c"_qs << u"=a b c"_qs;
        QTest::newRow("replace in the middle") << u"a b c"_qs << u"a x c"_qs << u"=a|-b|+x|=c"_qs;
        QTest::newRow("swap") << u"a b"_qs << u"b a"_qs << u"-a|=b|+a"_qs;
        QTest::newRow("punctuation stays on the word")
            << u"Hello world"_qs << u"Hello, world"_qs << u"-Hello|+Hello,|=world"_qs;
        QTest::newRow("runs merge") << u"a b c d"_qs << u"a x y d"_qs << u"=a|-b c|+x y|=d"_qs;
        QTest::newRow("canonically equal words") << u"caf\u00e9 ok"_qs << u"cafe\u0301 ok"_qs << u"=caf\u00e9 ok"_qs;
        QTest::newRow("CR LF and other separators")
            << u"a\r\nb\u00a0c\u2028d\u0085e"_qs << u"a b c d e"_qs << u"=a b c d e"_qs;
        // A mark after a space belongs to the space's cluster, which is a separator.
        QTest::newRow("mark on a space") << u"a \u0301b"_qs << u"a b"_qs << u"=a b"_qs;
        QTest::newRow("zero-width space joins") << u"a\u200bb"_qs << u"a b"_qs << u"-a\u200bb|+a b"_qs;
    }
    void diff()
    {
        QFETCH(QString, oldText);
        QFETCH(QString, newText);
        QFETCH(QString, expected);
        QCOMPARE(render(WordDiff::diff(oldText, newText)), expected);
    }

    void sizeCap()
    {
        // 1,000 × 1,200 pairs still get a table.
        const QString old1000 = words("w", 1000);
        QCOMPARE(render(WordDiff::diff(old1000, old1000 + u' ' + words("n", 200))),
                 u"="_qs + old1000 + u"|+"_qs + words("n", 200));

        // One pair more, and nothing shared at either end: one removal and one addition.
        const QString new1201 = words("x", 1201);
        QCOMPARE(render(WordDiff::diff(old1000, new1201)), u"-"_qs + old1000 + u"|+"_qs + new1201);
    }

    // A long unchanged script used to show as wholly removed and added again once it passed the cap.
    void longEqualTextsStayEqual()
    {
        const QString text = words("w", 3000);
        QCOMPARE(render(WordDiff::diff(text, text)), u"="_qs + text);
        QCOMPARE(render(WordDiff::diff(text, u"  "_qs + text + u"\n"_qs)), u"="_qs + text);
    }

    void longTextsCompareOnlyWhatChanged()
    {
        // 3,000 words edited in one place: the shared ends are kept and the change is exact.
        const QString head = words("h", 1500);
        const QString tail = words("t", 1500);
        QCOMPARE(render(WordDiff::diff(head + u" old "_qs + tail, head + u" new words "_qs + tail)),
                 u"="_qs + head + u"|-old|+new words|="_qs + tail);

        // Changed far apart: what lies between the first and last change is too large for a table,
        // and still only the two changed words show.
        const QString middleOld = words("m", 2000);
        const QString middleNew = words("m", 2000, 1);
        QCOMPARE(render(WordDiff::diff(u"a "_qs + middleOld + u" z"_qs, u"a "_qs + middleNew + u" z"_qs)),
                 u"=a|-m0|="_qs + words("m", 1999, 1) + u"|+m2000|=z"_qs);

        // Two typos fixed in a script of 20,000 words, far apart.
        QStringList script = words("s", 20000).split(u' ');
        QStringList fixed = script;
        fixed[3] = u"typo"_qs;
        fixed[19990] = u"other"_qs;
        QCOMPARE(render(WordDiff::diff(script.join(u' '), fixed.join(u' '))),
                 u"="_qs + script.mid(0, 3).join(u' ') + u"|-s3|+typo|="_qs + script.mid(4, 19986).join(u' ')
                     + u"|-s19990|+other|="_qs + script.mid(19991).join(u' '));
    }

    // Past the table, a passage rewritten with no word in common shows as one removal and one
    // addition, because that is the exact diff.
    void rewrittenPassageIsOneRemovalAndOneAddition()
    {
        const QString old1500 = words("o", 1500);
        const QString new1000 = words("n", 1000);
        QCOMPARE(render(WordDiff::diff(old1500, new1000)), u"-"_qs + old1500 + u"|+"_qs + new1000);
        // Shared words at both ends do not change that for a rewritten middle.
        QCOMPARE(render(WordDiff::diff(u"a "_qs + old1500 + u" z"_qs, u"a "_qs + new1000 + u" z"_qs)),
                 u"=a|-"_qs + old1500 + u"|+"_qs + new1000 + u"|=z"_qs);
    }

    // Texts long enough that the comparison spans many machine words, with few distinct words so
    // that ties and repeats abound: the result must rebuild both texts and keep a longest run of
    // common words.
    void keepsALongestCommonSubsequence_data()
    {
        QTest::addColumn<int>("oldCount");
        QTest::addColumn<int>("newCount");
        QTest::addColumn<int>("vocabulary");
        QTest::addColumn<uint>("seed");
        QTest::newRow("two words, across word boundaries") << 130 << 200 << 2 << 1u;
        QTest::newRow("few words, long new text") << 70 << 640 << 4 << 2u;
        QTest::newRow("one old word") << 1 << 300 << 3 << 3u;
        QTest::newRow("many words, one row of 64") << 300 << 64 << 12 << 4u;
        QTest::newRow("near the table cap") << 1000 << 1150 << 6 << 5u;
    }
    void keepsALongestCommonSubsequence()
    {
        QFETCH(int, oldCount);
        QFETCH(int, newCount);
        QFETCH(int, vocabulary);
        QFETCH(uint, seed);
        quint32 state = seed;
        const auto randomWords = [&](int count) {
            QStringList list;
            for (int i = 0; i < count; ++i) {
                state = state * 1103515245u + 12345u;
                list << u"w"_qs + QString::number((state >> 16) % quint32(vocabulary));
            }
            return list;
        };
        const QStringList oldWords = randomWords(oldCount);
        const QStringList newWords = randomWords(newCount);
        expectExact(oldWords, newWords);
    }

    // Past the table, the edit-by-edit alignment still keeps a longest common subsequence.
    void editsPastTheTableKeepALongestCommonSubsequence()
    {
        quint32 state = 7;
        const auto next = [&](quint32 bound) {
            state = state * 1103515245u + 12345u;
            return (state >> 16) % bound;
        };
        QStringList oldWords;
        for (int i = 0; i < 1400; ++i)
            oldWords << u"w"_qs + QString::number(next(5));
        QStringList newWords = oldWords;
        newWords[0] = u"first"_qs;
        newWords.last() = u"last"_qs;
        for (int edit = 0; edit < 60; ++edit) {
            const int at = 1 + int(next(quint32(newWords.size() - 2)));
            if (edit % 3 == 0)
                newWords.removeAt(at);
            else if (edit % 3 == 1)
                newWords.insert(at, u"w"_qs + QString::number(next(5)));
            else
                newWords[at] = u"x"_qs;
        }

        expectExact(oldWords, newWords);
    }

    // Seeded edits at several densities, past the table: the diff marks exactly as many words as
    // the fewest an edit needs, however many words changed. Words are drawn from a vocabulary of
    // the given size (0: every word, and every word an edit brings, is new, so the edits made are
    // the fewest), which the edits draw from too.
    void marksTheTrueEditCount_data()
    {
        QTest::addColumn<int>("wordCount");
        QTest::addColumn<int>("vocabulary");
        QTest::addColumn<int>("percentEdited");
        QTest::addColumn<uint>("seed");
        QTest::newRow("5,000 words, 1 %") << 5000 << 300 << 1 << 11u;
        QTest::newRow("5,000 words, 10 %") << 5000 << 300 << 10 << 12u;
        QTest::newRow("5,000 words, 30 %") << 5000 << 300 << 30 << 13u;
        QTest::newRow("5,000 words, 70 %") << 5000 << 300 << 70 << 14u;
        QTest::newRow("5,000 words of twenty, 50 %") << 5000 << 20 << 50 << 15u;
        QTest::newRow("20,000 new words, 10 %") << 20000 << 0 << 10 << 16u;
    }
    void marksTheTrueEditCount()
    {
        QFETCH(int, wordCount);
        QFETCH(int, vocabulary);
        QFETCH(int, percentEdited);
        QFETCH(uint, seed);
        quint32 state = seed;
        const auto next = [&](quint32 bound) {
            state = state * 1103515245u + 12345u;
            return ((state >> 8) & 0xFFFFFFu) % bound;
        };
        int fresh = 0;
        const auto word = [&] {
            return vocabulary == 0 ? u"n"_qs + QString::number(fresh++)
                                   : u"w"_qs + QString::number(next(quint32(vocabulary)));
        };
        QStringList oldWords;
        for (int i = 0; i < wordCount; ++i)
            oldWords << word();
        QStringList newWords;
        int edits = 0;
        for (const QString &oldWord : oldWords) {
            if (int(next(100)) >= percentEdited) {
                newWords << oldWord;
                continue;
            }
            switch (next(3)) {
            case 0: // removed
                ++edits;
                break;
            case 1: // replaced
                newWords << word();
                edits += 2;
                break;
            default: // a word added before it
                newWords << word() << oldWord;
                ++edits;
                break;
            }
        }
        if (vocabulary == 0)
            expectExact(oldWords, newWords, edits);
        else
            expectExact(oldWords, newWords);
    }

    void segmentEquality()
    {
        using K = DiffSegment::Kind;
        const DiffSegment composed{K::Equal, u"\u00e9"_qs};
        const DiffSegment decomposed{K::Equal, u"e\u0301"_qs};
        QCOMPARE(composed, decomposed);
        QCOMPARE(qHash(composed), qHash(decomposed));
        QVERIFY(composed != (DiffSegment{K::Insert, u"\u00e9"_qs}));
    }
};

QTEST_GUILESS_MAIN(TestWordDiff)
#include "tst_worddiff.moc"
