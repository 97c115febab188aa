// The script editor's text without a window: every block kind loads and comes back as the same
// HTML, span styles read and write as stored, absurd sizes stay drawable, and the commands, the
// Return key, the edit rules around placeholders, the paste and drop intake and the commit pause
// behave as a writer expects.

#include "OlvarApp/Script/ScriptDocumentText.h"
#include "OlvarApp/Script/ScriptEditorController.h"
#include "OlvarApp/Script/ScriptImageIntake.h"
#include "OlvarApp/Script/ScriptTextFormat.h"
#include "OlvarApp/Script/ScriptWordCount.h"
#include "OlvarCore/Script/ScriptHTMLDeserializer.h"
#include "OlvarCore/Script/ScriptHTMLSerializer.h"
#include "OlvarCore/Script/ScriptImageBlock.h"

#include <QApplication>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QThreadPool>
#include <QScopeGuard>
#include <QSemaphore>
#include <QUrl>

#include <atomic>
#include <thread>

using namespace ScriptText;

namespace {

// The exact text matters. Tests compare it character for character with what the controller writes
// back, so attributes and their order must match the serializer's output. Its host is the one
// initTestCase registers.
const QString figure = QStringLiteral(
    "<figure data-type=\"image\" data-image-id=\"img1\"><img src=\"https://media.example.com/planner/u/a.png\" "
    "alt=\"\" width=\"40\" height=\"30\"></figure>");

// The HTML a script makes after being loaded and committed unchanged.
QString roundTrip(const QString &html)
{
    // The HTML passes through four steps: parsed into blocks, laid out in a text document, read
    // back as blocks and written as HTML. No controller takes part, so a difference here comes
    // from the document or from the parser and writer, not from a command. The scale is 1.0.
    QTextDocument document;
    ScriptDocumentText::load(document, ScriptHTMLDeserializer::blocks(html), 1.0);
    return ScriptHTMLSerializer::html(ScriptDocumentText::blocks(document));
}

QString text(const ScriptEditorController &controller)
{
    // Paragraph breaks come out as "\n" and a placeholder as one U+FFFC character, so an index
    // into this string is also a position in the document. List prefixes are part of the text and
    // are counted too.
    return controller.document()->toPlainText();
}

void place(ScriptEditorController &controller, int from, int to = -1)
{
    // The anchor goes to from and the moving end to to. Leaving out to gives a bare caret, which
    // commands treat differently from a selection.
    QTextCursor cursor(controller.document());
    cursor.setPosition(from);
    if (to >= 0)
        cursor.setPosition(to, QTextCursor::KeepAnchor);
    controller.setCursor(cursor);
}

// Types as the view does after its gate let the key through.
void type(ScriptEditorController &controller, const QString &letters)
{
    // The text takes the cursor's own character format, so a mark toggled at the caret or a format
    // set on the cursor shows in it. The moved cursor is handed back so that the next call types
    // after this one. Nothing here passes through gateEdit.
    QTextCursor cursor = controller.cursor();
    cursor.insertText(letters);
    controller.setCursor(cursor);
}

} // namespace

// Qt Test runs each private slot as a test and calls it once per row where a slot of the same name
// ending in _data supplies rows. Tests build their own controllers and documents, so the order of
// the tests does not matter. What they do share is the media host set at the start and the global
// thread pool, which the pool test must hand back free.
class TestScriptEditorText : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before the first test. The host is set for the whole process and has to be in
    // place before HTML with the figure is read.
    void initTestCase() { ScriptImageBlock::setMediaHost(QStringLiteral("media.example.com")); }

    void everyBlockKindComesBackUnchanged_data()
    {
        QTest::addColumn<QString>("html");
        QTest::newRow("paragraph with marks") << QStringLiteral("<p>Open <strong>cold</strong> on <em>the</em> hook</p>");
        QTest::newRow("headings") << QStringLiteral("<h1>One</h1><h2>Two</h2><h3>Three</h3>");
        QTest::newRow("bulleted") << QStringLiteral("<ul><li><p>a</p></li><li><p>b</p></li></ul>");
        QTest::newRow("numbered") << QStringLiteral("<ol><li><p>a</p></li><li><p>b</p></li></ol>");
        // Ticked and unticked items stand side by side, so a reader that gave both the same state
        // would be caught.
        QTest::newRow("to-dos") << QStringLiteral(
            "<ul data-type=\"taskList\"><li data-checked=\"true\"><p>shot</p></li><li data-checked=\"false\"><p>edit</p></li></ul>");
        QTest::newRow("quote") << QStringLiteral("<blockquote><p>Said</p></blockquote>");
        QTest::newRow("divider") << QStringLiteral("<p>a</p><hr><p>b</p>");
        QTest::newRow("code") << QStringLiteral("<pre><code>let x = 1</code></pre>");
        QTest::newRow("figure") << QStringLiteral("<p>a</p>") + figure + QStringLiteral("<p>b</p>");
        QTest::newRow("embed") << QStringLiteral("<p>a</p><iframe src=\"https://example.com/v\"></iframe>");
        QTest::newRow("mention") << QStringLiteral(
            "<p>Ask <span data-type=\"mention\" data-id=\"u1\" data-value=\"Ana\" class=\"mention\">@Ana</span> now</p>");
        QTest::newRow("span styles") << QStringLiteral("<p><span style=\"color:#dc2626;font-size:1.3em\">red</span></p>");
        QTest::newRow("link") << QStringLiteral("<p><a href=\"https://example.com\">site</a></p>");
        // The list inside cannot be flattened to plain lines like a toggle of paragraphs, so this
        // row checks that the toggle's inner HTML survives as a whole.
        QTest::newRow("toggle holding a list") << QStringLiteral(
            "<details><summary>More</summary><ul><li><p>kept</p></li></ul></details>");
    }

    void everyBlockKindComesBackUnchanged()
    {
        QFETCH(QString, html);
        // The first trip may tidy the HTML into the serializer's own form, so its result is not
        // compared with the row's text directly.
        const QString once = roundTrip(html);
        // What the writer makes of the stored HTML is the fixed point: a second trip changes nothing.
        QCOMPARE(roundTrip(once), once);
        // The right-hand side parses and writes without a text document in between. Equality
        // therefore says that the document step adds and loses nothing, whatever tidying the
        // parser and writer do.
        QCOMPARE(once, ScriptHTMLSerializer::html(ScriptHTMLDeserializer::blocks(html)));
    }

    void aToggleOfParagraphsBecomesItsParagraphs()
    {
        const QString html = QStringLiteral("<details><summary>More</summary><p>one</p><p>two</p></details>");
        QTextDocument document;
        ScriptDocumentText::load(document, ScriptHTMLDeserializer::blocks(html), 1.0);
        // The summary turns into a line of its own above the two paragraphs, so its text stays
        // editable and is not lost with the toggle.
        QCOMPARE(document.toPlainText(), QStringLiteral("More\none\ntwo"));
        QCOMPARE(ScriptDocumentText::placeholderCount(document), 0);
    }

    void aToggleHoldingAListStaysOnePlaceholder()
    {
        const QString html = QStringLiteral("<details><summary>More</summary><ul><li><p>kept</p></li></ul></details>");
        QTextDocument document;
        ScriptDocumentText::load(document, ScriptHTMLDeserializer::blocks(html), 1.0);
        // A toggle that cannot become lines is kept as one character standing for the whole block.
        // The next check looks for the list's text in the HTML, since the plain text does not show
        // it.
        QCOMPARE(ScriptDocumentText::placeholderCount(document), 1);
        QVERIFY(roundTrip(html).contains(QStringLiteral("kept")));
    }

    void listsShowTheirPrefixesAndNumbersRestart()
    {
        const QString html = QStringLiteral("<ol><li><p>a</p></li><li><p>b</p></li></ol><p>x</p><ol><li><p>c</p></li></ol>"
                                            "<ul data-type=\"taskList\"><li data-checked=\"true\"><p>done</p></li></ul>");
        QTextDocument document;
        ScriptDocumentText::load(document, ScriptHTMLDeserializer::blocks(html), 1.0);
        // The prefix is real text: a number or a box, then a tab. The first "a" is thus at
        // position 3, not 0. The paragraph "x" ends the first list, so "c" is numbered 1 and not
        // 3. The ticked item shows U+2611.
        QCOMPARE(document.toPlainText(), QStringLiteral("1.\ta\n2.\tb\nx\n1.\tc\n\u2611\tdone"));
    }

    void spanStylesParse_data()
    {
        QTest::addColumn<QString>("style");
        QTest::addColumn<QString>("written");
        // The property name is lowered and the blanks are dropped, but the value keeps its case:
        // "#FFF" stays "#FFF". The stray semicolon at the end adds nothing.
        QTest::newRow("case, spaces, empty end") << QStringLiteral("Color : #FFF ; font-size:1.3em;;")
                                                 << QStringLiteral("color:#FFF;font-size:1.3em");
        QTest::newRow("later wins") << QStringLiteral("color:#111;color:#222") << QStringLiteral("color:#222");
        QTest::newRow("empty name and value") << QStringLiteral(":x;y:") << QString();
        // The written order does not depend on the order read: color first, then font-size, then
        // the rest by name, so background comes before line-height. A stable order keeps equal
        // styles equal as text.
        QTest::newRow("others sorted after") << QStringLiteral("line-height:2;background:red;font-size:1em;color:#000")
                                             << QStringLiteral("color:#000;font-size:1em;background:red;line-height:2");
    }

    void spanStylesParse()
    {
        QFETCH(QString, style);
        QFETCH(QString, written);
        // Parsing and writing are checked together as one pass. The writer gives an optional, and
        // having nothing to write is treated here as an empty string.
        QCOMPARE(spanStyleString(parseSpanStyle(style)).value_or(QString()), written);
    }

    void sizesAndColoursRead_data()
    {
        QTest::addColumn<QString>("size");
        QTest::addColumn<double>("pixels");
        // Body text is 17 pixels at scale 1. This row gives 17 * 1.3 = 22.1, which the test rounds
        // to 22.
        QTest::newRow("large") << QStringLiteral("1.3em") << 17 * 1.3;
        // Sizes that are not read fall back to the plain 17 pixels. The unit has to be lower-case
        // "em" directly after the number, so this row, the next one and the one in pixels all give
        // 17.
        QTest::newRow("upper-case unit") << QStringLiteral("1.3EM") << 17.0;
        QTest::newRow("space before unit") << QStringLiteral("1.3 em") << 17.0;
        QTest::newRow("zero") << QStringLiteral("0em") << 17.0;
        QTest::newRow("pixels") << QStringLiteral("20px") << 17.0;
        // 0.3 * 17 is 5.1 pixels, which is raised to the floor of 8. Zero is not treated as tiny:
        // "0em" counts as unreadable and gives 17.
        QTest::newRow("tiny floors at 8") << QStringLiteral("0.3em") << 8.0;
        // The factor is held to 4, so the result is 4 * 17 = 68 pixels however large the number
        // is. Infinity is not clamped but falls back to 17.
        QTest::newRow("giant clamps at 4") << QStringLiteral("1e9em") << 68.0;
        QTest::newRow("infinite") << QStringLiteral("infem") << 17.0;
    }

    void sizesAndColoursRead()
    {
        QFETCH(QString, size);
        QFETCH(double, pixels);
        const QTextCharFormat format =
            charFormat(BlockStyle::Body, InlineMarks(), std::nullopt, QStringLiteral("font-size:") + size, 1.0);
        // Font pixel sizes are whole numbers, so the expected value is rounded to the nearest one
        // before comparing.
        QCOMPARE(format.font().pixelSize(), int(std::lround(pixels)));
        // The stored text stays exactly as written.
        QCOMPARE(format.stringProperty(oStyle), QStringLiteral("font-size:") + size);
        // Blanks around the colour are ignored, and in the short form each digit is doubled:
        // "#abc" reads as AA, BB, CC. Four digits, a missing hash or a letter past f give no
        // colour at all.
        QCOMPARE(scriptColor(QStringLiteral(" #2563eb ")), QColor(0x25, 0x63, 0xEB));
        QCOMPARE(scriptColor(QStringLiteral("#abc")), QColor(0xAA, 0xBB, 0xCC));
        QVERIFY(!scriptColor(QStringLiteral("#abcd")));
        QVERIFY(!scriptColor(QStringLiteral("2563eb")));
        QVERIFY(!scriptColor(QStringLiteral("#25g3eb")));
    }

    // Six hexadecimal digits after "#", or three written twice; nothing a number reader would also take.
    void hexColours_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QColor>("expected"); // invalid: no colour
        QTest::newRow("six digits") << "#2563eb" << QColor(0x25, 0x63, 0xEB);
        QTest::newRow("upper case") << "#DC2626" << QColor(0xDC, 0x26, 0x26);
        QTest::newRow("blanks and tabs around") << " \t#16a34a\t " << QColor(0x16, 0xA3, 0x4A);
        QTest::newRow("three digits") << "#0d9" << QColor(0x00, 0xDD, 0x99);
        // "+12345" is six characters long, so a length check alone would pass it, and a general
        // number reader would accept the sign. The minus, "0x" and leading space rows probe the
        // same trap.
        QTest::newRow("plus sign") << "#+12345" << QColor();
        QTest::newRow("minus sign") << "#-12345" << QColor();
        QTest::newRow("0x prefix") << "#0x1234" << QColor();
        QTest::newRow("0X prefix") << "#0X1234" << QColor();
        QTest::newRow("space inside") << "#12 345" << QColor();
        QTest::newRow("space after the hash") << "# 12345" << QColor();
        // The short form needs the same care: "+ab" has the three characters expected after the
        // hash, but one of them is not a digit.
        QTest::newRow("three with a sign") << "#+ab" << QColor();
        QTest::newRow("three with a space") << "# ab" << QColor();
        // These six characters are digits to Unicode but not hexadecimal digits in ASCII, so a
        // check built on a general "is a digit" test would let them through.
        QTest::newRow("fullwidth digits") << QStringLiteral(u"#\uFF11\uFF12\uFF13\uFF14\uFF15\uFF16") << QColor();
        QTest::newRow("seven digits") << "#1234567" << QColor();
        QTest::newRow("no hash") << "2563eb" << QColor();
        QTest::newRow("empty") << "" << QColor();
    }
    void hexColours()
    {
        QFETCH(QString, text);
        QFETCH(QColor, expected);
        const std::optional<QColor> colour = scriptColor(text);
        // An invalid QColor in the row stands for "no colour", so presence is compared first. The
        // value is looked at only when there is one, which keeps an empty optional from being
        // dereferenced.
        QCOMPARE(colour.has_value(), expected.isValid());
        if (colour)
            QCOMPARE(*colour, expected);
    }

    // Only a scale that cannot draw text at all reads as 1; any other is used as stored.
    void readingScales_data()
    {
        QTest::addColumn<double>("stored");
        QTest::addColumn<double>("used");
        QTest::newRow("a step") << 1.6 << 1.6;
        // Values between or beyond the steps offered are kept as they are: 0.13 is not pulled up
        // and 9.0 is not pulled down.
        QTest::newRow("small, not a step") << 0.13 << 0.13;
        QTest::newRow("large, not a step") << 9.0 << 9.0;
        QTest::newRow("zero") << 0.0 << 1.0;
        QTest::newRow("negative") << -1.2 << 1.0;
        QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << 1.0;
        // Every ordering comparison with NaN is false, so a plain "not above zero" test written as
        // stored <= 0 would let it pass. It needs a check of its own, as infinity does.
        QTest::newRow("not a number") << std::nan("") << 1.0;
    }
    void readingScales()
    {
        QFETCH(double, stored);
        QFETCH(double, used);
        // The replacement is 1, the scale at which text has its plain size, and not the nearest
        // usable value: -1.2 gives 1, not 1.2.
        QCOMPARE(sanitisedScale(stored), used);
    }

    void typedFormattingReachesTheHTML()
    {
        ScriptEditorController controller;
        controller.setHTML(QString());
        QString committed;
        controller.onHTMLChange = [&](const QString &html) { committed = html; };
        // Typing by itself does not commit at once, so committed is first filled by the toggle
        // below, which commits the typed text along with the mark.
        type(controller, QStringLiteral("Hook line"));
        place(controller, 0, 4);
        controller.toggleMark(InlineMarks::bold);
        // Positions 0 to 4 cover "Hook" without the space, so the mark ends before it. The handler
        // has run by the time toggleMark returns, as the test compares without waiting.
        QCOMPARE(committed, QStringLiteral("<p><strong>Hook</strong> line</p>"));
        // Partly bold becomes all bold; all bold loses it.
        place(controller, 0, 9);
        controller.toggleMark(InlineMarks::bold);
        QCOMPARE(committed, QStringLiteral("<p><strong>Hook line</strong></p>"));
        // The selection is not placed again, so this toggle and the style calls after it rely on
        // commands leaving the selection where it was.
        controller.toggleMark(InlineMarks::bold);
        QCOMPARE(committed, QStringLiteral("<p>Hook line</p>"));
        controller.setStyle(QStringLiteral("color"), QStringLiteral("#dc2626"));
        controller.setStyle(QStringLiteral("font-size"), QStringLiteral("1.3em"));
        QCOMPARE(controller.styleValue(QStringLiteral("font-size")), QStringLiteral("1.3em"));
        // An absent value takes a property away. Only the colour goes; the font size set beside it
        // stays in the same span.
        controller.setStyle(QStringLiteral("color"), std::nullopt);
        QCOMPARE(committed, QStringLiteral("<p><span style=\"font-size:1.3em\">Hook line</span></p>"));
        controller.setBlockStyle(BlockStyle::H2);
        QVERIFY(committed.startsWith(QStringLiteral("<h2>")));
    }

    // A loaded link and the same link as a command rebuilds it are one format, so part of it made
    // bold and plain again is one link again, in a paragraph and in a to-do item alike.
    void aLinkMadeBoldAndBackIsOneLinkAgain_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<int>("start");
        QTest::newRow("paragraph") << "<p><a href=\"https://example.com/a?b=1&amp;c=2\">linked</a></p>" << 0;
        // The text starts at 2 here because the box and its tab come first in the document. In the
        // plain paragraph it starts at 0.
        QTest::newRow("to-do item") << "<ul><li data-checked=\"true\"><a href=\"https://example.com/\">linked</a></li></ul>"
                                    << 2;
    }
    void aLinkMadeBoldAndBackIsOneLinkAgain()
    {
        QFETCH(QString, html);
        QFETCH(int, start);
        ScriptEditorController controller;
        controller.setHTML(html);
        QString committed;
        controller.onHTMLChange = [&](const QString &written) { committed = written; };
        // Selects the last three letters, "ked" of "linked", so that making them bold splits the
        // link into two pieces of differently formatted text.
        place(controller, start + 3, start + 6);
        controller.toggleMark(InlineMarks::bold);
        controller.toggleMark(InlineMarks::bold);
        // The expected value is the round trip and not the row's own HTML, which the serializer
        // may write in another form. The first toggle makes "ked" bold and the second takes it off
        // again.
        QCOMPARE(committed, roundTrip(html));
        // If the two halves came back with formats that differ in any property, they would be
        // written as two links side by side that look the same on screen.
        QCOMPARE(committed.count(QStringLiteral("<a ")), 1);
    }

    void aCaretToggleChangesOnlyWhatIsTyped()
    {
        ScriptEditorController controller;
        controller.setHTML(QStringLiteral("<p>ab</p>"));
        place(controller, 2);
        // With no selection there is no text to change, so the mark is held for what is typed
        // next, and activeMarks reports that pending state.
        controller.toggleMark(InlineMarks::italic);
        QVERIFY(controller.activeMarks().contains(InlineMarks::italic));
        controller.toggleMark(InlineMarks::italic);
        QVERIFY(controller.activeMarks().isEmpty());
        // No toggle touched the text, so the HTML held by the controller is still the loaded one,
        // without an empty italic element in it.
        QCOMPARE(controller.lastLoadedHTML(), QStringLiteral("<p>ab</p>"));
    }

    void blockStylesNumberAndStripPrefixes()
    {
        ScriptEditorController controller;
        controller.setHTML(QStringLiteral("<p>a</p><p>b</p><p>c</p>"));
        // "a\nb\nc" is five characters, so 0 to 5 spans all three lines.
        place(controller, 0, 5);
        controller.setBlockStyle(BlockStyle::Numbered);
        QCOMPARE(text(controller), QStringLiteral("1.\ta\n2.\tb\n3.\tc"));
        // The command leaves the caret at the end of the last line it changed.
        QCOMPARE(controller.cursor().position(), text(controller).size());
        // The command before left a bare caret, so the lines have to be selected again. The size
        // is asked for afresh because the prefixes made the text longer: from 5 characters to 14.
        place(controller, 0, text(controller).size());
        controller.setBlockStyle(BlockStyle::Todo);
        // The old prefix is replaced and not added to: "1.\ta" becomes a box, a tab and "a". New
        // to-dos start unticked, shown as U+2610.
        QCOMPARE(text(controller), QStringLiteral("\u2610\ta\n\u2610\tb\n\u2610\tc"));
        place(controller, 0, text(controller).size());
        controller.setBlockStyle(BlockStyle::Body);
        QCOMPARE(text(controller), QStringLiteral("a\nb\nc"));
    }

    void returnContinuesAndEndsLists()
    {
        ScriptEditorController controller;
        controller.setHTML(QStringLiteral("<ol><li><p>one</p></li></ol>"));
        place(controller, text(controller).size());
        // True means the controller has done the whole edit itself and the editor must not insert
        // a line break as well. The new item gets its number and tab at once.
        QVERIFY(controller.handleReturn(controller.cursor()));
        QCOMPARE(text(controller), QStringLiteral("1.\tone\n2.\t"));
        // Return on the empty item leaves the list, taking the number away.
        QVERIFY(controller.handleReturn(controller.cursor()));
        // The line itself stays, now empty and without its prefix, so the writer can go on below
        // the list.
        QCOMPARE(text(controller), QStringLiteral("1.\tone\n"));
        // Checks the stored block format as well as the visible text: a line that merely looked
        // plain but was still a list item would take part in the list on the next Return.
        QCOMPARE(blockStyle(controller.document()->lastBlock().blockFormat()), BlockStyle::Body);
        // A body line after the list is the writer's own: Return is left to the editor there.
        QVERIFY(!controller.handleReturn(controller.cursor()));
    }

    void toDoBoxesTickAsOneStep()
    {
        ScriptEditorController controller;
        controller.setHTML(QStringLiteral(
            "<ul data-type=\"taskList\"><li data-checked=\"false\"><p>call "
            "<span data-type=\"mention\" data-id=\"u1\" data-value=\"Ana\" class=\"mention\">@Ana</span></p></li></ul>"));
        QString committed;
        controller.onHTMLChange = [&](const QString &html) { committed = html; };
        // The argument is a position in the text; 0 is the box at the start of the line.
        QVERIFY(controller.toggleCheckbox(0));
        QVERIFY(committed.contains(QStringLiteral("data-checked=\"true\"")));
        QVERIFY(committed.contains(QStringLiteral("data-value=\"Ana\"")));
        // The mention never carries the tick.
        QTextCursor at(controller.document());
        // A cursor's charFormat describes the character before it, so one past the "@" is needed
        // to read the mention's own format.
        at.setPosition(text(controller).indexOf(u'@') + 1);
        QVERIFY(!at.charFormat().hasProperty(oChecked));
        // A single undo has to bring the empty box back, so changing the box and marking the text
        // must form one undo step.
        controller.document()->undo();
        QCOMPARE(text(controller).at(0), QChar(0x2610));
        // A position past the end of the text is refused and reported by false.
        QVERIFY(!controller.toggleCheckbox(text(controller).size() + 5));

        // A paragraph made a to-do gives its text the box's tick, and its mention none either.
        controller.setHTML(QStringLiteral(
            "<p>call <span data-type=\"mention\" data-id=\"u1\" data-value=\"Ana\" class=\"mention\">@Ana</span></p>"));
        // A bare caret is enough: a block style applies to the whole line the caret stands in.
        place(controller, 0);
        controller.setBlockStyle(BlockStyle::Todo);
        // This cursor was made before the second script was loaded. It works here because it still
        // belongs to the controller's document, so a load has to refill that document and not
        // replace it.
        at.setPosition(text(controller).indexOf(u'@') + 1);
        QVERIFY(!at.charFormat().hasProperty(oChecked));
        at.setPosition(text(controller).indexOf(u'c') + 1);
        // An unset property would read as an invalid QVariant, which is not equal to false. The
        // check therefore asks that the text carries a tick state and that this state is "not
        // ticked".
        QCOMPARE(at.charFormat().property(oChecked), QVariant(false));
    }

    void aDividerAtALineStartIsOneDivider()
    {
        ScriptEditorController controller;
        controller.setHTML(QStringLiteral("<p>body</p>"));
        place(controller, 0);
        controller.insertDivider();
        // The divider takes a line of its own and pushes "body" down. No empty paragraph is left
        // above it, which the HTML check below confirms.
        QCOMPARE(text(controller), QStringLiteral("\u2014\u2014\u2014\nbody"));
        QCOMPARE(controller.lastLoadedHTML(), QStringLiteral("<hr><p>body</p>"));
        place(controller, text(controller).size());
        controller.insertDivider();
        // At the end of the text the divider is followed by an empty line, so the caret has
        // somewhere to go. At the start of "body" that line already existed and none was added.
        QCOMPARE(text(controller), QStringLiteral("\u2014\u2014\u2014\nbody\n\u2014\u2014\u2014\n"));
    }

    void insertingAnImageSplitsTheLine()
    {
        ScriptEditorController controller;
        controller.setHTML(QStringLiteral("<p>abcd</p>"));
        place(controller, 2);
        controller.insertImageFigure(figure);
        QCOMPARE(text(controller), QStringLiteral("ab\n\uFFFC\ncd"));
        QCOMPARE(controller.cursor().position(), 5);
        QCOMPARE(controller.lastLoadedHTML(), QStringLiteral("<p>ab</p>") + figure + QStringLiteral("<p>cd</p>"));
        // Kept as a copy, since the next call could change the controller's own string. HTML that
        // is not a figure has to be refused without leaving a trace in the script.
        const QString before = *controller.lastLoadedHTML();
        controller.insertImageFigure(QStringLiteral("<p>not a figure</p>"));
        QCOMPARE(*controller.lastLoadedHTML(), before);
    }

    void textTypedAfterAMentionIsKept()
    {
        ScriptEditorController controller;
        controller.setHTML(QStringLiteral(
            "<p>Ask <span data-type=\"mention\" data-id=\"u1\" data-value=\"Ana\" class=\"mention\">@Ana</span></p>"));
        QString committed;
        controller.onHTMLChange = [&](const QString &html) { committed = html; };
        // The view clears the mention from the typing format whenever the caret moves; so does this.
        QTextCursor cursor = controller.cursor();
        cursor.movePosition(QTextCursor::End);
        // Text typed at the end would otherwise take the format of the character before it, which
        // is the mention's, and be written as part of the mention. Setting a format on a cursor
        // without a selection affects what is inserted next.
        cursor.setCharFormat(bodyFormat(1.0));
        controller.setCursor(cursor);
        type(controller, QStringLiteral(" today"));
        controller.commitHTML();
        QVERIFY2(committed.endsWith(QStringLiteral("</span> today</p>")), qPrintable(committed));
    }

    void theEditGateKeepsPlaceholders_data()
    {
        QTest::addColumn<int>("from");
        // A length of -1 stands for Backspace at from. A caret of -1 means that the row expects
        // the gate to insert nothing itself, so no new caret position is checked.
        QTest::addColumn<int>("length");
        QTest::addColumn<QString>("replacement");
        QTest::addColumn<QString>("after");
        QTest::addColumn<int>("beeps");
        QTest::addColumn<int>("caret");
        // "ab\n\uFFFC\ncd": the placeholder is at 3.
        QTest::newRow("backspace after it") << 4 << -1 << QString() << QStringLiteral("ab\n\uFFFC\ncd") << 1 << -1;
        // Replaces positions 2 to 5, which are the line break, the placeholder and the next line
        // break. Because the placeholder is inside, the whole edit is refused and not just the
        // part that touches it.
        QTest::newRow("typing over it") << 2 << 3 << QStringLiteral("x") << QStringLiteral("ab\n\uFFFC\ncd") << 1 << -1;
        // Typing at 4 would put "x" on the placeholder's line, so it gets a line of its own. In
        // the result "x" is at 5 and the caret goes after it, at 6.
        QTest::newRow("typing right after it") << 4 << 0 << QStringLiteral("x") << QStringLiteral("ab\n\uFFFC\nx\ncd") << 0 << 6;
        // The mirror case: "x" goes on a new line above, at 3, with the caret at 4, and the
        // placeholder moves down.
        QTest::newRow("typing right before it") << 3 << 0 << QStringLiteral("x") << QStringLiteral("ab\nx\n\uFFFC\ncd") << 0 << 4;
        // The text stays unchanged although the edit is allowed: the gate gives its answer and
        // leaves the insertion to the editor.
        QTest::newRow("typing elsewhere") << 1 << 0 << QStringLiteral("x") << QStringLiteral("ab\n\uFFFC\ncd") << 0 << -1;
    }

    void theEditGateKeepsPlaceholders()
    {
        QFETCH(int, from);
        QFETCH(int, length);
        QFETCH(QString, replacement);
        QFETCH(QString, after);
        QFETCH(int, beeps);
        QFETCH(int, caret);
        ScriptEditorController controller;
        controller.setHTML(QStringLiteral("<p>ab</p>") + figure + QStringLiteral("<p>cd</p>"));
        const bool backspace = length < 0;
        // Backspace removes the character before the caret, so caret 4 becomes the range of length
        // 1 at 3, which is exactly the placeholder.
        const bool allowed = controller.gateEdit(backspace ? from - 1 : from, backspace ? 1 : length, replacement, false);
        QCOMPARE(controller.beepCount(), beeps);
        QCOMPARE(text(controller), after);
        // In these rows the gate has inserted the padded text itself. It must answer false, or the
        // editor would insert the same letter a second time.
        if (caret >= 0) {
            QVERIFY(!allowed);
            QCOMPARE(controller.cursor().position(), caret);
        }
        // While an input method composes beside it, text goes in unpadded.
        QVERIFY(controller.gateEdit(4, 0, QStringLiteral("x"), true));
    }

    // The rules read a window of paragraphs around an edit; they must decide as over the whole text.
    void theEditRulesDecideTheSameOverAWindow()
    {
        ScriptEditorController controller;
        // The text is 18 characters long with placeholders at 3, 5, 11 and 17. This gives two on
        // neighbouring lines, one beside an empty paragraph and one at the very end, where a
        // window could cut off something the rules need.
        controller.setHTML(QStringLiteral("<p>ab</p>") + figure + figure + QStringLiteral("<p>cd</p><p></p>") + figure
                           + QStringLiteral("<p>efg</p>") + figure);
        const QTextDocument &document = *controller.document();
        const ScriptRawBlockEditing::AttributedText whole = ScriptDocumentText::attributedText(document);
        // characterCount includes the paragraph separator that closes the document, so one less is
        // the last position a cursor can take.
        const int last = document.characterCount() - 1;
        // Every start, including the one at the end of the text, is tried with lengths up to 3.
        // That is enough to cover a placeholder together with the line breaks on both sides of it.
        for (int from = 0; from <= whole.length(); ++from) {
            for (int length = 0; from + length <= whole.length() && length <= 3; ++length) {
                // The three cases are a plain deletion, a typed letter and a line break, since a
                // break beside a placeholder may need other padding than a letter.
                for (const QString &replacement : {QString(), QStringLiteral("x"), QStringLiteral("\n")}) {
                    const ScriptRawBlockEditing::Decision expected
                        = ScriptRawBlockEditing::decide(whole, {from, length}, replacement, false);
                    // The window reaches one character past the edit on each side, because the
                    // rules depend on what the edit touches. It is clamped to the document at both
                    // ends.
                    const ScriptDocumentText::TextWindow window = ScriptDocumentText::attributedText(
                        document, std::max(from - 1, 0), std::min(from + length + 1, last));
                    // The window counts from its own start, so the edit is shifted by the offset
                    // on the way in, and the resulting positions are shifted back before they are
                    // compared.
                    ScriptRawBlockEditing::Decision decided = ScriptRawBlockEditing::decide(
                        window.text, {from - window.offset, length}, replacement, false);
                    decided.at += window.offset;
                    decided.caret += window.offset;
                    const QString where = QStringLiteral("at %1, %2 long, %3").arg(from).arg(length).arg(replacement);
                    QVERIFY2(decided.kind == expected.kind, qPrintable(where));
                    // The text and positions are compared only for an insertion; for the other
                    // kinds the kind itself is what is compared.
                    if (expected.kind == ScriptRawBlockEditing::Decision::Kind::Insert) {
                        QCOMPARE(decided.text, expected.text);
                        QCOMPARE(decided.at, expected.at);
                        QCOMPARE(decided.caret, expected.caret);
                    }
                }
            }
        }
        // Counting a stretch counts only the placeholders in it.
        QCOMPARE(ScriptDocumentText::placeholderCount(document), 4);
        // The first stretch holds the placeholder at 3, the second those at 5, 11 and 17. Together
        // they make up the four, so none is counted twice where the stretches meet.
        QCOMPARE(ScriptDocumentText::placeholderCount(document, 0, 4), 1);
        QCOMPARE(ScriptDocumentText::placeholderCount(document, 4, last), 3);
    }

    void theSafetyNetPutsBackALostPlaceholder()
    {
        ScriptEditorController controller;
        controller.setHTML(QStringLiteral("<p>ab</p>") + figure);
        QTextCursor cursor(controller.document());
        cursor.setPosition(0);
        cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        // Edits the document directly and so goes round gateEdit, as an edit that the gate did not
        // see would.
        cursor.removeSelectedText();
        // The beep comes during the removal itself, but the text is put back later, from the event
        // loop. That is why the next check has to wait and this one does not.
        QCOMPARE(controller.beepCount(), 1);
        QTRY_COMPARE(ScriptDocumentText::placeholderCount(*controller.document()), 1);
        // Undo is the writer's own step: it may take an inserted image away again.
        controller.insertImageFigure(figure);
        // Undo takes the new figure away, which also lowers the number of placeholders, yet the
        // count of beeps stays at 1: the controller's own undo must not be taken for a loss.
        controller.undo();
        QCOMPARE(controller.beepCount(), 1);
    }

    void pasteAndDropAreClassified_data()
    {
        QTest::addColumn<QStringList>("types");
        QTest::addColumn<QList<QUrl>>("urls");
        QTest::addColumn<int>("kind"); // -1 none
        QTest::addColumn<QString>("detail");
        const QList<QUrl> none;
        QTest::newRow("text") << QStringList{"text/plain"} << none << -1 << QString();
        // The JPEG is offered first, yet PNG is chosen: the order of preference is the intake's
        // own and not that of the source.
        QTest::newRow("png before jpeg") << QStringList{"image/jpeg", "image/png"} << none << int(ScriptImageIntake::Input::Kind::Image)
                                         << QStringLiteral("image/png");
        QTest::newRow("tiff only") << QStringList{"image/tiff"} << none << int(ScriptImageIntake::Input::Kind::Image)
                                   << QStringLiteral("image/tiff");
        // XdndDirectSave0 is the type of the X direct save protocol, in which the source offers a
        // file that it has yet to write. There is no image to read at that point, so the writer
        // gets a message.
        QTest::newRow("promised file") << QStringList{"XdndDirectSave0"} << none << int(ScriptImageIntake::Input::Kind::Rejected)
                                       << ScriptImageIntake::promisedFileText();
        // The test writes no file at this path, so the decision rests on the name and not on the
        // content.
        QTest::newRow("svg named png") << QStringList{} << QList<QUrl>{QUrl::fromLocalFile("/tmp/x.png")}
                                       << int(ScriptImageIntake::Input::Kind::File) << QStringLiteral("/tmp/x.png");
        // Both files are images by name; it is their number that has them refused, with a message
        // of its own.
        QTest::newRow("two files") << QStringList{}
                                   << QList<QUrl>{QUrl::fromLocalFile("/tmp/a.png"), QUrl::fromLocalFile("/tmp/b.png")}
                                   << int(ScriptImageIntake::Input::Kind::Rejected) << ScriptImageIntake::oneAtATimeText();
        QTest::newRow("a text file") << QStringList{} << QList<QUrl>{QUrl::fromLocalFile("/tmp/a.txt")}
                                     << int(ScriptImageIntake::Input::Kind::Rejected) << ScriptImageIntake::notAnImageText();
        // The name ends in .png, but the address is not a local file, so it is refused rather than
        // fetched.
        QTest::newRow("remote url") << QStringList{} << QList<QUrl>{QUrl("https://example.com/a.png")}
                                    << int(ScriptImageIntake::Input::Kind::Rejected) << ScriptImageIntake::unreadableFileText();
        // This type carries its files in its own data and not as URLs, so the row leaves the URL
        // list empty and expects the path to be read from the data.
        QTest::newRow("gnome copied file") << QStringList{"x-special/gnome-copied-files"} << none
                                           << int(ScriptImageIntake::Input::Kind::File) << QStringLiteral("/tmp/c.jpg");
    }

    void pasteAndDropAreClassified()
    {
        QFETCH(QStringList, types);
        QFETCH(QList<QUrl>, urls);
        QFETCH(int, kind);
        QFETCH(QString, detail);
        QMimeData data;
        for (const QString &type : types) {
            // The data has the action on its first line and the file addresses after it. The other
            // types get meaningless bytes, which shows that they are told apart by type name and
            // not by content.
            if (type == QLatin1String("x-special/gnome-copied-files"))
                data.setData(type, "copy\nfile:///tmp/c.jpg");
            else
                data.setData(type, "bytes");
        }
        // Rows without URLs leave the list unset, so that they are classified by their types
        // alone.
        if (!urls.isEmpty())
            data.setUrls(urls);
        const std::optional<ScriptImageIntake::Input> input = ScriptImageIntake::classify(data);
        // Nothing to take in means that the data is left to the ordinary text paste. The return
        // keeps the checks below from reading an empty optional.
        if (kind < 0) {
            QVERIFY(!input);
            return;
        }
        QVERIFY(input);
        QCOMPARE(int(input->kind), kind);
        // What detail holds depends on the kind: the path of a file, the chosen type of an image
        // or the message of a refusal.
        QCOMPARE(input->kind == ScriptImageIntake::Input::Kind::File    ? input->path
                 : input->kind == ScriptImageIntake::Input::Kind::Image ? input->mimeType
                                                                        : input->message,
                 detail);
    }

    void typingCommitsOnceAfterThePause()
    {
        ScriptEditorController controller;
        controller.setHTML(QString());
        int commits = 0;
        controller.onHTMLChange = [&](const QString &) { ++commits; };
        for (const char *letter : {"a", "b", "c", "d", "e"})
            type(controller, QString::fromLatin1(letter));
        // The event loop has not run since the letters were typed, so a commit here could only
        // have come from the typing itself. The pending flag shows that one is waiting.
        QCOMPARE(commits, 0);
        QVERIFY(controller.hasPendingCommit());
        QTRY_COMPARE(commits, 1);
        QCOMPARE(controller.lastLoadedHTML(), QStringLiteral("<p>abcde</p>"));
        // Leaving within the pause commits at once, and nothing follows later.
        type(controller, QStringLiteral("f"));
        // The end of editing does not wait for the pause: the count is already 2 on return. The
        // pending commit is dropped with it, or the same text would be committed a third time
        // later.
        controller.setEditing(false);
        QCOMPARE(commits, 2);
        QVERIFY(!controller.hasPendingCommit());
    }

    void theEchoNeverReloads()
    {
        ScriptEditorController controller;
        controller.setHTML(QStringLiteral("<p>ab</p>"));
        QSignalSpy reloads(&controller, &ScriptEditorController::reloaded);
        place(controller, 1);
        type(controller, QStringLiteral("x"));
        controller.commitHTML();
        // The host hands back what it was just given. A reload here would clear the undo history
        // and move the caret while the writer is typing, so the signal count and the undo check
        // both guard against it.
        controller.setHTML(*controller.lastLoadedHTML());
        QCOMPARE(reloads.count(), 0);
        QVERIFY(controller.document()->isUndoAvailable());
        // Someone else's HTML waits while the writer types, and arrives once they stop.
        controller.setEditing(true);
        // Different HTML during editing must not replace the writer's text, so the document still
        // reads "axb".
        controller.setHTML(QStringLiteral("<p>theirs</p>"));
        QCOMPARE(text(controller), QStringLiteral("axb"));
        controller.setEditing(false);
        // The test hands the HTML over again once editing has ended. This time it is loaded, and
        // the undo history goes with the old text, so undo cannot bring "axb" back over it.
        controller.setHTML(QStringLiteral("<p>theirs</p>"));
        QCOMPARE(text(controller), QStringLiteral("theirs"));
        QVERIFY(!controller.document()->isUndoAvailable());
    }

    void aScaleChangeKeepsWhatWasJustTyped()
    {
        ScriptEditorController controller;
        controller.setHTML(QStringLiteral("<p>ab</p>"));
        place(controller, 2);
        type(controller, QStringLiteral("c"));
        // The "c" has not been committed yet. If the new scale were applied by reloading the last
        // known HTML, which is still "ab", the letter would be lost.
        controller.setScale(1.6);
        QCOMPARE(text(controller), QStringLiteral("abc"));
        QTextCursor at(controller.document());
        at.setPosition(1);
        // Position 1 reads the format of the "a" before it. 17 * 1.6 is 27.2, which rounds to 27.
        QCOMPARE(at.charFormat().font().pixelSize(), int(std::lround(17 * 1.6)));
        // Another controller keeps its own scale.
        ScriptEditorController other;
        // Made after the first controller was scaled, so a scale kept in shared state would show
        // here as 27 instead of 17.
        other.setHTML(QStringLiteral("<p>ab</p>"));
        QTextCursor otherAt(other.document());
        otherAt.setPosition(1);
        QCOMPARE(otherAt.charFormat().font().pixelSize(), 17);
    }

    // The script is read on the thread pool while the old text is let go of; a pool busy with
    // other work must neither hold a script up nor change what it opens as. A long script is read
    // in parts on the pool as well, so it is opened with the pool free.
    void aScriptOpensTheSameWhateverThePoolIsDoing_data()
    {
        QTest::addColumn<int>("scenes");
        QTest::addColumn<bool>("poolBusy");
        // 600 scenes make a script long enough to be read in parts, so this row checks that the
        // parts are joined in order and without gaps.
        QTest::newRow("long, pool free") << 600 << false;
        QTest::newRow("short, pool free") << 3 << false;
        QTest::newRow("short, pool busy") << 3 << true;
    }
    void aScriptOpensTheSameWhateverThePoolIsDoing()
    {
        QFETCH(int, scenes);
        QFETCH(bool, poolBusy);
        // With figures between stretches.
        QString html;
        for (int i = 0; i < scenes; ++i) {
            html += QStringLiteral("<h2>Scene %1</h2><p>We <strong>open</strong> on the <em>desk</em>, "
                                   "<a href=\"https://example.com/%1\">the link</a> &amp; more.</p>"
                                   "<ul><li><p>shot</p></li></ul>")
                        .arg(i);
            // True for scenes 1, 201 and 401, so the long script has three figures and the short
            // one has a single figure, with text both before and after it.
            if (i % 200 == 1)
                html += figure;
        }
        ScriptEditorController controller;
        // Gives the controller an old text to let go of, so that the load under test replaces
        // something.
        controller.reload(QStringLiteral("<p>the old text</p>"));

        QThreadPool *pool = QThreadPool::globalInstance();
        const int threads = pool->maxThreadCount();
        QSemaphore blockers;
        // Workers report here that they are running, while blockers keeps them from ending.
        QSemaphore started;
        std::atomic_bool gaveUp = false;
        std::thread watchdog;
        // Declared after the semaphores and the thread, so it runs before they are destroyed, also
        // when a failed check returns early. The pool's tasks and the watchdog use these locals by
        // reference, and destroying a thread that was not joined would end the program.
        const auto freePool = qScopeGuard([&] {
            if (!poolBusy)
                return;
            // One permit for each worker and one for the watchdog: with 8 pool threads that makes
            // 9. The watchdog is joined first, then the pool is waited for, so it is idle again
            // for the next row.
            blockers.release(threads + 1);
            watchdog.join();
            pool->waitForDone();
        });
        if (poolBusy) {
            for (int i = 0; i < threads; ++i) {
                pool->start([&] {
                    started.release();
                    blockers.acquire();
                });
            }
            // Waits until every worker is really running. Without this the load could start while
            // a pool thread was still free, and the row would not test a busy pool.
            started.acquire(threads);
            // Should the load wait for the pool, the pool is let go after a while, and that is noted.
            watchdog = std::thread([&] {
                // The wait is in milliseconds, so ten seconds. Getting the permit means that the
                // test is over. Running out of time frees the workers, so a load that waits for
                // the pool ends in a failed check and not in a hang.
                if (!blockers.tryAcquire(1, 10000)) {
                    gaveUp = true;
                    blockers.release(threads);
                }
            });
        }
        controller.reload(html);
        // The load came back while the workers were still held, so it did not need them.
        QVERIFY(!gaveUp);
        QVERIFY(!controller.document()->isUndoAvailable());
        // The expected text comes from a plain document loaded step by step on this thread,
        // without the controller, and so does not depend on the pool.
        QCOMPARE(controller.document()->toPlainText(), [&] {
            QTextDocument document;
            ScriptDocumentText::load(document, ScriptHTMLDeserializer::blocks(html), 1.0);
            return document.toPlainText();
        }());
        controller.commitHTML();
        // Plain text would not show lost marks, links or figures, so the committed HTML is
        // compared as well.
        QCOMPARE(*controller.lastLoadedHTML(), roundTrip(html));
    }

    void wordsAndReadingTime_data()
    {
        QTest::addColumn<qint64>("words");
        QTest::addColumn<QString>("time");
        QTest::newRow("none") << qint64(0) << QStringLiteral("0s");
        QTest::newRow("one") << qint64(1) << QStringLiteral("0s");
        // The rate is 220 words a minute, and parts of a second are dropped: 219 * 60 / 220 is
        // 59.7 and shows as 59s.
        QTest::newRow("219") << qint64(219) << QStringLiteral("59s");
        QTest::newRow("220") << qint64(220) << QStringLiteral("1m 0s");
        QTest::newRow("250") << qint64(250) << QStringLiteral("1m 8s");
        // 3000 * 60 / 220 is 818 whole seconds, which is 13 minutes and 38 seconds.
        QTest::newRow("3000") << qint64(3000) << QStringLiteral("13m 38s");
    }

    void wordsAndReadingTime()
    {
        QFETCH(qint64, words);
        QFETCH(QString, time);
        QCOMPARE(ScriptWordCount::readingTime(words), time);
        // The item's text is two words, but the line says 3: a bulleted item counts one more than
        // its text. Three words take less than a second, hence "~0s".
        QCOMPARE(ScriptWordCount::line(QStringLiteral("<ul><li><p>two words</p></li></ul>")),
                 QStringLiteral("3 words \u00B7 ~0s"));
    }
};

// Supplies main with an application object, which the fonts, the timers behind the commit pause
// and the waiting checks need.
QTEST_MAIN(TestScriptEditorText)
#include "tst_scripteditortext.moc"
