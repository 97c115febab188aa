/*
 * Pins down how UnicodeText counts, cuts, trims, compares and lower-cases text, and how IcuRegex
 * matches and replaces. The text samples are ones where UTF-16 units, code points and visible
 * characters differ, so code working on single QChars would fail here. The regex checks cover
 * ICU's own matching rules, the two kinds of replacement, an invalid pattern, and one pattern
 * object shared between threads.
 */
#include "OlvarCore/Text/IcuRegex.h"
#include "OlvarCore/Text/UnicodeText.h"

#include <QTest>
#include <QtConcurrent/QtConcurrentMap>

class TestUnicodeText : public QObject
{
    Q_OBJECT

private slots:
    void counts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qsizetype>("graphemes");
        QTest::addColumn<qsizetype>("scalars");
        QTest::newRow("ascii") << QStringLiteral("abc") << qsizetype(3) << qsizetype(3);
        QTest::newRow("combining") << QStringLiteral(u"e\u0301") << qsizetype(1) << qsizetype(2);
        // One code point stored as two UTF-16 units, so QString::size() would give 2 where both
        // counts must be 1.
        QTest::newRow("astral") << QStringLiteral(u"\U0001F600") << qsizetype(1) << qsizetype(1);
        // Three emoji joined by two zero-width joiners: 5 code points in 8 UTF-16 units, shown as
        // one character.
        QTest::newRow("family emoji") << QStringLiteral(u"\U0001F468\u200D\U0001F469\u200D\U0001F467") << qsizetype(1)
                                      << qsizetype(5);
        QTest::newRow("empty") << QString() << qsizetype(0) << qsizetype(0);
    }
    void counts()
    {
        QFETCH(QString, text);
        QFETCH(qsizetype, graphemes);
        QFETCH(qsizetype, scalars);
        QCOMPARE(UnicodeText::graphemeCount(text), graphemes);
        QCOMPARE(UnicodeText::scalarCount(text), scalars);
    }

    void graphemePrefixNeverSplitsACharacter()
    {
        // The limit counts graphemes, so a prefix of 1 keeps the letter together with its accent,
        // two QChars. A limit beyond the end gives the whole text, and zero gives an empty one.
        QCOMPARE(UnicodeText::graphemePrefix(QStringLiteral(u"e\u0301x"), 1), QStringLiteral(u"e\u0301"));
        QCOMPARE(UnicodeText::graphemePrefix(QStringLiteral("ab"), 5), QStringLiteral("ab"));
        QCOMPARE(UnicodeText::graphemePrefix(QStringLiteral("ab"), 0), QString());
    }

    void trimming_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("full");
        QTest::addColumn<QString>("spacesAndTabs");
        // Full trimming also removes line breaks and U+2028. The narrower form stops at those but
        // still takes the no-break space at the end, so its "spaces" are more than U+0020; the
        // next row shows the same for U+3000.
        QTest::newRow("mixed") << QStringLiteral(u" \t\n a b \u2028\u00A0") << QStringLiteral("a b")
                               << QStringLiteral(u"\n a b \u2028");
        QTest::newRow("next line") << QStringLiteral(u"\u0085x\u3000") << QStringLiteral("x")
                                   << QStringLiteral(u"\u0085x");
        QTest::newRow("blank") << QStringLiteral(" \r\n") << QString() << QStringLiteral("\r\n");
        QTest::newRow("inner kept") << QStringLiteral("a  b") << QStringLiteral("a  b") << QStringLiteral("a  b");
    }
    void trimming()
    {
        QFETCH(QString, text);
        QFETCH(QString, full);
        QFETCH(QString, spacesAndTabs);
        QCOMPARE(UnicodeText::trimmed(text), full);
        QCOMPARE(UnicodeText::trimmedView(text), full);
        QCOMPARE(UnicodeText::trimmedSpacesAndTabs(text), spacesAndTabs);
        // Ties isBlank to full trimming: a text is blank exactly when nothing is left of it, so
        // line breaks count as blank too.
        QCOMPARE(UnicodeText::isBlank(text), full.isEmpty());
    }

    void equalityAndOrder()
    {
        QVERIFY(UnicodeText::canonicallyEqual(QStringLiteral(u"\u00E9"), QStringLiteral(u"e\u0301")));
        // Canonical equality joins different encodings of the same character but does not fold
        // case.
        QVERIFY(!UnicodeText::canonicallyEqual(QStringLiteral("e"), QStringLiteral("E")));
        // U+FF61 sorts before U+1F600 by code point, though its UTF-16 unit is larger.
        QVERIFY(UnicodeText::compareCodePoints(QStringLiteral(u"\uFF61"), QStringLiteral(u"\U0001F600")) < 0);
        QVERIFY(UnicodeText::compareCodePoints(QStringLiteral("a"), QStringLiteral("a")) == 0);
        QCOMPARE(UnicodeText::lowercased(QStringLiteral(u"\u0130I")), QStringLiteral(u"i\u0307i"));
    }

    void icuSemantics()
    {
        // \w and \b are Unicode-aware in ICU.
        const IcuRegex word(QStringLiteral("\\bcaf\\w\\b"));
        QVERIFY(word.search(QStringLiteral(u"un caf\u00E9 noir")));
        const IcuRegex folded(QStringLiteral("(?i)stra\u00DFe"));
        // Either match is enough: the sharp s may fold to SS, or merely match itself while the
        // other letters ignore case.
        QVERIFY(folded.search(QStringLiteral("STRASSE")) || folded.search(QStringLiteral(u"STRA\u00DFE")));
        const IcuRegex end(QStringLiteral("b$"));
        // Without multi-line mode, $ matches at the very end or before a line break that ends the
        // text, but not before a line break inside it.
        QVERIFY(end.search(QStringLiteral("ab\n")));
        QVERIFY(!end.search(QStringLiteral("ab\nc")));
        const IcuRegex digits(QStringLiteral("(\\d+)"));
        QCOMPARE(digits.replaceAll(QStringLiteral("a1b22"), QStringLiteral("<$1>")), QStringLiteral("a<1>b<22>"));
        // The literal form inserts the replacement as it stands, so $1 is not read as a group
        // reference. Text that comes from a user needs this form.
        QCOMPARE(digits.replaceAllLiteral(QStringLiteral("a1b22"), QStringLiteral("$1")), QStringLiteral("a$1b$1"));
        const auto match = digits.firstMatch(QStringLiteral("ab123"));
        QVERIFY(match);
        // The match is handed the subject text again to read a group, so the caller must pass the
        // same text that was searched.
        QCOMPARE(match->captured(QStringLiteral("ab123"), 1), QStringLiteral("123"));
        QVERIFY(!IcuRegex(QStringLiteral("(")).isValid());
        // Searching with an invalid pattern reports no match, even though the text holds the very
        // character the pattern was written with.
        QVERIFY(!IcuRegex(QStringLiteral("(")).search(QStringLiteral("(")));
    }

    void oneRegexServesManyThreads()
    {
        const IcuRegex pattern(QStringLiteral("(\\w+)@(\\w+)"));
        QList<int> inputs(2000);
        std::iota(inputs.begin(), inputs.end(), 0);
        // The tasks share the pattern by reference, which is sound because blockingMapped returns
        // after the last task has finished. Each task compares the captured host with its own
        // number, so a match state mixed up between threads would show as false. The results are
        // checked afterwards on the test's own thread.
        const QList<bool> results = QtConcurrent::blockingMapped(inputs, [&pattern](int i) {
            const QString text = QStringLiteral("user%1@host%1").arg(i);
            const auto m = pattern.firstMatch(text);
            return m && m->captured(text, 2) == QStringLiteral("host%1").arg(i);
        });
        QVERIFY(!results.contains(false));
    }
};

QTEST_GUILESS_MAIN(TestUnicodeText)
#include "tst_unicodetext.moc"
