/*
 * Compares a quick markup reader with Qt's QXmlStreamReader by running both on the same text.
 * quickShape and referenceShape build a DOMElement tree under a root element, and shape turns
 * either tree into a string, so that two trees are equal when their strings are. Texts come from a
 * table that also fixes whether the quick reader takes them, and from a random generator where
 * either answer is allowed. When the quick reader declines a text, the check ends there without
 * asking the reference reader.
 */
#include "OlvarCore/Script/PlainXMLReader.h"

#include "RandomMarkup.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTest>
#include <QXmlStreamReader>

namespace {

// Handed to the quick reader and used to build the two nesting rows below. The root does not count
// towards it: 512 nested div elements are taken, 513 are declined.
constexpr qsizetype depthLimit = 512;

// The tree written out compactly: elements as tag{attributes}[children], text nodes quoted.
QString shape(const DOMElement &element)
{
    // Attributes stay in the order they were written, so a reader that reorders them fails the
    // comparison. With one p element in it, the text <p a="1">x</p> comes out as
    // root{}[p{a=1}["x"]].
    QStringList attributes;
    for (const DOMElement::Attribute &attribute : element.attributes)
        attributes.append(attribute.first + u'=' + attribute.second);
    // Neighbouring text nodes stay apart here: "a","b" is a different shape from "ab". A reader
    // that splits text at a reference would therefore be noticed.
    QStringList parts;
    for (const DOMNode &child : element.children) {
        if (child.isText())
            parts.append(u'"' + child.textValue() + u'"');
        else
            parts.append(shape(*child.elementValue()));
    }
    return element.tag + u'{' + attributes.join(u',') + QStringLiteral("}[") + parts.join(u',') + u']';
}

// HTML's void tags written without a closing slash get one, their names in lower case.
QString closedVoidTags(QString text)
{
    // The three names are handled one after another, each pass working on the text the pass before
    // it produced.
    for (const QString &name : {u"hr"_qs, u"br"_qs, u"img"_qs}) {
        // After the name there must be white space or the closing bracket, which keeps hrx and
        // br-x from matching. The match runs to the first greater-than sign, even one inside a
        // quoted value, which is why the table expects a void tag with such a value to be
        // declined.
        const QRegularExpression tag(u'<' + name + QStringLiteral("(\\s[^>]*)?>"),
                                     QRegularExpression::CaseInsensitiveOption);
        QString out;
        qsizetype copied = 0;
        for (QRegularExpressionMatchIterator it = tag.globalMatch(text); it.hasNext();) {
            const QRegularExpressionMatch match = it.next();
            // A tag such as <hr /> is closed already and keeps its letter case. Because copied
            // does not move here, the skipped tag is carried over with the next piece or with the
            // tail. <br/> does not match the pattern in the first place.
            if (match.captured(1).endsWith(u'/'))
                continue;
            out += QStringView(text).sliced(copied, match.capturedStart() - copied);
            // The name comes from the list and not from the match, which puts it in lower case:
            // <HR > captures one blank and becomes <hr />.
            out += u'<' + name + match.captured(1) + QStringLiteral("/>");
            copied = match.capturedEnd();
        }
        // Copies what follows the last rewritten tag, or the whole text when nothing was
        // rewritten.
        out += QStringView(text).sliced(copied);
        text = out;
    }
    return text;
}

// The tree that the events of Qt's XML reader give after the void tags are closed, the way the
// script parser builds it from them; nothing when the reader finds the text not well-formed.
std::optional<QString> referenceShape(const QString &html)
{
    // This has to come before parsing, since a<br>b has an element that is not closed and XML
    // refuses it.
    const QString text = closedVoidTags(html);
    DOMElement root(u"root"_qs, {});
    // The last entry is the element that receives new children. The root stays at the bottom for
    // the whole run.
    QList<DOMElement *> stack{&root};
    QList<std::shared_ptr<DOMElement>> keep;
    // XML wants exactly one outermost element, while the texts may be bare words or several blocks
    // side by side. The wrapper makes them one document.
    QXmlStreamReader reader(QString(QStringLiteral("<root>") + text + QStringLiteral("</root>")).toUtf8());
    // With namespaces off, a prefix that was not declared is no error, and names are reported as
    // written.
    reader.setNamespaceProcessing(false);
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement: {
            // The wrapper is already present as the local root, so it gets no node of its own. The
            // test goes by name at whatever depth, so a root element inside the text would vanish
            // from this tree as well.
            if (reader.qualifiedName() == u"root")
                break;
            QList<DOMElement::Attribute> attributes;
            for (const QXmlStreamAttribute &attribute : reader.attributes())
                attributes.append({attribute.qualifiedName().toString(), attribute.value().toString()});
            auto element = std::make_shared<DOMElement>(reader.qualifiedName().toString(), attributes);
            stack.last()->children.append(DOMNode::element(element));
            stack.append(element.get());
            break;
        }
        case QXmlStreamReader::EndElement:
            // Mirrors the start case: what was not pushed must not be popped. The size check keeps
            // the root on the stack, so last() has something to return.
            if (reader.qualifiedName() != u"root" && stack.size() > 1)
                stack.removeLast();
            break;
        case QXmlStreamReader::Characters:
            // CDATA text gets no node, while other character data becomes a text node for each
            // event.
            if (!reader.isCDATA())
                stack.last()->children.append(DOMNode::text(reader.text().toString()));
            break;
        // A document type gives no tree even when Qt's reader accepts it, just like an error.
        case QXmlStreamReader::DTD:
        case QXmlStreamReader::Invalid:
            return std::nullopt;
        default:
            break;
        }
    }
    // atEnd() is also true after an error, so leaving the loop does not prove that the text was
    // well-formed.
    if (reader.hasError())
        return std::nullopt;
    return shape(root);
}

// The counterpart of referenceShape for the quick reader, with nothing standing for a declined
// text.
std::optional<QString> quickShape(const QString &text)
{
    DOMElement root(u"root"_qs, {});
    if (!PlainXMLReader::read(text, root, depthLimit)) {
        // Declining must leave the root empty. The marker is a value, so a row that expects a
        // refusal fails on it, and in the random test it matches no real shape, as those start
        // with root{.
        if (!root.children.isEmpty())
            return u"declined, but left children behind"_qs;
        return std::nullopt;
    }
    return shape(root);
}

} // namespace

class TestPlainXMLReader : public QObject
{
    Q_OBJECT

private slots:
    // What the quick reader takes, it reads exactly as Qt's XML reader does; what it declines is
    // either malformed or beyond its plain subset, and goes to the full reader.
    void readsLikeTheXmlReader_data()
    {
        QTest::addColumn<QString>("text");
        // True asks for a text that is taken and gives the reference tree. False asks just for a
        // refusal, whether the text is malformed or merely outside the subset.
        QTest::addColumn<bool>("quick");

        QTest::newRow("empty") << "" << true;
        QTest::newRow("plain text") << "Hello world" << true;
        QTest::newRow("nested marks") << "<p>a <strong><em>b</em></strong> c</p>" << true;
        QTest::newRow("white space between blocks") << "<p>one</p>\n <p>two</p>\t" << true;
        QTest::newRow("empty element") << "<p/><br/><hr />" << true;
        QTest::newRow("end tag with blanks") << "<p>x</p \n>" << true;
        QTest::newRow("XML references in text make one text") << "a &amp; &lt;b&gt; &quot;c&apos;" << true;
        // Decimal, hexadecimal in either letter case, and leading zeros: the result is the single
        // text ABJA.
        QTest::newRow("numeric references") << "&#65;&#x42;&#x4a;&#0065;" << true;
        QTest::newRow("capital X reference") << "&#X41;" << false;
        // Written as references, these characters survive in an attribute value. Written literally
        // they turn into spaces, as the row on blanks in attributes shows.
        QTest::newRow("reference to a tab, line feed and return kept") << "<p a=\"&#9;&#10;&#13;\">&#13;</p>" << true;
        // The code point lies above FFFF and takes two UTF-16 units in a QString, so the reference
        // must produce the same pair as the literal character.
        QTest::newRow("astral reference and character")
            << QStringLiteral("&#x1F600;") + QString::fromUcs4(U"\U0001F600") << true;
        QTest::newRow("references in attributes") << "<a href=\"x?a=1&amp;b=2\" title='&lt;&#65;'>t</a>" << true;
        QTest::newRow("blanks in attributes become spaces") << "<p a=\"x\ny\tz\" b = 'q' >t</p>" << true;
        QTest::newRow("quote of the other kind in a value") << "<p a='say \"hi\"' b=\"it's\">t</p>" << true;
        QTest::newRow("greater-than in text and attribute") << "<p a=\"x>y\">1 > 0</p>" << true;
        QTest::newRow("names with digits, dots, dashes") << "<h1 data-x.y_z=\"1\"><my-el/></h1>" << true;
        QTest::newRow("letter case kept") << "<P Class=\"a\">x</P>" << true;
        // XML 1.0 does not count these two as line ends, so they must not be turned into line
        // feeds.
        QTest::newRow("next line and line separator stay") << QStringLiteral(u"a\u0085b\u2028c") << true;

        QTest::newRow("void tags without a slash") << "<p>a<br>b<HR ><Img src=\"x\" alt=\"\"></p>" << true;
        QTest::newRow("void tags with a slash keep their case") << "<BR/><hr /><IMG src=\"x\"/>" << true;
        QTest::newRow("names that start like void tags") << "<hrx></hrx><br-x/>" << true;
        QTest::newRow("greater-than in a void tag's value") << "<img alt=\"a>b\">" << false;
        // The first tag is complete by itself, which leaves the end tag with nothing to close.
        QTest::newRow("end tag of a void tag") << "<br></br>" << false;
        QTest::newRow("slash apart from the end of a void tag") << "<br/ >" << false;

        QTest::newRow("prefixed names") << "<o:p x:y=\"1\">a</o:p>" << false;
        QTest::newRow("comment") << "a<!-- c -->b" << false;
        QTest::newRow("CDATA") << "<![CDATA[<b>]]>" << false;
        QTest::newRow("processing instruction") << "<?pi x?>" << false;
        QTest::newRow("doctype") << "<!DOCTYPE html><p>x</p>" << false;
        // XML turns a carriage return with a line feed into one line feed. The quick reader leaves
        // such text to the full reader.
        QTest::newRow("carriage return in text") << "a\r\nb" << false;
        QTest::newRow("carriage return in an attribute") << "<p a=\"x\ry\"/>" << false;
        QTest::newRow("nested root") << "<root><p>x</p></root>" << false;
        QTest::newRow("end tag of the root") << "x</root><p>" << false;

        QTest::newRow("unclosed") << "<p>a<p>b" << false;
        QTest::newRow("crossed") << "<b><i>x</b></i>" << false;
        QTest::newRow("case mismatch") << "<p>x</P>" << false;
        QTest::newRow("stray end tag") << "x</p>" << false;
        QTest::newRow("stray less-than") << "1 < 2" << false;
        QTest::newRow("unquoted attribute") << "<p a=1>x</p>" << false;
        QTest::newRow("attribute without value") << "<p a>x</p>" << false;
        QTest::newRow("attributes not apart") << "<p a=\"1\"b=\"2\">x</p>" << false;
        QTest::newRow("repeated attribute") << "<p a=\"1\" a=\"2\">x</p>" << false;
        QTest::newRow("less-than in attribute") << "<p a=\"<\">x</p>" << false;
        QTest::newRow("unterminated value") << "<p a=\"x>y</p>" << false;
        QTest::newRow("bare ampersand") << "Q&A" << false;
        QTest::newRow("reference without semicolon") << "&#65" << false;
        QTest::newRow("reference to a forbidden code point") << "&#0;&#xD800;" << false;
        // The first number is one above the last code point, 10FFFF. The second does not fit into
        // 32 bits and must not wrap round into a valid character.
        QTest::newRow("reference beyond Unicode") << "&#x110000;&#99999999999;" << false;
        QTest::newRow("CDATA end in text") << "a]]>b" << false;
        QTest::newRow("control character") << QStringLiteral(u"a\u0001b") << false;
        QTest::newRow("non-character") << QStringLiteral(u"a\uFFFEb") << false;
        QTest::newRow("name starting with a digit") << "<1p/>" << false;
        QTest::newRow("blank before the name") << "< p>x</p>" << false;
        QTest::newRow("slash without end") << "<p/ >" << false;
        QTest::newRow("open at the end") << "<p" << false;
        QTest::newRow("nesting beyond the limit")
            << QString("<div>").repeated(depthLimit + 1) + QString("</div>").repeated(depthLimit + 1) << false;
        QTest::newRow("nesting at the limit")
            << QString("<div>").repeated(depthLimit) + QString("</div>").repeated(depthLimit) << true;
    }
    void readsLikeTheXmlReader()
    {
        QFETCH(QString, text);
        QFETCH(bool, quick);
        const std::optional<QString> quickTree = quickShape(text);
        // A text wrongly taken and a text wrongly declined both fail here, before any tree is
        // compared.
        QCOMPARE(quickTree.has_value(), quick);
        if (!quickTree)
            return;
        const std::optional<QString> expected = referenceShape(text);
        QVERIFY2(expected, "the quick reader took text that is not well-formed");
        QCOMPARE(*quickTree, *expected);
    }

    // Markup put together at random, mostly well nested with now and then a piece that is odd or
    // malformed: whatever the quick reader takes must be well-formed and read exactly as Qt's XML
    // reader reads it.
    void randomMarkupReadsLikeTheXmlReader()
    {
        // The fixed seed gives the same texts on every run, so a failure can be repeated.
        QRandomGenerator random(29);
        int taken = 0;
        for (int round = 0; round < 3000; ++round) {
            const QString text = randomMarkup(random);
            const std::optional<QString> quickTree = quickShape(text);
            if (!quickTree)
                continue;
            ++taken;
            const std::optional<QString> expected = referenceShape(text);
            // On failure this leaves the test function, so the comparison below has a tree to
            // dereference. The text is printed because random input has no row name.
            QVERIFY2(expected, qPrintable("taken but not well-formed: " + text));
            QCOMPARE(*quickTree, *expected);
        }
        // The comparison means something only if many texts were taken.
        QVERIFY2(taken > 1000, qPrintable(QString::number(taken)));
    }
};

QTEST_GUILESS_MAIN(TestPlainXMLReader)
#include "tst_plainxmlreader.moc"
