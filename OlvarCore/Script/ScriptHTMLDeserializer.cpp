#include "OlvarCore/Script/ScriptHTMLDeserializer.h"

#include "OlvarCore/Script/DOMParser.h"
#include "OlvarCore/Script/ScriptImageBlock.h"
#include "OlvarCore/Script/TopLevelCuts.h"
#include "OlvarCore/Text/UnicodeText.h"

#include <QRandomGenerator>
#include <QSet>
#include <QThread>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <array>
#include <cstring>
#include <numeric>

namespace ScriptHTMLDeserializer {

namespace {
using ElementRef = std::shared_ptr<DOMElement>;

// A random (version 4) UUID in upper case. Ids only need to be unique within a loaded document,
// so the process's seeded generator serves; it spares a system call for every block.
QString newBlockID()
{
    std::array<quint32, 4> words;
    QRandomGenerator::global()->fillRange(words.data(), words.size());
    std::array<uchar, 16> bytes;
    std::memcpy(bytes.data(), words.data(), bytes.size());
    bytes[6] = uchar((bytes[6] & 0x0F) | 0x40);
    bytes[8] = uchar((bytes[8] & 0x3F) | 0x80);
    static constexpr char16_t hex[] = u"0123456789ABCDEF";
    QString id(36, Qt::Uninitialized);
    QChar *out = id.data();
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            *out++ = u'-';
        *out++ = hex[bytes[i] >> 4];
        *out++ = hex[bytes[i] & 0x0F];
    }
    return id;
}

ScriptBlock makeBlock(ScriptBlockKind kind, QList<InlineRun> runs = {}, QList<ScriptBlock> children = {},
                      bool checked = false)
{
    return ScriptBlock(newBlockID(), std::move(kind), std::move(runs), std::move(children), checked);
}

ScriptBlock emptyParagraph()
{
    return makeBlock(ScriptBlockKind::paragraph());
}

// The formatting that an element passes down to the text below it.
struct Inherited
{
    InlineMarks marks;
    std::optional<QString> link;
    std::optional<QString> style;
};

bool startsWithWhitespace(const QString &text)
{
    return !text.isEmpty() && UnicodeText::isWhitespaceOrNewline(UnicodeText::scalarAt(text, 0));
}

bool endsWithWhitespace(const QString &text)
{
    return !text.isEmpty()
        && UnicodeText::isWhitespaceOrNewline(
            UnicodeText::scalarAt(text, UnicodeText::previousScalarIndex(text, text.size())));
}

// Collects the runs of one block. A block holds no line breaks and no nested blocks, so a <br>, or
// a block flattened into its parent's text (a nested list, a caption), would leave the words on
// either side touching ("Hello<br>world" would be written back as "Helloworld"); a single space
// at such a seam keeps them apart.
class RunBuilder
{
public:
    void addText(const QString &decoded, const Inherited &inherited)
    {
        if (decoded.isEmpty())
            return;
        QString text = decoded;
        if (takeSeam() && !startsWithWhitespace(text))
            text.prepend(QLatin1Char(' '));
        m_runs.append(
            InlineRun(std::move(text), inherited.marks, inherited.link, std::nullopt, std::nullopt, inherited.style));
    }

    void addMention(const DOMElement &element)
    {
        if (takeSeam())
            m_runs.append(InlineRun::withText(QStringLiteral(" ")));
        m_runs.append(InlineRun(QString(), InlineMarks(), std::nullopt, element.attribute(u"data-id"),
                                element.attribute(u"data-value"), std::nullopt));
    }

    void seam() { m_pendingBreak = true; }
    void reserve(qsizetype runs) { m_runs.reserve(runs); }

    QList<InlineRun> take() { return std::move(m_runs); }

private:
    // Whether a break lies between the previous run and the one being added with no white
    // space of its own on the near side.
    bool takeSeam()
    {
        const bool pending = std::exchange(m_pendingBreak, false);
        if (!pending || m_runs.isEmpty())
            return false;
        const InlineRun &previous = m_runs.last();
        return previous.isMention() || !endsWithWhitespace(previous.text);
    }

    QList<InlineRun> m_runs;
    bool m_pendingBreak = false;
};

// Elements that stand on lines of their own when a browser shows them.
bool isBlockElement(const QString &lowerTag)
{
    static const QSet<QString> names{
        u"address"_qs, u"article"_qs, u"aside"_qs,      u"blockquote"_qs, u"dd"_qs,     u"details"_qs, u"div"_qs,
        u"dl"_qs,      u"dt"_qs,      u"figcaption"_qs, u"figure"_qs,     u"footer"_qs, u"h1"_qs,      u"h2"_qs,
        u"h3"_qs,      u"h4"_qs,      u"h5"_qs,         u"h6"_qs,         u"header"_qs, u"hr"_qs,      u"li"_qs,
        u"main"_qs,    u"nav"_qs,     u"ol"_qs,         u"p"_qs,          u"pre"_qs,    u"section"_qs, u"summary"_qs,
        u"table"_qs,   u"td"_qs,      u"th"_qs,         u"tr"_qs,         u"ul"_qs,
    };
    return names.contains(lowerTag);
}

void collectRuns(const QList<DOMNode> &nodes, const Inherited &inherited, RunBuilder &builder)
{
    for (const DOMNode &node : nodes) {
        if (node.isText()) {
            builder.addText(node.textValue(), inherited);
            continue;
        }
        const DOMElement &element = *node.elementValue();
        if (element.attribute(u"data-type") == u"mention") {
            builder.addMention(element);
            continue;
        }
        const QString tag = element.tag.toLower();
        if (tag == u"br") {
            builder.seam();
            continue;
        }
        const bool flattensBlock = isBlockElement(tag);
        if (flattensBlock)
            builder.seam();
        Inherited inner = inherited;
        if (tag == u"strong" || tag == u"b")
            inner.marks.insert(InlineMarks::bold);
        else if (tag == u"em" || tag == u"i")
            inner.marks.insert(InlineMarks::italic);
        else if (tag == u"u")
            inner.marks.insert(InlineMarks::underline);
        else if (tag == u"s" || tag == u"strike" || tag == u"del")
            inner.marks.insert(InlineMarks::strikethrough);
        else if (tag == u"mark")
            inner.marks.insert(InlineMarks::highlight);
        else if (tag == u"code")
            inner.marks.insert(InlineMarks::code);
        else if (tag == u"a") {
            if (std::optional<QString> href = element.attribute(u"href"))
                inner.link = std::move(href);
        } else if (tag == u"span") {
            std::optional<QString> style = element.attribute(u"style");
            if (style && !style->isEmpty())
                inner.style = std::move(style);
        }
        collectRuns(element.children, inner, builder);
        if (flattensBlock)
            builder.seam();
    }
}

QList<InlineRun> runsOf(const QList<DOMNode> &nodes)
{
    RunBuilder builder;
    builder.reserve(nodes.size());
    collectRuns(nodes, Inherited(), builder);
    return builder.take();
}

void appendTextContent(const DOMElement &element, QString &out)
{
    for (const DOMNode &child : element.children) {
        if (child.isText())
            out += child.textValue();
        else
            appendTextContent(*child.elementValue(), out);
    }
}

QList<ScriptBlock> listItems(const DOMElement &list, bool readChecked)
{
    QList<ScriptBlock> items;
    for (const ElementRef &child : list.childElements()) {
        if (child->tag.toLower() != u"li")
            continue;
        const bool checked = readChecked && child->attribute(u"data-checked") == u"true";
        items.append(makeBlock(ScriptBlockKind::paragraph(), runsOf(child->children), {}, checked));
    }
    return items;
}

void appendBlocks(const DOMNode &node, QList<ScriptBlock> &out);

ScriptBlock toggleBlock(const DOMElement &details)
{
    QList<InlineRun> summary;
    bool summaryFound = false;
    QList<ScriptBlock> body;
    for (const ElementRef &child : details.childElements()) {
        if (child->tag.toLower() == u"summary") {
            if (!summaryFound)
                summary = runsOf(child->children);
            summaryFound = true;
            continue;
        }
        appendBlocks(DOMNode::element(child), body);
    }
    return makeBlock(ScriptBlockKind::toggle(), std::move(summary), std::move(body));
}

ScriptBlock elementBlock(const DOMElement &element)
{
    const QString tag = element.tag.toLower();
    if (tag == u"p" || tag == u"div")
        return makeBlock(ScriptBlockKind::paragraph(), runsOf(element.children));
    if (tag == u"h1")
        return makeBlock(ScriptBlockKind::heading(1), runsOf(element.children));
    if (tag == u"h2")
        return makeBlock(ScriptBlockKind::heading(2), runsOf(element.children));
    if (tag == u"h3" || tag == u"h4" || tag == u"h5" || tag == u"h6")
        return makeBlock(ScriptBlockKind::heading(3), runsOf(element.children));
    if (tag == u"blockquote")
        return makeBlock(ScriptBlockKind::quote(), runsOf(element.children));
    if (tag == u"hr")
        return makeBlock(ScriptBlockKind::divider());
    if (tag == u"pre") {
        QString code;
        appendTextContent(element, code);
        return makeBlock(ScriptBlockKind::codeBlock(), {InlineRun::withText(code)});
    }
    if (tag == u"ul") {
        const QList<ElementRef> children = element.childElements();
        const bool todo = std::any_of(children.begin(), children.end(), [](const ElementRef &child) {
            return child->attribute(u"data-checked").has_value();
        });
        return makeBlock(todo ? ScriptBlockKind::todoList() : ScriptBlockKind::bulletedList(), {},
                         listItems(element, true));
    }
    if (tag == u"ol")
        return makeBlock(ScriptBlockKind::numberedList(), {}, listItems(element, false));
    if (tag == u"details")
        return toggleBlock(element);
    return makeBlock(ScriptBlockKind::rawHTML(element.outerHTML()));
}

void appendBlocks(const DOMNode &node, QList<ScriptBlock> &out)
{
    if (node.isText()) {
        if (UnicodeText::isBlank(node.textValue()))
            return;
        out.append(makeBlock(ScriptBlockKind::paragraph(), {InlineRun::withText(node.textValue())}));
        return;
    }
    out.append(elementBlock(*node.elementValue()));
}

// The blocks of one stretch's top-level nodes, in order.
void appendTopLevelBlocks(const QList<DOMNode> &nodes, QList<ScriptBlock> &out)
{
    // The XML reader may hand one text over in pieces (around a comment, say); adjacent pieces
    // are one text and so one paragraph.
    QString pendingText;
    for (const DOMNode &node : nodes) {
        if (node.isText()) {
            pendingText += node.textValue();
            continue;
        }
        if (!pendingText.isEmpty())
            appendBlocks(DOMNode::text(std::exchange(pendingText, QString())), out);
        appendBlocks(node, out);
    }
    if (!pendingText.isEmpty())
        appendBlocks(DOMNode::text(pendingText), out);
}

// A trimmed stretch of markup between image figures.
void appendSegmentBlocks(const QString &segment, QList<ScriptBlock> &out)
{
    DOMParser parser;
    const ElementRef root = parser.parse(segment);
    if (!root) {
        out.append(makeBlock(ScriptBlockKind::rawHTML(segment)));
        return;
    }
    appendTopLevelBlocks(root->children, out);
}

// The blocks of one part of a stretch when the quick reader takes it as it stands. The tree is
// built and freed on the thread that reads the part.
std::optional<QList<ScriptBlock>> plainPartBlocks(QStringView part)
{
    DOMParser parser;
    const ElementRef root = parser.parsePlain(part);
    if (!root)
        return std::nullopt;
    QList<ScriptBlock> out;
    out.reserve(root->children.size());
    appendTopLevelBlocks(root->children, out);
    return out;
}

// The length of the parts a script of `length` characters is cut into, or 0 when it is read
// whole on the calling thread.
qsizetype partLengthFor(qsizetype length, qsizetype minimumPartLength)
{
    const qsizetype maximumParts = 2 * qsizetype(std::max(1, QThread::idealThreadCount()));
    const qsizetype parts = std::min(length / std::max<qsizetype>(minimumPartLength, 1), maximumParts);
    if (parts < 2)
        return 0;
    return (length + parts - 1) / parts;
}
} // namespace

QList<ScriptBlock> blocks(const QString &html)
{
    return blocks(html, defaultMinimumPartLength);
}

QList<ScriptBlock> blocks(const QString &html, qsizetype minimumPartLength)
{
    const QString trimmed = UnicodeText::trimmed(html);
    if (trimmed.isEmpty())
        return {emptyParagraph()};

    const QList<ScriptImageBlock::SegmentView> segments = ScriptImageBlock::splitViews(trimmed);
    // Each stretch between figures is trimmed once; its parts never are, as a text's blanks belong
    // to its runs.
    QList<QStringView> stretches;
    stretches.reserve(segments.size());
    for (const ScriptImageBlock::SegmentView &segment : segments) {
        const bool isText = segment.kind == ScriptImageBlock::Segment::Kind::Html;
        stretches.append(isText ? UnicodeText::trimmedView(segment.text) : QStringView());
    }

    // The parts of every stretch, side by side, a long stretch cut before its top-level elements;
    // stretch i has parts [firstPart[i], firstPart[i + 1]).
    QList<QStringView> parts;
    QList<qsizetype> firstPart;
    firstPart.reserve(segments.size() + 1);
    const qsizetype partLength = partLengthFor(trimmed.size(), minimumPartLength);
    for (const QStringView stretch : std::as_const(stretches)) {
        firstPart.append(parts.size());
        if (partLength == 0 || stretch.isEmpty())
            continue;
        qsizetype from = 0;
        for (const qsizetype cut : TopLevelCuts::find(stretch, partLength)) {
            parts.append(stretch.sliced(from, cut - from));
            from = cut;
        }
        parts.append(stretch.sliced(from));
    }
    firstPart.append(parts.size());
    QList<std::optional<QList<ScriptBlock>>> read;
    if (parts.size() > 1)
        read = QtConcurrent::blockingMapped(parts, plainPartBlocks);

    // A stretch read on its own is handed over as a string: the script itself when it is all of it.
    const auto wholeOrCopy = [&trimmed](QStringView stretch) {
        return stretch.size() == trimmed.size() ? trimmed : stretch.toString();
    };
    QList<ScriptBlock> result;
    result.reserve(std::accumulate(read.cbegin(), read.cend(), segments.size(),
                                   [](qsizetype sum, const auto &part) { return sum + (part ? part->size() : 0); }));
    for (qsizetype i = 0; i < segments.size(); ++i) {
        if (segments.at(i).kind == ScriptImageBlock::Segment::Kind::Image) {
            result.append(makeBlock(ScriptBlockKind::rawHTML(segments.at(i).text.toString())));
            continue;
        }
        if (stretches.at(i).isEmpty())
            continue;
        const auto begin = read.begin() + std::min(firstPart.at(i), read.size());
        const auto end = read.begin() + std::min(firstPart.at(i + 1), read.size());
        // Parts the quick reader takes are well-formed on their own, so their top-level nodes are
        // exactly the stretch's. Once it declines one, the repairs and the fallback to raw HTML
        // are decided on the whole stretch, as for a short one.
        const bool allTaken
            = begin != end && std::all_of(begin, end, [](const auto &part) { return part.has_value(); });
        if (!allTaken) {
            appendSegmentBlocks(wholeOrCopy(stretches.at(i)), result);
            continue;
        }
        for (auto part = begin; part != end; ++part)
            result.append(std::move(**part));
    }
    if (result.isEmpty())
        result.append(emptyParagraph());
    return result;
}

} // namespace ScriptHTMLDeserializer
