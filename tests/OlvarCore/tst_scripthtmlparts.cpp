#include "OlvarCore/Script/DOMParser.h"
#include "OlvarCore/Script/ScriptHTMLDeserializer.h"
#include "OlvarCore/Script/ScriptImageBlock.h"
#include "OlvarCore/Script/TopLevelCuts.h"

#include "../../bench/RealisticScript.h"
#include "RandomMarkup.h"
#include "ScriptBlockIDs.h"

#include <QSet>
#include <QTest>

#include <limits>

namespace {
using Blocks = QList<ScriptBlock>;

// A script read whole on the calling thread, as every short one is.
Blocks serialBlocks(const QString &html)
{
    return ScriptHTMLDeserializer::blocks(html, std::numeric_limits<qsizetype>::max());
}

using ScriptBlockIDs::withoutIDs;

QString figure(int k)
{
    return ScriptImageBlock::figure(QStringLiteral("img-%1").arg(k),
                                    QStringLiteral("https://media.invalid/planner/%1.png").arg(k), 1200, 800);
}

// Paragraphs, marks, a link, a to-do list and a divider, over and over: every part is plain.
QString plainParagraphs(int count)
{
    QString html;
    for (int i = 0; i < count; ++i) {
        if (i % 7 == 3)
            html += QStringLiteral("<ul><li data-checked=\"true\">done %1</li><li data-checked=\"false\">not</li></ul>")
                        .arg(i);
        else if (i % 11 == 5)
            html += QStringLiteral("<hr>");
        else
            html += QStringLiteral("<p>Line <strong>%1</strong> with <a href=\"https://x.invalid/?a=1&amp;b=%1\">a "
                                   "link</a> and  two spaces </p>")
                        .arg(i);
    }
    return html;
}
} // namespace

class TestScriptHTMLParts : public QObject
{
    Q_OBJECT

private slots:
    // Long scripts as the editor stores them, with and without figures, read in parts of the
    // size the application uses and of a much smaller one.
    void realisticScriptsReadAlike_data()
    {
        QTest::addColumn<int>("words");
        QTest::addColumn<bool>("figures");
        QTest::addColumn<qsizetype>("minimumPartLength");

        for (const int words : {2000, 20000}) {
            for (const bool figures : {false, true}) {
                const QString name = QStringLiteral("%1 words%2").arg(words).arg(figures ? ", figures" : "");
                QTest::newRow(qPrintable(name + ", default parts"))
                    << words << figures << ScriptHTMLDeserializer::defaultMinimumPartLength;
                QTest::newRow(qPrintable(name + ", small parts")) << words << figures << qsizetype(512);
            }
        }
    }
    void realisticScriptsReadAlike()
    {
        QFETCH(int, words);
        QFETCH(bool, figures);
        QFETCH(qsizetype, minimumPartLength);
        QString html = realisticScript(words);
        QVERIFY(!TopLevelCuts::find(html, 4096).isEmpty());
        if (figures) {
            for (int k = 5; k >= 1; --k)
                html.insert(html.indexOf(QStringLiteral("</p>"), html.size() * k / 6) + 4, figure(k));
        }
        const Blocks parallel = ScriptHTMLDeserializer::blocks(html, minimumPartLength);
        QCOMPARE(withoutIDs(parallel), withoutIDs(serialBlocks(html)));
        QStringList ids;
        ScriptBlockIDs::collect(parallel, ids);
        QCOMPARE(QSet<QString>(ids.begin(), ids.end()).size(), ids.size());
    }

    // A long plain script with one piece put in its middle, so that it lands in one part only:
    // pieces the quick reader declines, text at the top level, void tags, figures.
    void onePieceInOnePartReadsAlike_data()
    {
        QTest::addColumn<QString>("piece");

        QTest::newRow("nothing") << "";
        QTest::newRow("comment") << "<!-- a note -->";
        QTest::newRow("comment inside a paragraph") << "<p>a<!-- x -->b</p>";
        QTest::newRow("CDATA") << "<p><![CDATA[x<y]]></p>";
        QTest::newRow("HTML reference") << "<p>a&nbsp;b &copy;</p>";
        QTest::newRow("bare ampersand") << "<p>Q&A</p>";
        QTest::newRow("crossed tags") << "<p>a<b>c</p></b>";
        QTest::newRow("unclosed paragraph") << "<p>open";
        QTest::newRow("stray end tag") << "</div>";
        QTest::newRow("stray less-than") << "<p>1 < 2</p>";
        QTest::newRow("carriage return") << "<p>a\r\nb</p>";
        QTest::newRow("prefixed name") << "<o:p>x</o:p>";
        QTest::newRow("text between top-level elements") << " loose text <em>with a mark</em> and more ";
        QTest::newRow("blank text between top-level elements") << "\n  \t\n";
        QTest::newRow("void tags without a slash") << "<p>a<br>b<BR >c</p><hr><img src=\"x.png\" alt=\"\">";
        QTest::newRow("figure") << figure(1);
        QTest::newRow("figures side by side") << figure(1) + " text " + figure(2);
        QTest::newRow("toggle holding a list")
            << "<details><summary>s <b>t</b></summary><ul><li>x</li></ul><p>y</p></details>";
        QTest::newRow("element without a block kind") << "<table><tr><td>x</td></tr></table>";
        QTest::newRow("mention and span style")
            << "<p><span data-type=\"mention\" data-id=\"u1\" data-value=\"Ann\">@Ann</span> <span "
               "style=\"color: red\">red</span></p>";
        QTest::newRow("quote and code")
            << "<blockquote>said <code>x</code></blockquote><pre>  a\n  b</pre><h4>four</h4>";
    }
    void onePieceInOnePartReadsAlike()
    {
        QFETCH(QString, piece);
        for (const int at : {0, 1, 30, 59}) {
            const QString html = plainParagraphs(at) + piece + plainParagraphs(60 - at);
            for (const qsizetype minimumPartLength : {qsizetype(1), qsizetype(200)})
                QCOMPARE(withoutIDs(ScriptHTMLDeserializer::blocks(html, minimumPartLength)),
                         withoutIDs(serialBlocks(html)));
        }
        // Blanks around the whole script, and within the first and last parts.
        const QString padded = "  \n " + plainParagraphs(20) + piece + " \n" + plainParagraphs(20) + "\n\t ";
        QCOMPARE(withoutIDs(ScriptHTMLDeserializer::blocks(padded, 1)), withoutIDs(serialBlocks(padded)));
    }

    // Long texts of random fragments: mostly ones the quick reader takes, in half of the rounds one
    // that it does not, now and then a figure or blanks between them.
    void randomFragmentsReadAlike()
    {
        QRandomGenerator random(51);
        QStringList plain;
        QStringList declined;
        while (plain.size() < 400 || declined.size() < 40) {
            const QString fragment = randomMarkup(random);
            DOMParser parser;
            (parser.parsePlain(fragment) ? plain : declined).append(fragment);
        }
        int cutRounds = 0;
        for (int round = 0; round < 300; ++round) {
            QString html;
            const int count = int(random.bounded(10, 60));
            const int odd = round % 2 ? int(random.bounded(count)) : -1;
            for (int i = 0; i < count; ++i) {
                html
                    += i == odd ? declined.at(random.bounded(declined.size())) : plain.at(random.bounded(plain.size()));
                const int between = int(random.bounded(20));
                if (between == 0)
                    html += figure(i);
                else if (between == 1)
                    html += QStringLiteral(" \n");
            }
            if (!TopLevelCuts::find(html, html.size() / 8).isEmpty())
                ++cutRounds;
            QCOMPARE(withoutIDs(ScriptHTMLDeserializer::blocks(html, 1)), withoutIDs(serialBlocks(html)));
        }
        // The comparison means something only if many texts were read in parts.
        QVERIFY2(cutRounds > 100, qPrintable(QString::number(cutRounds)));
    }
};

QTEST_GUILESS_MAIN(TestScriptHTMLParts)
#include "tst_scripthtmlparts.moc"
