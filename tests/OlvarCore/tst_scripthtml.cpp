/*
 * Checks the reading of script HTML into blocks and the writing of blocks back to HTML. The tests
 * go three ways: read and write twice, read only against blocks built by hand, and write only from
 * such blocks. The reader gives each block a fresh ID, so blocks are compared after withoutIDs,
 * while HTML strings are compared as they are. A _data slot fills the columns that the slot of the
 * same name fetches, so a column's name and type must change in both.
 */
#include "OlvarCore/Script/ScriptHTMLDeserializer.h"
#include "OlvarCore/Script/ScriptHTMLSerializer.h"

#include "ScriptBlockIDs.h"

#include <QRegularExpression>
#include <QSet>
#include <QTest>

namespace {
using Blocks = QList<ScriptBlock>;
using Runs = QList<InlineRun>;

// The empty first argument leaves the block without an ID, so that it can equal a block that has
// gone through withoutIDs.
ScriptBlock block(ScriptBlockKind kind, Runs runs = {}, Blocks children = {}, bool checked = false)
{
    return ScriptBlock({}, std::move(kind), std::move(runs), std::move(children), checked);
}

// List and to-do items are expected as paragraphs too, which is why the checked flag can be passed
// here.
ScriptBlock paragraph(Runs runs, bool checked = false)
{
    return block(ScriptBlockKind::paragraph(), std::move(runs), {}, checked);
}

InlineRun run(const QString &text, InlineMarks marks = {})
{
    return InlineRun::withText(text, marks);
}

// The optionals are handed on untouched, so a row can tell an absent attribute from an empty one.
// The text stays empty: the "@x" inside a mention span is not expected in the run.
InlineRun mention(std::optional<QString> id, std::optional<QString> value)
{
    return InlineRun({}, {}, std::nullopt, std::move(id), std::move(value), std::nullopt);
}

using ScriptBlockIDs::withoutIDs;
} // namespace

class TestScriptHTML : public QObject
{
    Q_OBJECT

private slots:
    // What a stored script becomes after one read and write: what is kept and what is
    // normalised. A second read and write changes nothing more.
    void roundTrip_data()
    {
        // The "written" text must itself be stable, because roundTrip reads it again and expects
        // the same text back.
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("written");
        // Mixed quote styles and a stray space before the bracket make any rebuilding of the tag
        // show up as a difference.
        const QString figure = R"(<figure data-type='image' data-image-id="7"><img src="u" ></figure>)";

        QTest::newRow("blank") << "  \n "
                               << "<p></p>";
        QTest::newRow("plain text") << "Hello world"
                                    << "<p>Hello world</p>";
        // Text that is not blank keeps the spaces at both its ends, unlike the blank text between
        // blocks, which vanishes.
        QTest::newRow("text between blocks keeps its spaces") << "<p>a</p> tail <p>b</p>"
                                                              << "<p>a</p><p> tail </p><p>b</p>";
        QTest::newRow("top-level text split by a comment is one paragraph") << "a<!-- c -->b<p>c</p>"
                                                                            << "<p>ab</p><p>c</p>";
        QTest::newRow("white space between blocks dropped") << "<p>a</p>\n  <p>b</p>"
                                                            << "<p>a</p><p>b</p>";
        // Level 5 comes out as 3. The upper-case H2 is recognised and written in lower case.
        QTest::newRow("headings clamp to three levels") << "<h1>A</h1><H2>B</H2><h5>C</h5>"
                                                        << "<h1>A</h1><h2>B</h2><h3>C</h3>";
        QTest::newRow("div, quote and divider") << "<div>x</div><blockquote>q</blockquote><HR>"
                                                << "<p>x</p><blockquote>q</blockquote><hr>";
        // The source has strong outside em and the result has them swapped: the writer nests by
        // its own order, not by that of the source.
        QTest::newRow("nested marks in fixed order") << "<p><strong><em>x</em></strong></p>"
                                                     << "<p><em><strong>x</strong></em></p>";
        QTest::newRow("mark synonyms")
            << "<p><b>b</b><i>i</i><del>d</del><strike>s</strike><mark>m</mark><code>c</code></p>"
            << "<p><strong>b</strong><em>i</em><s>d</s><s>s</s><mark>m</mark><code>c</code></p>";
        QTest::newRow("runs are not merged") << "<p><b>a</b><b>b</b></p>"
                                             << "<p><strong>a</strong><strong>b</strong></p>";
        QTest::newRow("link outside marks") << "<p><b><a href='https://x.test/?a=1&amp;b=2'>y</a></b></p>"
                                            << R"(<p><a href="https://x.test/?a=1&amp;b=2"><strong>y</strong></a></p>)";
        // An empty href counts as no link, just as the empty style in the next row leaves no span.
        QTest::newRow("empty link dropped") << "<p><a href=''>z</a></p>"
                                            << "<p>z</p>";
        QTest::newRow("styled span inside marks")
            << "<p><u><span style='color: red'>r</span></u><span style=''>s</span></p>"
            << R"(<p><u><span style="color: red">r</span></u>s</p>)";
        // The strong is lost, and the visible text is built from "@" and data-value.
        QTest::newRow("mention ignores surrounding marks")
            << R"(<p><strong><span data-type="mention" data-id="u1" data-value="Ann">@Ann</span></strong></p>)"
            << R"(<p><span data-type="mention" data-id="u1" data-value="Ann" class="mention">@Ann</span></p>)";
        // Only li children become items, so the loose text and the paragraph are dropped. A
        // numbered list does not write data-checked.
        QTest::newRow("bulleted and numbered lists")
            << "<ul><li>a</li>skip<p>skip</p></ul><ol><li data-checked='true'>n</li></ol>"
            << "<ul><li>a</li></ul><ol><li>n</li></ol>";
        // One item with data-checked turns the whole list into to-dos, so "b", which has none, is
        // written as false.
        QTest::newRow("to-dos") << "<ul><li data-checked='true'>a</li><li>b</li></ul>"
                                << R"(<ul><li data-checked="true">a</li><li data-checked="false">b</li></ul>)";
        QTest::newRow("empty list") << "<ul></ul>"
                                    << "<ul></ul>";
        // Items hold only inline runs, so the inner list survives as text, set off by a space.
        QTest::newRow("nested list flattens into its item") << "<ul><li>a<ul><li>b</li></ul></li></ul>"
                                                            << "<ul><li>a b</li></ul>";
        QTest::newRow("caption inside a paragraph keeps its words apart")
            << "<p>a<figure><img src='u'/><figcaption>cap</figcaption></figure>b</p>"
            << "<p>a cap b</p>";
        // References must be decoded exactly once: "&amp;lt;" becomes the text "&lt;" and is
        // escaped back to "&amp;lt;". Decoding twice would turn the user's text into a real
        // less-than sign.
        QTest::newRow("literal reference text survives a save")
            << "<p>&amp;lt;b&amp;gt; &amp;nbsp; &amp;amp;amp;</p><pre><code>&amp;lt;</code></pre>"
            << "<p>&amp;lt;b&amp;gt; &amp;nbsp; &amp;amp;amp;</p><pre><code>&amp;lt;</code></pre>";
        // The hexadecimal reference 41 is the letter A. On writing, "&copy;" stays the character
        // itself and only the literal ampersand is escaped again.
        QTest::newRow("raw table keeps literal and named references")
            << "<table><tr><td>&amp;copy; &copy; &#X41;</td></tr></table>"
            << QString::fromUtf8("<table><tr><td>&amp;copy; \u00A9 A</td></tr></table>");
        QTest::newRow("toggle drops loose text")
            << "<details><summary>T</summary>loose<p>a</p><details><summary>U</summary></details></details>"
            << "<details><summary>T</summary><p>a</p><details><summary>U</summary></details></details>";
        // Spaces and line breaks inside code are kept, while the bold tag goes and leaves its
        // text.
        QTest::newRow("code block") << "<pre><code>a &lt; b\n  <b>c</b></code></pre>"
                                    << "<pre><code>a &lt; b\n  c</code></pre>";
        // The bare ampersand in "Q&A" is accepted and comes out escaped. Double quotes are escaped
        // in text too, the apostrophe is not.
        QTest::newRow("entities decoded, then escaped again")
            << "<p>&nbsp;&copy; &lt;tag&gt; Q&A \"q\" it's</p>"
            << QString::fromUtf8("<p> \u00A9 &lt;tag&gt; Q&amp;A &quot;q&quot; it's</p>");
        QTest::newRow("figure kept byte for byte") << "<p>a</p>\n" + figure + "\n<p>b</p>"
                                                   << "<p>a</p>" + figure + "<p>b</p>";
        // Unlike the image figure, a table is rebuilt from its parsed form, so its single quotes
        // become double ones.
        QTest::newRow("table re-serialised") << "<table class='t'><tr><td>1 &amp; 2</td></tr></table>"
                                             << R"(<table class="t"><tr><td>1 &amp; 2</td></tr></table>)";
        // The bold element stands outside any block, so it becomes a raw block of its own and is
        // not rewritten as strong.
        QTest::newRow("top-level inline element stays raw") << "Hello <b>world</b>"
                                                            << "<p>Hello </p><b>world</b>";
        QTest::newRow("script element is carried as text") << "<script>alert(1)</script>"
                                                           << "<script>alert(1)</script>";
        QTest::newRow("office markup with prefixes") << "<p>a<o:p></o:p></p>"
                                                     << "<p>a</p>";
        // The line break between the paragraphs survives here, though it would be dropped between
        // readable blocks, because the whole stretch stays one piece. Only the blank at its end is
        // trimmed.
        QTest::newRow("malformed stretch kept whole") << "<p>ok</p>\n<p>unclosed "
                                                      << "<p>ok</p>\n<p>unclosed";
        QTest::newRow("malformed stretch stops at a figure") << "<p>bad</b>" + figure + "<p>good</p>"
                                                             << "<p>bad</b>" + figure + "<p>good</p>";
        QTest::newRow("line break keeps words apart") << "<p>Hello<br>world</p>"
                                                      << "<p>Hello world</p>";
        // A space is added only where neither side has white space already: "Hello " keeps its one
        // space, and the line break before "b" serves as the separator.
        QTest::newRow("line break next to a space adds none") << "<p>Hello <br/>world</p><p>a<br>\nb</p>"
                                                              << "<p>Hello world</p><p>a\nb</p>";
        QTest::newRow("line breaks at the edges add none") << "<p><br>a<br><br></p>"
                                                           << "<p>a</p>";
        // The space goes to the run after the break, inside its mark.
        QTest::newRow("line break across marks") << "<p><b>Hello</b><br><i>world</i></p>"
                                                 << "<p><strong>Hello</strong><em> world</em></p>";
        QTest::newRow("line break before a mention")
            << "<p>Hi<br><span data-type='mention' data-id='u' data-value='A'>x</span></p>"
            << R"(<p>Hi <span data-type="mention" data-id="u" data-value="A" class="mention">@A</span></p>)";
        // Outside a paragraph the break does not turn into a space: it is a raw block that splits
        // the text into two paragraphs.
        QTest::newRow("top-level line break") << "Hello<br>world"
                                              << "<p>Hello</p><br><p>world</p>";
    }
    void roundTrip()
    {
        QFETCH(QString, html);
        QFETCH(QString, written);
        const Blocks blocks = ScriptHTMLDeserializer::blocks(html);
        QCOMPARE(ScriptHTMLSerializer::html(blocks), written);
        // Reading the expected text is the same as reading the actual output, since a mismatch in
        // the comparison above has already ended the test.
        const Blocks again = ScriptHTMLDeserializer::blocks(written);
        QCOMPARE(ScriptHTMLSerializer::html(again), written);
    }

    // Markup that cannot be parsed is kept whole as one raw block, never dropped or thrown on.
    void unparsableStretchIsKeptVerbatim_data()
    {
        // The input is also the expected result, so one column is enough. A row should not end in
        // a blank, which would be trimmed.
        QTest::addColumn<QString>("html");
        QTest::newRow("lone less-than") << "<";
        QTest::newRow("stray end tag") << "</p>";
        QTest::newRow("open figure") << "<figure data-type='image'";
        QTest::newRow("control character") << QString("<p>a") + QChar(1) + "</p>";
        // DC00 is the second half of a surrogate pair and is no character on its own.
        QTest::newRow("lone surrogate") << QString("<p>") + QChar(0xDC00) + "</p>";
        QTest::newRow("doctype") << "<!DOCTYPE html><p>x</p>";
        // All 2000 tags are closed properly, so the depth alone makes this text unreadable.
        QTest::newRow("nesting too deep") << QString("<div>").repeated(2000) + QString("</div>").repeated(2000);
    }
    void unparsableStretchIsKeptVerbatim()
    {
        QFETCH(QString, html);
        const Blocks blocks = ScriptHTMLDeserializer::blocks(html);
        QCOMPARE(withoutIDs(blocks), Blocks{block(ScriptBlockKind::rawHTML(html))});
        QCOMPARE(ScriptHTMLSerializer::html(blocks), html);
    }

    // Looks at the blocks themselves for differences that the written HTML hides. A mention
    // without an ID, for example, is written with an empty data-id, just as one with an empty ID
    // would be.
    void readsBlocks_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<Blocks>("expected");
        QTest::newRow("empty") << "" << Blocks{paragraph({})};
        // Only the value "true" checks an item; "yes" leaves it unchecked.
        QTest::newRow("to-do items carry checked")
            << "<ul><li data-checked='true'>a</li><li data-checked='yes'>b</li></ul>"
            << Blocks{block(ScriptBlockKind::todoList(), {}, {paragraph({run("a")}, true), paragraph({run("b")})})};
        // The paragraph does not become an item, yet its attribute still decides the kind of the
        // list.
        QTest::newRow("data-checked on any child makes a to-do list")
            << "<ul><p data-checked='true'>x</p><li>a</li></ul>"
            << Blocks{block(ScriptBlockKind::todoList(), {}, {paragraph({run("a")})})};
        QTest::newRow("numbered items are never checked")
            << "<ol><li data-checked='true'>a</li></ol>"
            << Blocks{block(ScriptBlockKind::numberedList(), {}, {paragraph({run("a")})})};
        QTest::newRow("mention without attributes")
            << "<p><span data-type='mention'>@x</span></p>" << Blocks{paragraph({mention(std::nullopt, std::nullopt)})};
        // A code block holds one run with empty text here, whereas an empty paragraph holds no
        // run.
        QTest::newRow("code block run even when empty")
            << "<pre></pre>" << Blocks{block(ScriptBlockKind::codeBlock(), {run("")})};
        // The first summary gives the toggle its text even when it follows other children. The
        // second is dropped and does not become a child.
        QTest::newRow("toggle without summary takes the first summary only")
            << "<details><p>a</p><summary>S</summary><summary>T</summary></details>"
            << Blocks{block(ScriptBlockKind::toggle(), {run("S")}, {paragraph({run("a")})})};
        // The caption stays a run of its own, with the separating space at its start.
        QTest::newRow("figure inside a paragraph keeps only its caption")
            << "<p>a<figure data-type='image'><img src='u'/><figcaption>cap</figcaption></figure></p>"
            << Blocks{paragraph({run("a"), run(" cap")})};
        // The two absent values between link and style are the mention's ID and value. The inner
        // "y" gets bold on top of the link and style it inherits.
        QTest::newRow("inherited link and style apply inside")
            << "<p><a href='l'><span style='s'>x<b>y</b></span></a></p>"
            << Blocks{paragraph({InlineRun("x", {}, "l", std::nullopt, std::nullopt, "s"),
                                 InlineRun("y", InlineMarks::bold, "l", std::nullopt, std::nullopt, "s")})};
    }
    void readsBlocks()
    {
        QFETCH(QString, html);
        QFETCH(Blocks, expected);
        QCOMPARE(withoutIDs(ScriptHTMLDeserializer::blocks(html)), expected);
    }

    void everyReadGivesFreshUpperCaseIDs()
    {
        const QString html = "<ul><li>a</li><li>b</li></ul><p>c</p>";
        QStringList ids;
        // Both calls append to the same list, so that IDs from separate reads can be compared with
        // each other.
        ScriptBlockIDs::collect(ScriptHTMLDeserializer::blocks(html), ids);
        ScriptBlockIDs::collect(ScriptHTMLDeserializer::blocks(html), ids);
        // One read gives four blocks: the list, its two items and the paragraph. Two reads make
        // eight, and the set below must be as large, or an ID was repeated.
        QCOMPARE(ids.size(), 8);
        QCOMPARE(QSet<QString>(ids.begin(), ids.end()).size(), 8);
        static const QRegularExpression uuid("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$");
        for (const QString &id : ids)
            QVERIFY2(uuid.match(id).hasMatch(), qPrintable(id));
    }

    // Blocks built by hand can take shapes that reading would not give, such as a heading of level
    // 0.
    void writesBlocks_data()
    {
        QTest::addColumn<Blocks>("blocks");
        QTest::addColumn<QString>("html");
        const InlineMarks all = InlineMarks::bold | InlineMarks::italic | InlineMarks::underline
            | InlineMarks::strikethrough | InlineMarks::code | InlineMarks::highlight;
        // No blocks give an empty text, but an empty text reads back as one empty paragraph.
        QTest::newRow("nothing") << Blocks{} << "";
        QTest::newRow("heading levels clamp")
            << Blocks{block(ScriptBlockKind::heading(0), {run("a")}), block(ScriptBlockKind::heading(5))}
            << "<h1>a</h1><h3></h3>";
        QTest::newRow("escaping") << Blocks{paragraph({run("a < b & \"c\" 'd'")})}
                                  << "<p>a &lt; b &amp; &quot;c&quot; 'd'</p>";
        // Has every mark, a link and a style at once, which fixes the whole order from the link
        // outside to the styled span inside.
        QTest::newRow("full nesting order")
            << Blocks{paragraph({InlineRun("t", all, "x", std::nullopt, std::nullopt, "color: red")})}
            << R"(<p><a href="x"><s><code><mark><u><em><strong><span style="color: red">t</span></strong></em></u></mark></code></s></a></p>)";
        QTest::newRow("empty text writes nothing") << Blocks{paragraph({run("", InlineMarks::bold)})} << "<p></p>";
        // A value alone is enough to make the run a mention. Its text, mark and link are then
        // ignored, and the absent ID is written as empty.
        QTest::newRow("mention with absent id and marks")
            << Blocks{paragraph({InlineRun("t", InlineMarks::bold, "l", std::nullopt, "A&B", std::nullopt)})}
            << R"(<p><span data-type="mention" data-id="" data-value="A&amp;B" class="mention">@A&amp;B</span></p>)";
        // The item's kind, children and checked flag leave no trace in the result.
        QTest::newRow("list items write only their runs")
            << Blocks{block(ScriptBlockKind::numberedList(), {},
                            {block(ScriptBlockKind::quote(), {run("a")}, {paragraph({run("lost")})}, true)})}
            << "<ol><li>a</li></ol>";
        QTest::newRow("empty toggle") << Blocks{block(ScriptBlockKind::toggle())}
                                      << "<details><summary></summary></details>";
        // Code takes only plain text: the bold is dropped, the mention becomes "@Ann", and the
        // less-than sign is still escaped.
        QTest::newRow("code block from plain text")
            << Blocks{block(ScriptBlockKind::codeBlock(), {run("if a<b", InlineMarks::bold), mention("u", "Ann")})}
            << "<pre><code>if a&lt;b@Ann</code></pre>";
        // Both kinds ignore their runs, and the raw text is written without escaping.
        QTest::newRow("raw and divider verbatim")
            << Blocks{block(ScriptBlockKind::rawHTML("<table></table>"), {run("x")}),
                      block(ScriptBlockKind::divider(), {run("x")})}
            << "<table></table><hr>";
    }
    void writesBlocks()
    {
        QFETCH(Blocks, blocks);
        QFETCH(QString, html);
        QCOMPARE(ScriptHTMLSerializer::html(blocks), html);
    }

    // The kind of a to-do list is stored only in its items' data-checked attributes. Without items
    // nothing tells it from a bulleted list.
    void emptyToDoListReadsBackAsBulleted()
    {
        const QString html = ScriptHTMLSerializer::html({block(ScriptBlockKind::todoList())});
        QCOMPARE(withoutIDs(ScriptHTMLDeserializer::blocks(html)), Blocks{block(ScriptBlockKind::bulletedList())});
    }
};

// Runs without a GUI application, so no display is needed. The moc include must follow because the
// Q_OBJECT class is declared in a source file.
QTEST_GUILESS_MAIN(TestScriptHTML)
#include "tst_scripthtml.moc"
