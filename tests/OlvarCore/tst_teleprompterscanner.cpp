/*
 * Checks how a teleprompter script, plain or HTML, is cut into blocks, how entities are decoded
 * and how words are counted. Qt Test calls a _data slot first to fill a table, then runs the slot
 * of the same name once per row. Block cases go through render, which flattens the block list into
 * one string, so a row can state kind, marker and bold runs in a short literal and a failure shows
 * both texts.
 */
#include "OlvarCore/Teleprompter/TeleprompterRules.h"

#include <QTest>

namespace {

// Blocks as "P:plain|*strong*" lines: kind letter, "(marker)" when there is one, segments.
QString render(const QList<PrompterBlock> &blocks)
{
    QStringList lines;
    for (const PrompterBlock &block : blocks) {
        // Indexed by the number behind kind, so the letters must stand in the order of the enum's
        // values, and a new kind needs a letter here.
        static constexpr char letters[] = {'H', 'P', 'I', 'Q'};
        QString line(QChar::fromLatin1(letters[int(block.kind)]));
        // An item without a marker prints as "I:", which keeps a continuation line apart from a
        // marked one such as "I(•):".
        if (block.marker)
            line += u'(' + *block.marker + u')';
        line += u':';
        QStringList segments;
        for (const PrompterSegment &s : block.segments)
            segments << (s.strong ? u'*' + s.text + u'*' : s.text);
        lines << line + segments.join(u'|');
    }
    return lines.join(u'\n');
}

} // namespace

class TestTeleprompterScanner : public QObject
{
    Q_OBJECT

private slots:
    void blocks_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty") << u""_qs << u""_qs;
        QTest::newRow("blank") << u"  \n \r\n\t"_qs << u""_qs;
        // The _qs literal carries its own length, so the embedded NULs reach the scanner instead
        // of ending the string.
        QTest::newRow("NULs only") << u"\u0000 \u0000"_qs << u""_qs;

        // Without tags each non-blank line is a paragraph; whitespace runs shrink to one space,
        // but entities stay as typed.
        QTest::newRow("plain lines") << u"One  line\r\n\nTwo &amp;\tthree "_qs << u"P:One line\nP:Two &amp; three"_qs;
        QTest::newRow("plain text with a lone bracket") << u"a < b"_qs << u"P:a < b"_qs;

        QTest::newRow("entity in a paragraph") << u"<p>Fish &amp; chips</p>"_qs << u"P:Fish & chips"_qs;
        // Trimming applies to the ends of the block, while spaces at a segment border stay: "Say "
        // and " now" keep theirs.
        QTest::newRow("heading then bold in a paragraph")
            << u"<h2>Intro</h2><p>  Say <strong>this</strong> now  </p>"_qs << u"H:Intro\nP:Say |*this*| now"_qs;
        QTest::newRow("bold runs merge, strong flag splits")
            << u"<p><b>a</b><mark> b</mark> c</p>"_qs << u"P:*a b*| c"_qs;
        // Whitespace collapses within one run of text, not across a tag, so "a " and " b" join
        // with both spaces. Italics do not set the strong flag, hence a single segment.
        QTest::newRow("two neighbouring spaces stay two") << u"<p>a <i> b</i></p>"_qs << u"P:a  b"_qs;

        QTest::newRow("unordered list") << u"<ul><li>one</li><li>two</li></ul>"_qs << u"I(•):one\nI(•):two"_qs;
        // The start attribute is ignored; numbering begins at 1.
        QTest::newRow("ordered list") << u"<ol start=\"5\"><li>one</li><li>two</li></ol>"_qs
                                      << u"I(1.):one\nI(2.):two"_qs;
        // Each list has its own counter: the inner one starts again at 1 and the outer one goes on
        // with 2 afterwards.
        QTest::newRow("nested ordered list") << u"<ol><li>a<ol><li>x</li><li>y</li></ol></li><li>b</li></ol>"_qs
                                             << u"I(1.):a\nI(1.):x\nI(2.):y\nI(2.):b"_qs;
        QTest::newRow("paragraph inside an item") << u"<ul><li><p>wrapped</p></li></ul>"_qs << u"I(•):wrapped"_qs;
        QTest::newRow("break inside an item") << u"<ul><li>first<br>second</li></ul>"_qs << u"I(•):first\nI:second"_qs;
        // Stray text inside a list becomes an item without a marker, and the newline before the
        // end tag yields no block.
        QTest::newRow("text between items")
            << u"<ul><li>a</li> stray <li>b</li>\n</ul>"_qs << u"I(•):a\nI:stray\nI(•):b"_qs;
        QTest::newRow("item outside a list") << u"<li>loose</li>"_qs << u"I(•):loose"_qs;

        QTest::newRow("quotation") << u"<blockquote><p>quoted</p></blockquote><p>after</p>"_qs
                                   << u"Q:quoted\nP:after"_qs;
        // A row becomes one paragraph with its cells joined by " · "; header cells are treated
        // like the others.
        QTest::newRow("table row") << u"<table><tr><td>A</td><td>B</td></tr><tr><th>C</th></tr></table>"_qs
                                   << u"P:A · B\nP:C"_qs;
        // The row keeps kind P even within a quotation.
        QTest::newRow("table in a quotation")
            << u"<blockquote><table><tr><td>A</td></tr></table></blockquote>"_qs << u"P:A"_qs;

        QTest::newRow("figure left out")
            << u"<figure><img src=\"a.png\"><figcaption>Cap</figcaption></figure><p>after</p>"_qs << u"P:after"_qs;
        // The end tags of img and input must not end the skipping that figure started, or
        // "Caption" would turn up as a block.
        QTest::newRow("end tag of a self-closing left-out element")
            << u"<figure><img src=x></img>Caption<input></input></figure><p>after</p>"_qs << u"P:after"_qs;
        QTest::newRow("script and style left out")
            << u"<script>var a = '<p>x</p>';</script><style>p{}</style><p>ok</p>"_qs << u"P:ok"_qs;
        // The image adds neither text nor a break, so both letters stay in one segment.
        QTest::newRow("image alone changes nothing") << u"<p>a<img src=\"x\">b</p>"_qs << u"P:ab"_qs;
        QTest::newRow("comment with tags") << u"<p>a<!-- <p>hidden</p>\n -->b</p>"_qs << u"P:ab"_qs;
        // A self-closed element has no content to hide, so the text after it must survive.
        QTest::newRow("self-closed non-editable") << u"<p>a<span contenteditable=\"false\"/>b</p>"_qs << u"P:ab"_qs;
        QTest::newRow("lone less-than in HTML") << u"<p>1 < 2</p>"_qs << u"P:1 < 2"_qs;
        QTest::newRow("quoted greater-than in attributes") << u"<p title=\"a>b\">text</p>"_qs << u"P:text"_qs;
        // Without "-->" the opening characters count as text, and the following end tag still
        // works as a tag.
        QTest::newRow("unclosed comment is text") << u"<p>a <!-- b</p>"_qs << u"P:a <!-- b"_qs;

        // A non-editable element used to hide everything after it when its tag was not a
        // left-out one; it ends at its own end tag.
        QTest::newRow("non-editable: div")
            << u"<p>before</p><div contenteditable=\"false\"><p>widget</p></div><p>after</p>"_qs
            << u"P:before\nP:after"_qs;
        // The attribute name matches in any case and with single quotes. The spaces on both sides
        // of the hidden span remain, giving two.
        QTest::newRow("non-editable: span inside a paragraph")
            << u"<p>say <span contentEditable='false'>[x]</span> this</p>"_qs << u"P:say  this"_qs;
        // The inner end tag has the same name, so nesting must be counted; stopping at the first
        // one would reveal "still hidden".
        QTest::newRow("non-editable: same name nested inside")
            << u"<div contenteditable=false><div>in</div>still hidden</div><p>after</p>"_qs << u"P:after"_qs;
        QTest::newRow("non-editable: non-editable nested in non-editable")
            << u"<div contenteditable=false><span contenteditable=false>x</span>y</div><p>after</p>"_qs
            << u"P:after"_qs;
        QTest::newRow("non-editable: left-out element inside")
            << u"<div contenteditable=false><svg></svg>x</div><p>after</p>"_qs << u"P:after"_qs;
        // With no end tag to find, hiding runs to the end of the script.
        QTest::newRow("non-editable: never closed") << u"<p>a</p><div contenteditable=false>x<p>y</p>"_qs << u"P:a"_qs;
    }
    void blocks()
    {
        QFETCH(QString, script);
        QFETCH(QString, expected);
        QCOMPARE(render(TeleprompterRules::blocks(script)), expected);
    }

    void absentScript() { QVERIFY(TeleprompterRules::blocks(std::nullopt).isEmpty()); }

    void decodeEntities_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("named, any case") << u"&AMP;&lt;&Mdash;&rupee;"_qs << u"&<—₹"_qs;
        QTest::newRow("nbsp is a plain space") << u"a&NBSP;b"_qs << u"a b"_qs;
        // 65 and 0x41 are the same letter. U+1F600 lies above U+FFFF, so it decodes to a surrogate
        // pair in the QString.
        QTest::newRow("decimal and hex") << u"&#65;&#x41;&#X41;&#x1F600;"_qs << u"AAA\U0001F600"_qs;
        QTest::newRow("zero") << u"&#0;"_qs << u"&#0;"_qs;
        QTest::newRow("surrogate") << u"&#xD800;"_qs << u"&#xD800;"_qs;
        // 1114112 is 0x110000, one past the last code point; the second number does not even fit
        // in 64 bits. Both stay as typed.
        QTest::newRow("too large") << u"&#1114112;&#99999999999999999999;"_qs
                                   << u"&#1114112;&#99999999999999999999;"_qs;
        QTest::newRow("largest") << u"&#1114111;"_qs << QString::fromUcs4(U"\U0010FFFF");
        // Arabic-Indic digits are digits to Unicode, yet only ASCII ones may form a reference.
        QTest::newRow("non-ASCII digits") << u"&#\u0661\u0662;"_qs << u"&#\u0661\u0662;"_qs;
        QTest::newRow("unknown name") << u"&eacute;&bogus;"_qs << u"&eacute;&bogus;"_qs;
        QTest::newRow("no semicolon") << u"&amp &"_qs << u"&amp &"_qs;
        // Decoding is a single pass: the "&" it produces must not join "lt;" to make a "<".
        QTest::newRow("decoded text is not decoded again") << u"&amp;lt;"_qs << u"&lt;"_qs;
    }
    void decodeEntities()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(TeleprompterRules::decodeEntities(text), expected);
    }

    // Spaces collapse after entities are decoded, so a decoded nbsp merges with the plain spaces
    // around it.
    void entityNbspCollapses()
    {
        QCOMPARE(render(TeleprompterRules::blocks(u"<p>a &nbsp; b&#160;c</p>"_qs)), u"P:a b c"_qs);
    }

    void wordCount()
    {
        // The " · " between two cells counts as a word of its own: A, ·, B.
        QCOMPARE(
            TeleprompterRules::wordCount(TeleprompterRules::blocks(u"<table><tr><td>A</td><td>B</td></tr></table>"_qs)),
            3);
        // The total spans blocks and segments; missing the bold run or the second paragraph could
        // not give 7.
        QCOMPARE(TeleprompterRules::wordCount(TeleprompterRules::blocks(
                     u"<ol><li>Say [pause] <b>two words</b></li></ol><p>three\u00a0more here</p>"_qs)),
                 7);
        QCOMPARE(TeleprompterRules::wordCount({}), 0);
    }
};

// Runs the slots under a QCoreApplication, without a GUI. The .moc include below is needed because
// the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestTeleprompterScanner)
#include "tst_teleprompterscanner.moc"
