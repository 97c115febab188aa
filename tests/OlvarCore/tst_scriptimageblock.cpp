/*
 * Checks how image figures are written, cut out of a script's HTML and searched for their address
 * and ID. Rows for split pair a text with its expected pieces, and the test also demands that the
 * pieces add up to the input again. The address rows build most of their figures with the writer,
 * so a change in its output affects them too. They pass the media host explicitly; one test alone
 * changes the shared host setting, and it puts the old value back.
 */
#include "OlvarCore/Script/ScriptImageBlock.h"

#include <QTest>

using Segment = ScriptImageBlock::Segment;
using Segments = QList<Segment>;

namespace {
const QString host = QStringLiteral("media.test");
// Written by hand without alt, width or height, so the rows show that a figure is recognised
// without them.
const QString figureA = QStringLiteral(R"(<figure data-type="image" data-image-id="7"><img src="u"></figure>)");

// The address rows depend only on the URL, so the ID and size are fixed.
QString figureAt(const QString &url)
{
    return ScriptImageBlock::figure("id1", url, 10, 10);
}
} // namespace

class TestScriptImageBlock : public QObject
{
    Q_OBJECT

private slots:
    void writesTheFixedFigureForm()
    {
        // The width 0 is raised to 1, while 640 stays. Quotes and ampersands are escaped in both
        // attributes.
        QCOMPARE(ScriptImageBlock::figure("a\"b", "https://h/p?a=1&b=2", 0, 640),
                 "<figure data-type=\"image\" data-image-id=\"a&quot;b\"><img src=\"https://h/p?a=1&amp;b=2\" alt=\"\" "
                 "width=\"1\" height=\"640\"></figure>");
        QCOMPARE(ScriptImageBlock::imageID(ScriptImageBlock::figure("img-42", "u", 3, 4)), "img-42");
    }

    void split_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<Segments>("segments");
        const QString upper = R"(<FIGURE DATA-TYPE='IMAGE'><IMG SRC="u"></FIGURE>)";
        const QString plainFigure = R"(<figure><img src="u"></figure>)";
        QTest::newRow("no figure") << "<p>x</p>" << Segments{Segment::html("<p>x</p>")};
        // An empty text gives one empty html segment, not an empty list.
        QTest::newRow("empty") << "" << Segments{Segment::html("")};
        QTest::newRow("figure between paragraphs") << "<p>a</p>" + figureA
                + "<p>b</p>" << Segments{Segment::html("<p>a</p>"), Segment::image(figureA), Segment::html("<p>b</p>")};
        // No empty html segments appear before, between or after the figures.
        QTest::newRow("leading and consecutive figures")
            << figureA + figureA << Segments{Segment::image(figureA), Segment::image(figureA)};
        // Tag and attribute match in any case, and the segment keeps the original spelling. Even a
        // single trailing space becomes a segment, so that no text is lost.
        QTest::newRow("upper case") << upper + " " << Segments{Segment::image(upper), Segment::html(" ")};
        // The first closing tag belongs to the inner figure, so the segment must run to the
        // second. The self-closed figure opens nothing.
        QTest::newRow("nested figure inside the image figure")
            << "<figure data-type=\"image\"><figure>x</figure><figure/></figure>t"
            << Segments{Segment::image("<figure data-type=\"image\"><figure>x</figure><figure/></figure>"),
                        Segment::html("t")};
        QTest::newRow("figure without the type counts as open")
            << plainFigure + "<p>" + figureA << Segments{Segment::html(plainFigure + "<p>" + figureA)};
        QTest::newRow("spaces around the equals sign")
            << "<figure data-type = \"image\"></figure>"
            << Segments{Segment::html("<figure data-type = \"image\"></figure>")};
        // Only figures at the top level are cut out; this one stays part of its div.
        QTest::newRow("inside another element")
            << "<div>" + figureA + "</div>" << Segments{Segment::html("<div>" + figureA + "</div>")};
        // If br or img counted as open elements, the figure after them would seem nested and would
        // stay in the html.
        QTest::newRow("void and self-closed tags do not nest") << "<br><img src='x'><span/>"
                + figureA << Segments{Segment::html("<br><img src='x'><span/>"), Segment::image(figureA)};
        QTest::newRow("inside a comment")
            << "<!--" + figureA + "-->" << Segments{Segment::html("<!--" + figureA + "-->")};
        QTest::newRow("unterminated comment ends the scan")
            << "<p>a</p><!--" + figureA << Segments{Segment::html("<p>a</p><!--" + figureA)};
        QTest::newRow("quoted greater-than") << "<p title='a>b'>x</p>"
                + figureA << Segments{Segment::html("<p title='a>b'>x</p>"), Segment::image(figureA)};
        // The second figure opens inside the first, and the only closing tag ends that inner one.
        // The outer figure stays open, so neither is cut out.
        QTest::newRow("missing close keeps the rest in html") << "<figure data-type=\"image\"><img src=\"u\">"
                + figureA << Segments{Segment::html("<figure data-type=\"image\"><img src=\"u\">" + figureA)};
        // The emoji takes two UTF-16 units, so this row fails if positions are counted in
        // characters.
        QTest::newRow("non-ASCII text around")
            << QString::fromUtf8("é😀") + figureA + QString::fromUtf8("ü")
            << Segments{Segment::html(QString::fromUtf8("é😀")), Segment::image(figureA),
                        Segment::html(QString::fromUtf8("ü"))};
    }
    void split()
    {
        QFETCH(QString, html);
        QFETCH(Segments, segments);
        const Segments result = ScriptImageBlock::split(html);
        QCOMPARE(result, segments);
        QString joined;
        for (const Segment &segment : result)
            joined += segment.text;
        // Holds for any input: no text may be lost, doubled or changed by the cutting.
        QCOMPARE(joined, html);
        // Cut as views, the same pieces of the text itself.
        const QList<ScriptImageBlock::SegmentView> views = ScriptImageBlock::splitViews(html);
        // Must come before the loop, which uses the same index for both lists.
        QCOMPARE(views.size(), result.size());
        // Where the next view has to begin in the text, which is the sum of the lengths so far.
        qsizetype at = 0;
        for (qsizetype i = 0; i < views.size(); ++i) {
            QVERIFY(views[i].kind == result[i].kind);
            QCOMPARE(views[i].text, QStringView(html).sliced(at, result[i].text.size()));
            // Comparing addresses proves that the view points into the text and not into a copy.
            // An empty view has no characters to point at, so it is exempt.
            QVERIFY(views[i].text.isEmpty() || views[i].text.constData() == html.constData() + at);
            at += views[i].text.size();
        }
    }

    // White space around the figure is allowed, other markup on either side is not.
    void isImageFigure_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<bool>("figure");
        QTest::newRow("one figure with white space") << " \n" + figureA + "\n" << true;
        QTest::newRow("followed by markup") << figureA + "<p>x</p>" << false;
        QTest::newRow("preceded by markup") << "<p>x</p>" + figureA << false;
        // One character shorter than a complete closing tag.
        QTest::newRow("too short") << "</figure" << false;
        QTest::newRow("not an image figure") << "<figure><img src=\"u\"></figure>" << false;
    }
    void isImageFigure()
    {
        QFETCH(QString, html);
        QFETCH(bool, figure);
        QCOMPARE(ScriptImageBlock::isImageFigure(html), figure);
    }

    void imageURL_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("url"); // empty: none
        // The figure holds the ampersand escaped, and the address comes back with it decoded.
        QTest::newRow("media host") << figureAt("https://media.test/planner/a.png?v=1&w=2")
                                    << "https://media.test/planner/a.png?v=1&w=2";
        QTest::newRow("single quotes")
            << "<figure data-type='image'><img alt='' src='https://media.test/planner/b'></figure>"
            << "https://media.test/planner/b";
        QTest::newRow("other host") << figureAt("https://evil.test/planner/a.png") << "";
        // Everything before the "@" is user info, so the real host is the one after it. Comparing
        // only the start of the address would accept this row and the next.
        QTest::newRow("host as user info") << figureAt("https://media.test@evil.test/planner/a.png") << "";
        QTest::newRow("host as prefix") << figureAt("https://media.test.evil.test/planner/a.png") << "";
        // Host and scheme must match in case as well, although URLs in general ignore case in
        // both.
        QTest::newRow("host in other case") << figureAt("https://MEDIA.test/planner/a.png") << "";
        QTest::newRow("plain http") << figureAt("http://media.test/planner/a.png") << "";
        QTest::newRow("scheme in capitals") << figureAt("HTTPS://media.test/planner/a.png") << "";
        QTest::newRow("outside planner") << figureAt("https://media.test/other/a.png") << "";
        QTest::newRow("not exactly one figure") << figureAt("https://media.test/planner/a.png") + "<p></p>"
                                                << "";
        QTest::newRow("no src") << "<figure data-type=\"image\"><img alt=\"\"></figure>"
                                << "";
    }
    void imageURL()
    {
        QFETCH(QString, html);
        QFETCH(QString, url);
        const std::optional<QUrl> found = ScriptImageBlock::imageURL(html, host);
        // An empty url column means that no address may be found; the text is compared only when
        // there is one.
        QCOMPARE(found.has_value(), !url.isEmpty());
        if (found)
            QCOMPARE(found->toString(QUrl::FullyEncoded), url);
    }

    void mediaHostIsASetting()
    {
        // The setting below names the host without the port, and the address with port 8443 is
        // still accepted.
        const QString html = figureAt("https://127.0.0.1:8443/planner/a.png");
        const QString saved = ScriptImageBlock::mediaHost();
        QCOMPARE(saved, QString::fromLatin1(ScriptImageBlock::defaultMediaHost));
        QVERIFY(!ScriptImageBlock::imageURL(html));
        ScriptImageBlock::setMediaHost("127.0.0.1");
        QVERIFY(ScriptImageBlock::imageURL(html));
        // The setting is shared by the whole process, so later tests depend on this. The last
        // check also shows that the host is looked up on each call, not remembered from the first.
        ScriptImageBlock::setMediaHost(saved);
        QVERIFY(!ScriptImageBlock::imageURL(html));
    }

    void imageID_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("id"); // empty: none
        // The ID is returned without decoding its references, unlike the image address, and it is
        // found on an element other than a figure.
        QTest::newRow("as written") << "<p data-image-id=\"a&amp;b\">"
                                    << "a&amp;b";
        QTest::newRow("none") << "<figure data-type=\"image\"></figure>"
                              << "";
        QTest::newRow("empty") << "<figure data-image-id=\"\"></figure>"
                               << "";
        QTest::newRow("unclosed") << "<figure data-image-id=\"abc"
                                  << "";
        // The address rows accept a figure with single quotes, but the ID is found only in double
        // quotes.
        QTest::newRow("single quotes not recognised") << "<figure data-image-id='x'>"
                                                      << "";
    }
    void imageID()
    {
        QFETCH(QString, html);
        QFETCH(QString, id);
        // An absent ID and an empty one compare alike here, so the "empty" row does not settle
        // which of them is returned.
        QCOMPARE(ScriptImageBlock::imageID(html).value_or(QString()), id);
    }
};

QTEST_GUILESS_MAIN(TestScriptImageBlock)
#include "tst_scriptimageblock.moc"
