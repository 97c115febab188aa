/*
 * Builds one HTML string by appending to a single buffer that is passed down by reference. html()
 * hands the blocks in order to appendBlock, which picks the element from the kind and sends the
 * runs on to appendRun. Toggles recurse into their children as full blocks, while lists write
 * theirs as items made from runs. Text and attribute values go through appendEscaped; raw markup
 * bypasses it and comes out unchanged.
 */
#include "OlvarCore/Script/ScriptHTMLSerializer.h"

#include "OlvarCore/Script/HTMLEscaping.h"

#include <algorithm>
#include <array>
#include <utility>

namespace ScriptHTMLSerializer {

namespace {
// Text, attribute values and code share one escaping.
void appendEscaped(QString &out, QStringView text)
{
    // Quotes are escaped in plain text too, so the same output also fits inside the double-quoted
    // attributes written below.
    HTMLEscaping::append(out, text, HTMLEscaping::Quotes::Escaped);
}

void appendRun(QString &out, const InlineRun &run)
{
    // A mention is written from its id and value alone: the run's text, marks, link and style play
    // no part. A missing id or value becomes an empty attribute.
    if (run.isMention()) {
        const QString id = run.mentionID.value_or(QString());
        const QString value = run.mentionValue.value_or(QString());
        out += u"<span data-type=\"mention\" data-id=\"";
        appendEscaped(out, id);
        out += u"\" data-value=\"";
        appendEscaped(out, value);
        out += u"\" class=\"mention\">@";
        appendEscaped(out, value);
        out += u"</span>";
        return;
    }
    // Leaving before a tag is opened keeps an empty run from producing empty elements.
    if (run.text.isEmpty())
        return;

    // Innermost first: text, span, strong, em, u, mark, code, s, a.
    using Tag = std::pair<InlineMarks, QStringView>;
    static constexpr std::array marks{Tag{InlineMarks::bold, u"strong"}, Tag{InlineMarks::italic, u"em"},
                                      Tag{InlineMarks::underline, u"u"}, Tag{InlineMarks::highlight, u"mark"},
                                      Tag{InlineMarks::code, u"code"},   Tag{InlineMarks::strikethrough, u"s"}};
    const bool link = run.linkURL && !run.linkURL->isEmpty();
    if (link) {
        out += u"<a href=\"";
        appendEscaped(out, *run.linkURL);
        out += u"\">";
    }
    // Opening walks the table backwards and closing walks it forwards, which keeps the tags
    // properly nested. A bold italic run opens em, then strong, and closes strong, then em.
    for (auto it = marks.rbegin(); it != marks.rend(); ++it) {
        if (run.marks.contains(it->first)) {
            out += QLatin1Char('<');
            out += it->second;
            out += QLatin1Char('>');
        }
    }
    const bool styled = run.style && !run.style->isEmpty();
    if (styled) {
        out += u"<span style=\"";
        appendEscaped(out, *run.style);
        out += u"\">";
    }
    appendEscaped(out, run.text);
    if (styled)
        out += u"</span>";
    for (const auto &[mark, tag] : marks) {
        if (run.marks.contains(mark)) {
            out += u"</";
            out += tag;
            out += QLatin1Char('>');
        }
    }
    if (link)
        out += u"</a>";
}

void appendRuns(QString &out, const QList<InlineRun> &runs)
{
    for (const InlineRun &run : runs)
        appendRun(out, run);
}

void appendElement(QString &out, QStringView tag, const QList<InlineRun> &runs)
{
    out += QLatin1Char('<');
    out += tag;
    out += QLatin1Char('>');
    appendRuns(out, runs);
    out += u"</";
    out += tag;
    out += QLatin1Char('>');
}

// Items are written from their runs whatever their own kind; their children have no place in
// a list item.
void appendList(QString &out, QStringView tag, const ScriptBlock &list, bool withChecked)
{
    out += QLatin1Char('<');
    out += tag;
    out += QLatin1Char('>');
    for (const ScriptBlock &item : list.children) {
        // To-do and bulleted lists share the ul tag, so the attribute is written for unchecked
        // items as well; it is what tells the two apart.
        if (withChecked)
            out += item.checked ? u"<li data-checked=\"true\">" : u"<li data-checked=\"false\">";
        else
            out += u"<li>";
        appendRuns(out, item.runs);
        out += u"</li>";
    }
    out += u"</";
    out += tag;
    out += QLatin1Char('>');
}

void appendBlock(QString &out, const ScriptBlock &block)
{
    using Case = ScriptBlockKind::Case;
    switch (block.kind.kindCase()) {
    case Case::Paragraph:
        appendElement(out, u"p", block.runs);
        break;
    case Case::Heading: {
        // Levels outside 1 to 3 are pulled to the nearest end: 0 gives h1 and 5 gives h3.
        const QString tag = QStringLiteral("h%1").arg(std::clamp<qint64>(block.kind.level(), 1, 3));
        appendElement(out, tag, block.runs);
        break;
    }
    case Case::BulletedList:
        appendList(out, u"ul", block, false);
        break;
    case Case::NumberedList:
        appendList(out, u"ol", block, false);
        break;
    case Case::TodoList:
        appendList(out, u"ul", block, true);
        break;
    case Case::Toggle:
        out += u"<details><summary>";
        appendRuns(out, block.runs);
        out += u"</summary>";
        // Children may be of any kind, further toggles included, so the recursion goes as deep as
        // the toggles are nested.
        for (const ScriptBlock &child : block.children)
            appendBlock(out, child);
        out += u"</details>";
        break;
    case Case::Quote:
        appendElement(out, u"blockquote", block.runs);
        break;
    case Case::Divider:
        out += u"<hr>";
        break;
    case Case::CodeBlock:
        out += u"<pre><code>";
        // The text comes from plainText() and not through appendRun, so no mark, link or style
        // tags end up inside the code.
        appendEscaped(out, block.plainText());
        out += u"</code></pre>";
        break;
    case Case::RawHTML:
        // Escaping here would turn the stored tags into visible text.
        out += block.kind.rawMarkup();
        break;
    }
}
} // namespace

QString html(const QList<ScriptBlock> &blocks)
{
    QString out;
    for (const ScriptBlock &block : blocks)
        appendBlock(out, block);
    return out;
}

} // namespace ScriptHTMLSerializer
