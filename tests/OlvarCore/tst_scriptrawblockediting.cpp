/*
 * Checks the rules for editing text in which a placeholder character stands for a raw HTML block:
 * an edit passes as it is, is refused, or is swapped for an insertion with line breaks added.
 * Table rows write text as short patterns, which textOf turns into attributed text with the markup
 * keyed by index. The slots decide and pieces run the function of the same name on a row and
 * compare the whole result, while placeholderQueries checks the smaller lookups directly.
 */
#include "OlvarCore/Script/ScriptRawBlockEditing.h"

#include <QTest>

using namespace ScriptRawBlockEditing;
using Pieces = QList<Piece>;

namespace {
// "P" stands for a placeholder carrying markup, "?" for a U+FFFC without it, "|" for a line break.
AttributedText textOf(const QString &pattern)
{
    AttributedText text;
    // Each pattern character adds one character to the string, so i is also the index in the
    // finished text. The markup repeats that index: "abPcd" gives data-at="2", and a block taken
    // from the wrong place shows up in a comparison.
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern.at(i);
        if (c == u'P') {
            text.string += placeholderCharacter;
            text.rawAttributes.insert(i, QStringLiteral("<hr data-at=\"%1\">").arg(i));
        } else if (c == u'?') {
            // No entry in rawAttributes here; that entry is what sets a placeholder apart from the
            // same character typed as text.
            text.string += placeholderCharacter;
        } else {
            text.string += c == u'|' ? QChar(u'\n') : c;
        }
    }
    return text;
}

QString lines(QString pattern)
{
    return pattern.replace(u'|', u'\n');
}
} // namespace

// Lets a Decision travel through the QVariant columns of the test table. The macro has to stand
// outside any namespace and before the first use of the type there.
Q_DECLARE_METATYPE(ScriptRawBlockEditing::Decision)

namespace ScriptRawBlockEditing {
// QCOMPARE finds this by argument-dependent lookup, so it must stay in the namespace of Decision;
// elsewhere a failure would print no values.
char *toString(const Decision &decision)
{
    // Indexed by the number of the kind, so the names must keep the order of the enumerators, and
    // a new kind needs a name here.
    static const char *const kinds[] = {"insert", "allow", "refuse"};
    return QTest::toString(QStringLiteral("%1(%2, at %3, caret %4)")
                               .arg(QLatin1String(kinds[int(decision.kind)]), decision.text)
                               .arg(decision.at)
                               .arg(decision.caret));
}
} // namespace ScriptRawBlockEditing

class TestScriptRawBlockEditing : public QObject
{
    Q_OBJECT

private slots:
    void decide_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qsizetype>("location");
        QTest::addColumn<qsizetype>("length");
        QTest::addColumn<QString>("replacement");
        QTest::addColumn<bool>("composing");
        QTest::addColumn<Decision>("decision");
        const Decision allow = Decision::allow();
        const Decision refuse = Decision::refuse();

        // Nothing to protect.
        QTest::newRow("no placeholder") << "abc" << qsizetype(1) << qsizetype(1) << "x" << false << allow;
        QTest::newRow("not-found location") << "P" << notFound << qsizetype(0) << "x" << false << allow;
        QTest::newRow("negative location") << "P" << qsizetype(-1) << qsizetype(0) << "x" << false << allow;
        // The text has 2 characters and the range would end at 6. Such a range is passed on
        // unchanged, not cut to fit.
        QTest::newRow("past the end") << "Pa" << qsizetype(1) << qsizetype(5) << "" << false << allow;
        QTest::newRow("huge length") << "Pa" << qsizetype(1) << notFound << "" << false << allow;
        QTest::newRow("far from the placeholder") << "Pabc" << qsizetype(3) << qsizetype(0) << "x" << false << allow;
        QTest::newRow("bare U+FFFC is text") << "a?b" << qsizetype(0) << qsizetype(2) << "" << false << allow;
        // Same caret as "typing after" below, but without markup there is no block to keep apart
        // and no break is added.
        QTest::newRow("typing after a bare U+FFFC") << "?" << qsizetype(1) << qsizetype(0) << "x" << false << allow;

        // Covering a placeholder.
        QTest::newRow("delete across") << "aPb" << qsizetype(0) << qsizetype(2) << "" << false << refuse;
        QTest::newRow("type over") << "aPb" << qsizetype(0) << qsizetype(2) << "x" << false << refuse;
        QTest::newRow("replace exactly") << "P" << qsizetype(0) << qsizetype(1) << "|" << false << refuse;
        QTest::newRow("composing over") << "P" << qsizetype(0) << qsizetype(1) << "x" << true << refuse;

        // Caret insertions.
        QTest::newRow("typing after") << "P" << qsizetype(1) << qsizetype(0) << "x" << false
                                      << Decision::insert(lines("|x"), 1, 3);
        // The caret lands behind the typed text and before the added break: "x|" goes in at 0 and
        // the caret stands at 1. With a leading break, as in "typing after", it counts: 1 + 2 = 3.
        QTest::newRow("typing before") << "P" << qsizetype(0) << qsizetype(0) << "x" << false
                                       << Decision::insert(lines("x|"), 0, 1);
        QTest::newRow("typing between") << "PP" << qsizetype(1) << qsizetype(0) << "x" << false
                                        << Decision::insert(lines("|x|"), 1, 3);
        QTest::newRow("line break after adds nothing")
            << "P" << qsizetype(1) << qsizetype(0) << lines("|") << false << Decision::insert(lines("|"), 1, 2);
        QTest::newRow("paste before") << "P" << qsizetype(0) << qsizetype(0) << lines("a|b") << false
                                      << Decision::insert(lines("a|b|"), 0, 3);
        // Breaks already in the pasted text do the separating, so none is added. Being part of the
        // paste, the last one is passed by the caret: 1 + 3 = 4.
        QTest::newRow("paste between with breaks")
            << "PP" << qsizetype(1) << qsizetype(0) << lines("|a|") << false << Decision::insert(lines("|a|"), 1, 4);
        QTest::newRow("empty insertion") << "P" << qsizetype(1) << qsizetype(0) << "" << false << allow;
        // The same caret as in "typing after", yet no break is added while an input method is
        // composing.
        QTest::newRow("composing at a caret") << "P" << qsizetype(1) << qsizetype(0) << "x" << true << allow;

        // Selection changes beside a placeholder.
        QTest::newRow("delete the only break after") << "P|a" << qsizetype(1) << qsizetype(1) << "" << false << refuse;
        // Leaves "P|a": one break still separates the block from the text, which is enough.
        QTest::newRow("delete one of two breaks after")
            << "P||a" << qsizetype(1) << qsizetype(1) << "" << false << allow;
        // Nothing follows the block afterwards, so there is nothing left to separate it from.
        QTest::newRow("delete to the end") << "P|" << qsizetype(1) << qsizetype(1) << "" << false << allow;
        QTest::newRow("delete the only break before") << "a|P" << qsizetype(1) << qsizetype(1) << "" << false << refuse;
        QTest::newRow("delete from the start") << "|P" << qsizetype(0) << qsizetype(1) << "" << false << allow;
        // Would leave "PP", two blocks on one line.
        QTest::newRow("delete the break between") << "P|P" << qsizetype(1) << qsizetype(1) << "" << false << refuse;
        QTest::newRow("replace after with a leading break")
            << "P|ab" << qsizetype(1) << qsizetype(2) << lines("|x") << false << allow;
        QTest::newRow("replace after without a break")
            << "P|ab" << qsizetype(1) << qsizetype(2) << "x" << false << refuse;
        // Leaves "ax|P". Composing does not matter when the result keeps its break.
        QTest::newRow("replace before with a trailing break")
            << "ab|P" << qsizetype(1) << qsizetype(2) << lines("x|") << true << allow;
        QTest::newRow("replace before without a break")
            << "ab|P" << qsizetype(1) << qsizetype(2) << "x" << false << refuse;
        // The range covers "|a|" and touches a block at both ends, so the replacement must begin
        // and end with a break; "|x" in the next row would leave x against the second block.
        QTest::newRow("replace between needs both breaks")
            << "P|a|P" << qsizetype(1) << qsizetype(3) << lines("|x|") << false << allow;
        QTest::newRow("replace between with one break")
            << "P|a|P" << qsizetype(1) << qsizetype(3) << lines("|x") << false << refuse;
    }
    void decide()
    {
        QFETCH(QString, text);
        QFETCH(qsizetype, location);
        QFETCH(qsizetype, length);
        QFETCH(QString, replacement);
        QFETCH(bool, composing);
        QFETCH(Decision, decision);
        // The slot hides the function of the same name inside the class, so the namespace must be
        // written out despite the using directive.
        QCOMPARE(ScriptRawBlockEditing::decide(textOf(text), {location, length}, replacement, composing), decision);
    }

    void pieces_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qsizetype>("location");
        QTest::addColumn<qsizetype>("length");
        QTest::addColumn<Pieces>("pieces");
        // A text piece holds location and length in the source, so {3, 2} is "cd"; a raw piece
        // holds the markup itself.
        QTest::newRow("text around a placeholder")
            << "abPcd" << qsizetype(0) << qsizetype(5)
            << Pieces{Piece::text({0, 2}), Piece::raw("<hr data-at=\"2\">"), Piece::text({3, 2})};
        QTest::newRow("placeholder alone")
            << "P" << qsizetype(0) << qsizetype(1) << Pieces{Piece::raw("<hr data-at=\"0\">")};
        // Adjacent blocks give no empty text piece between them.
        QTest::newRow("two in a row") << "aPP" << qsizetype(1) << qsizetype(2)
                                      << Pieces{Piece::raw("<hr data-at=\"1\">"), Piece::raw("<hr data-at=\"2\">")};
        // An empty range still gives one piece, an empty text at the caret, and the block right
        // behind the caret is not drawn in.
        QTest::newRow("empty range") << "abcdP" << qsizetype(4) << qsizetype(0) << Pieces{Piece::text({4, 0})};
        QTest::newRow("bare U+FFFC stays text") << "a?b" << qsizetype(0) << qsizetype(3) << Pieces{Piece::text({0, 3})};
    }
    void pieces()
    {
        QFETCH(QString, text);
        QFETCH(qsizetype, location);
        QFETCH(qsizetype, length);
        QFETCH(Pieces, pieces);
        QCOMPARE(ScriptRawBlockEditing::pieces({location, length}, textOf(text)), pieces);
    }

    void placeholderQueries()
    {
        AttributedText text = textOf("aP?");
        text.rawAttributes.insert(2, QString()); // an empty value is no markup
        QCOMPARE(rawHTML(text, 1), "<hr data-at=\"1\">");
        QVERIFY(!isPlaceholder(text, 0));
        QVERIFY(!isPlaceholder(text, 2));
        QVERIFY(!isPlaceholder(text, 3));
        QVERIFY(!isPlaceholder(text, -1));
        QVERIFY(containsPlaceholder(text, {0, 2}));
        // A caret in front of the block covers nothing, as its length is 0.
        QVERIFY(!containsPlaceholder(text, {1, 0}));
        QVERIFY(!containsPlaceholder(text, {2, 1}));
        // Starts on the block but ends at 4 in a text of 3 characters; a range that does not fit
        // contains no placeholder.
        QVERIFY(!containsPlaceholder(text, {1, 3}));
        QVERIFY(!containsPlaceholder(text, {notFound, 1}));
        // Works on a plain string, with no attributes to consult, so the character is dropped
        // whether or not it carried markup.
        QCOMPARE(removingPlaceholders(QString("a") + placeholderCharacter + " b"), "a b");
        QCOMPARE(removingPlaceholders("plain"), "plain");
    }
};

QTEST_GUILESS_MAIN(TestScriptRawBlockEditing)
#include "tst_scriptrawblockediting.moc"
