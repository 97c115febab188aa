/*
 * Pins down what the DOM parser accepts, what tree it builds and how that tree is written back as
 * markup. Each table row is parsed by a fresh parser, which returns a null pointer for refused
 * input, so the tests check the pointer before they use the tree. Trees are compared as compact
 * text made by `shape`, which leaves out attributes; a slot of its own covers those. The parser is
 * as strict as XML about nesting and quoting, but lenient about void tags and bare ampersands.
 */
#include "OlvarCore/Script/DOMParser.h"

#include <QTest>

namespace {
// The tree written out compactly: elements as tag[children], text nodes quoted, so that node
// boundaries and node kinds show.
QString shape(const DOMElement &element)
{
    // Recurses into child elements, so the whole subtree ends up in one line: `<p>a<br/></p>`
    // becomes p["a",br[]]. An element without children still gets its brackets, which sets it
    // apart from text.
    QStringList parts;
    for (const DOMNode &child : element.children) {
        if (child.isText())
            parts.append(u'"' + child.textValue() + u'"');
        else
            parts.append(shape(*child.elementValue()));
    }
    return element.tag + u'[' + parts.join(u',') + u']';
}

// The returned pointer owns the tree, which therefore outlives the local parser.
std::shared_ptr<DOMElement> parse(const QString &html)
{
    DOMParser parser;
    return parser.parse(html);
}

// Text nodes may arrive in pieces; readers take adjacent pieces as one text.
QString joinedText(const DOMElement &element)
{
    // Looks at direct children only. Elements are asked for text as well and must add nothing: the
    // row with an `img` between two texts expects just those texts.
    QString text;
    for (const DOMNode &child : element.children)
        text += child.textValue();
    return text;
}
} // namespace

class TestDOMParser : public QObject
{
    Q_OBJECT

private slots:
    // The result always hangs under an element named root, which is how several top-level
    // elements, or none, fit into one tree.
    void parsesRepairedHtml_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("tree");
        QTest::newRow("void br inside text") << "<p>a<br>b</p>"
                                             << R"(root[p["a",br[],"b"]])";
        // Void tags are put into lower case, unlike other tags: `<P>` in the last row keeps its
        // capital.
        QTest::newRow("upper-case void tag") << "<HR>"
                                             << "root[hr[]]";
        QTest::newRow("already closed") << "<br/><br />"
                                        << "root[br[],br[]]";
        QTest::newRow("img keeps its attributes") << "<IMG src=\"x\" alt=\"\">"
                                                  << "root[img[]]";
        // A void tag has to match by its whole name. If "hr" matched the start of "hrx", the tag
        // would be closed too early and its end tag would be left over.
        QTest::newRow("name starting with a void name is untouched") << "<hrx></hrx>"
                                                                     << "root[hrx[]]";
        QTest::newRow("empty") << ""
                               << "root[]";
        QTest::newRow("white space between blocks stays") << "<p>one</p>\n<p>two</p>"
                                                          << "root[p[\"one\"],\"\n\",p[\"two\"]]";
        // A root element in the input adds no second level; its children move up into the parser's
        // own root.
        QTest::newRow("nested root dissolves") << "<root><p>x</p></root>"
                                               << R"(root[p["x"]])";
        // The prefix "o" is never declared here, which a parser with namespace handling would
        // reject. It is kept as part of the tag name.
        QTest::newRow("prefixed office tags pass") << "<p>a<o:p></o:p></p>"
                                                   << R"(root[p["a",o:p[]]])";
        // CDATA is dropped with its content, so "<b>" turns up neither as text nor as an element.
        QTest::newRow("comments, instructions and CDATA add nothing") << "<p>a<!-- c --><?pi x?><![CDATA[<b>]]></p>"
                                                                      << R"(root[p["a"]])";
        QTest::newRow("letter case of tags kept") << "<P>x</P>"
                                                  << R"(root[P["x"]])";
    }
    void parsesRepairedHtml()
    {
        QFETCH(QString, html);
        QFETCH(QString, tree);
        const auto root = parse(html);
        QVERIFY(root);
        QCOMPARE(shape(*root), tree);
    }

    void characterReferences_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("text");
        QTest::newRow("bare ampersand") << "<p>Q&A</p>"
                                        << "Q&A";
        // Names are matched without regard to case here, as "&Copy;" shows, but not every HTML
        // name is known: "&frac12;" stays as written.
        QTest::newRow("named HTML references resolve")
            << "<p>&nbsp;&Copy;&frac12;</p>" << QString::fromUtf8("\u00A9&frac12;").prepend(u' ');
        // Each reference is resolved once. "&amp;lt;" yields the text "&lt;", and a second round
        // would wrongly turn that into "<".
        QTest::newRow("resolved text is not resolved again") << "<p>&amp;lt;&amp;nbsp;&amp;#65;</p>"
                                                             << "&lt;&nbsp;&#65;";
        QTest::newRow("decimal reference resolves") << "<p>&#160;</p>" << QString(QChar(0xA0));
        // Both forms of 65 give "A". References without digits are no references and stay in the
        // text.
        QTest::newRow("numeric references resolve") << "<p>&#x41;&#65;&#x;&#;</p>"
                                                    << "AA&#x;&#;";
        QTest::newRow("ampersand in a void tag's attribute") << "<p>a<img alt=\"x&y\">&amp</p>"
                                                             << "a&amp";
        // XML itself allows only a small x, so the capital one needs extra handling. Character 0
        // stays literal here, while the small-letter style of forbidden reference, "&#1;", makes
        // the whole input fail further down.
        QTest::newRow("capital X resolves, a character XML forbids stays literal") << "<p>&#X41;&#X0;</p>"
                                                                                   << "A&#X0;";
        QTest::newRow("XML references resolve") << "<p>&lt;&amp;&quot;&apos;&gt;</p>"
                                                << "<&\"'>";
    }
    void characterReferences()
    {
        QFETCH(QString, html);
        QFETCH(QString, text);
        const auto root = parse(html);
        QVERIFY(root);
        QCOMPARE(joinedText(*root->childElements().at(0)), text);
    }

    void attributesArriveAsWritten()
    {
        // The bare "&" in the address must not make the parse fail, while real references in a
        // value are resolved. Prefixed names and even the `xmlns` declaration stay ordinary
        // attributes under their full names.
        const auto root = parse(R"(<a href="x?a=1&b=2" title='&lt;q&gt;' xmlns:o="urn:o" o:x="1">t</a>)");
        QVERIFY(root);
        const DOMElement &a = *root->childElements().at(0);
        QCOMPARE(a.attribute(u"href"), "x?a=1&b=2");
        QCOMPARE(a.attribute(u"title"), "<q>");
        QCOMPARE(a.attribute(u"o:x"), "1");
        QCOMPARE(a.attribute(u"xmlns:o"), "urn:o");
        // An absent attribute gives no value, which is different from one that is present but
        // empty.
        QCOMPARE(a.attribute(u"missing"), std::nullopt);
    }

    void refusesWhatIsNotWellFormed_data()
    {
        QTest::addColumn<QString>("html");
        QTest::newRow("unclosed") << "<p>a<p>b";
        QTest::newRow("crossed") << "<b><i>x</b></i>";
        // Tag names are compared with their case, so `<p>` is not closed by `</P>`.
        QTest::newRow("case mismatch") << "<p>x</P>";
        QTest::newRow("unquoted attribute") << "<p class=x>y</p>";
        QTest::newRow("attribute without value") << "<input disabled></input>";
        QTest::newRow("repeated attribute") << "<p a=\"1\" a=\"2\"></p>";
        QTest::newRow("stray less-than") << "<p>1 < 2</p>";
        QTest::newRow("stray end tag") << "x</p>";
        QTest::newRow("doctype") << "<!DOCTYPE html><p>x</p>";
        QTest::newRow("forbidden code point") << "<p>&#1;</p>";
        // XML allows ">" inside a quoted value, but in a void tag the parser refuses it.
        QTest::newRow("greater-than inside a void tag's attribute") << "<img alt=\"a>b\">";
        // U+D800 is the first half of a surrogate pair; without its second half it is no character
        // at all.
        QTest::newRow("lone surrogate") << QString("<p>") + QChar(0xD800) + "</p>";
        // XML allows the declaration only at the very start of a document. Even as the first thing
        // in the input it counts as misplaced here.
        QTest::newRow("misplaced XML declaration") << "<?xml version=\"1.0\"?><p>x</p>";
        // One level more than allowed. Together with the next test, which succeeds at exactly
        // `maximumDepth`, this fixes the limit on both sides.
        QTest::newRow("nesting beyond the limit") << QString("<div>").repeated(DOMParser::maximumDepth + 1)
                + QString("</div>").repeated(DOMParser::maximumDepth + 1);
    }
    void refusesWhatIsNotWellFormed()
    {
        QFETCH(QString, html);
        // Refusal means no tree at all, not a partial one up to the error.
        QVERIFY(!parse(html));
    }

    void deepButAllowedNestingParses()
    {
        // Only the nested `div` elements count towards the limit; the surrounding root and the
        // innermost text do not use up a level.
        const int depth = DOMParser::maximumDepth;
        const auto root = parse(QString("<div>").repeated(depth) + "x" + QString("</div>").repeated(depth));
        QVERIFY(root);
    }

    void outerHTML_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("markup");
        QTest::newRow("attribute and escaped text") << "<td colspan=\"2\">a&lt;b</td>"
                                                    << "<td colspan=\"2\">a&lt;b</td>";
        // Whether an end tag is written depends on the tag name, not on being empty: `div` gets
        // one, `br` in the next row does not.
        QTest::newRow("empty element gets an end tag") << "<div></div>"
                                                       << "<div></div>";
        QTest::newRow("void element without end tag") << "<br/>"
                                                      << "<br>";
        // Values are always put in double quotes, so a double quote inside has to become &quot;.
        // In text, as the last row shows, quotes need no escape.
        QTest::newRow("quote in attribute") << "<a title='say \"hi\"'>x</a>"
                                            << "<a title=\"say &quot;hi&quot;\">x</a>";
        QTest::newRow("attribute order and tag case kept") << "<Table b=\"1\" a=\"2\"><tr><td>&amp;</td></tr></Table>"
                                                           << "<Table b=\"1\" a=\"2\"><tr><td>&amp;</td></tr></Table>";
        QTest::newRow("quotes in text stay") << "<p>\"q\"</p>"
                                             << "<p>\"q\"</p>";
    }
    void outerHTML()
    {
        QFETCH(QString, html);
        QFETCH(QString, markup);
        const auto root = parse(html);
        QVERIFY(root);
        // Only the first top-level element is written out, so each row must hold exactly one;
        // otherwise the comparison of the two whole trees below would fail.
        const QString written = root->childElements().at(0)->outerHTML();
        QCOMPARE(written, markup);
        // What is written parses again into the same tree.
        const auto again = parse(written);
        QVERIFY(again);
        // `shape` leaves attributes out, so they are covered by the comparison of the markup
        // above, not by this one.
        QCOMPARE(shape(*again), shape(*root));
    }
};

// Runs without a GUI, since parsing needs none.
QTEST_GUILESS_MAIN(TestDOMParser)
#include "tst_domparser.moc"
