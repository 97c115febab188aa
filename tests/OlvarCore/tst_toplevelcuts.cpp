/*
 * Checks the offsets at which TopLevelCuts::find divides a piece of markup for a given part
 * length. A row keeps input and answer in one string: the test strips the bars to get the markup
 * and turns their positions into the expected offsets. The rows with bars show that a cut falls
 * before a start tag outside any open element, once the part length has been reached since the
 * previous cut. The rows without bars expect an empty list.
 */
#include "OlvarCore/Script/TopLevelCuts.h"

#include <QTest>

class TestTopLevelCuts : public QObject
{
    Q_OBJECT

private slots:
    // Each row's markup is written with "|" where the cuts are expected to fall.
    void cutsFallBeforeTopLevelStartTags_data()
    {
        QTest::addColumn<QString>("marked");
        QTest::addColumn<qsizetype>("partLength");

        QTest::newRow("shorter than a part") << "<p>a</p><p>b</p>" << qsizetype(16);
        // A part length of zero turns cutting off; it does not mean a cut at each possible place.
        QTest::newRow("no part length") << "<p>a</p><p>b</p>" << qsizetype(0);
        QTest::newRow("between paragraphs") << "<p>a</p>|<p>b</p>|<p>c</p>" << qsizetype(4);
        // The length counts from the previous cut. The first cut falls at 11, and the third
        // paragraph starts at 19, just 8 characters later, so a length of 10 allows no second cut.
        QTest::newRow("a part length past the previous cut") << "<p>aaaa</p>|<p>b</p><p>c</p>" << qsizetype(10);
        QTest::newRow("text before and between elements") << "ab|<p>x</p>cd|<p>y</p>" << qsizetype(1);
        QTest::newRow("never inside an element") << "<ul><li>a</li><li>b</li></ul>|<p>c</p>" << qsizetype(1);
        QTest::newRow("not before an end tag") << "<p>a</p>\n|<p>b</p>  " << qsizetype(3);
        QTest::newRow("self-closing and void tags open nothing")
            << "<p>a</p>|<br>|<hr/>|<IMG src=\"x\">|<Hr >|<p>b</p>" << qsizetype(1);
        // The whole tag name must be compared. If br-x passed for br it would open nothing, and
        // the inner paragraph would wrongly look top-level.
        QTest::newRow("a name that starts like a void tag opens") << "<p>a</p>|<br-x>b<p>c</p></br-x>" << qsizetype(1);
        QTest::newRow("greater-than in a value and in text") << "<p a=\"x>y\">1 > 0</p>|<p b='>'>t</p>" << qsizetype(1);
        QTest::newRow("quotes in text") << "<p>\"it's\"</p>|<p>t</p>" << qsizetype(1);

        // From here on, one construct the search does not accept empties the whole result, even
        // where a good place to cut comes before it, such as offset 8 in this row.
        QTest::newRow("comment") << "<p>a</p><!-- c --><p>b</p>" << qsizetype(1);
        QTest::newRow("CDATA") << "<p>a</p><p><![CDATA[x]]></p>" << qsizetype(1);
        QTest::newRow("instruction") << "<p>a</p><?pi x?><p>b</p>" << qsizetype(1);
        QTest::newRow("document type") << "<!DOCTYPE html><p>a</p><p>b</p>" << qsizetype(1);
        QTest::newRow("less-than inside a value") << "<p>a</p><p a=\"<\">b</p><p>c</p>" << qsizetype(1);
        QTest::newRow("less-than inside a tag") << "<p>a</p><p <p>b</p><p>c</p>" << qsizetype(1);
        QTest::newRow("stray less-than") << "<p>a</p>1 < 2<p>b</p>" << qsizetype(1);
        QTest::newRow("less-than at the end") << "<p>a</p><p>b</p><" << qsizetype(1);
        QTest::newRow("tag open at the end") << "<p>a</p><p>b</p><p" << qsizetype(1);
        QTest::newRow("end tag open at the end") << "<p>a</p><p>b</p></p" << qsizetype(1);
        QTest::newRow("end tag with a quote") << "<p>a</p><p>b</p \">c</p>" << qsizetype(1);
        QTest::newRow("end tag first") << "</p><p>a</p><p>b</p>" << qsizetype(1);
        QTest::newRow("more end tags than start tags") << "<p>a</p></p><p>b</p>" << qsizetype(1);
        QTest::newRow("element left open") << "<p>a</p><p>b</p><div>c" << qsizetype(1);
        // The br start tag opens nothing, so its end tag has no element of its own to close and
        // the count of open elements no longer fits.
        QTest::newRow("end tag of a void tag") << "<p><br></br></p><p>b</p>" << qsizetype(1);
    }
    void cutsFallBeforeTopLevelStartTags()
    {
        QFETCH(QString, marked);
        QFETCH(qsizetype, partLength);
        QList<qsizetype> expected;
        QString markup;
        for (const QChar c : std::as_const(marked)) {
            // Offsets refer to the markup without bars, hence the size so far:
            // "ab|<p>x</p>cd|<p>y</p>" gives 2 and 12. A row therefore cannot use a bar as
            // ordinary text.
            if (c == u'|')
                expected.append(markup.size());
            else
                markup += c;
        }
        QCOMPARE(TopLevelCuts::find(markup, partLength), expected);
    }
};

QTEST_GUILESS_MAIN(TestTopLevelCuts)
#include "tst_toplevelcuts.moc"
