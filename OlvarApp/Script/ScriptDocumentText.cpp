#include "OlvarApp/Script/ScriptDocumentText.h"

#include "OlvarApp/Script/ScriptPendingMarks.h"
#include "OlvarApp/Script/ScriptTextFormat.h"
#include "OlvarCore/Script/ScriptHTMLSerializer.h"
#include "OlvarCore/Script/ScriptImageBlock.h"

#include <QHash>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QUuid>

using namespace ScriptText;

namespace ScriptDocumentText {

namespace {

constexpr QChar placeholder = ScriptRawBlockEditing::placeholderCharacter;

bool isParagraphBreak(QChar c)
{
    // Every run's characters pass through here, and nearly all are printable: one comparison
    // settles those.
    const char16_t u = c.unicode();
    if (u > u'\r' && u < 0x2028)
        return false;
    return u == u'\n' || u == u'\r' || u == 0x2028 || u == 0x2029;
}

// A run's look apart from its link: scripts link to many addresses, each once or twice, in a
// handful of looks.
struct RunKey
{
    BlockStyle style;
    qint64 marks;
    std::optional<QString> spanStyle;
    std::optional<bool> checked;

    bool operator==(const RunKey &) const = default;
};

size_t qHash(const RunKey &key, size_t seed = 0)
{
    return qHashMulti(seed, int(key.style), key.marks, key.spanStyle.value_or(QString()), key.checked.value_or(false));
}

// Appends paragraphs to a document through one cursor; the document's first, empty block is
// taken by the first paragraph.
class Writer
{
public:
    // Writes through the load's own cursor: Qt moves every cursor in the text along with each
    // insertion, so each one more costs every run.
    // Paragraphs that start `markedCharacters` or more into the text are written in their plain
    // look, their marks kept beside them to be written later.
    Writer(QTextCursor &cursor, double scale, int markedCharacters)
        : m_cursor(cursor)
        , m_scale(scale)
        , m_markedCharacters(markedCharacters)
    { }

    void paragraph(BlockStyle style)
    {
        flush();
        keepMarks();
        m_style = style;
        const auto &[block, characters] = paragraphFormats(style);
        if (m_first) {
            m_cursor.setBlockFormat(block);
            m_cursor.setBlockCharFormat(characters);
            m_first = false;
        } else {
            m_cursor.insertBlock(block, characters);
        }
        m_paragraphLength = 0;
        m_keepingMarks = m_cursor.position() >= m_markedCharacters;
    }

    // The look of the paragraph's unmarked text, which all of it takes while its marks are kept.
    void setPlainLook(const QTextCharFormat &format) { m_plainLook = format; }

    // Text whose line breaks start paragraphs of the same style.
    void text(const QString &text, const QTextCharFormat &format)
    {
        const QChar *const begin = text.constData();
        const QChar *const end = begin + text.size();
        const QChar *start = begin;
        for (;;) {
            const QChar *stop = std::find_if(start, end, isParagraphBreak);
            if (stop > start)
                append(QStringView(start, stop), format);
            if (stop == end)
                return;
            paragraph(m_style);
            start = stop + 1;
        }
    }

    void raw(const QString &html)
    {
        ++m_placeholders;
        paragraph(BlockStyle::Raw);
        m_cursor.insertText(QString(placeholder), placeholderFormat(html, m_scale));
    }

    // Writes out the text still held back.
    void flush()
    {
        if (m_pending.isEmpty())
            return;
        m_cursor.insertText(m_pending, m_pendingFormat);
        m_pending.resize(0);
    }

    // Writes out what is held back and keeps the last paragraph's marks.
    void finish()
    {
        flush();
        keepMarks();
    }

    double scale() const { return m_scale; }
    int placeholders() const { return m_placeholders; }
    bool keptMarks() const { return m_keptMarks; }

    // The format of a run, with its to-do tick when it has one. A long script repeats a handful of
    // looks, and building one resolves a font, so each look is built once per load.
    QTextCharFormat runFormat(BlockStyle style, InlineMarks marks, const std::optional<QString> &link,
                              const std::optional<QString> &spanStyle, std::optional<bool> checked = std::nullopt)
    {
        if (!link || link->isEmpty())
            return look(style, marks, spanStyle, checked);
        // The tick comes after the link, as in the formats the editor's commands build: Qt tells
        // formats apart by the order of their properties too.
        QTextCharFormat format = withLink(look(style, marks, spanStyle, std::nullopt), link);
        if (checked)
            format.setProperty(oChecked, *checked);
        return format;
    }

private:
    const QTextCharFormat &look(BlockStyle style, InlineMarks marks, const std::optional<QString> &spanStyle,
                                std::optional<bool> checked)
    {
        // Nearly every run has no span style and marks in the low bits: those looks are found by
        // one number, as each run of a long script looks its format up.
        if (!spanStyle && marks.rawValue >= 0 && marks.rawValue < (qint64(1) << 32)) {
            const quint64 key = quint64(marks.rawValue) << 8 | quint64(style) << 2 | (checked ? 2 + *checked : 0);
            auto known = m_plainLooks.constFind(key);
            if (known == m_plainLooks.cend())
                known = m_plainLooks.insert(key, build(style, marks, spanStyle, checked));
            return *known;
        }
        const RunKey key{style, marks.rawValue, spanStyle, checked};
        auto known = m_formats.constFind(key);
        if (known == m_formats.cend())
            known = m_formats.insert(key, build(style, marks, spanStyle, checked));
        return *known;
    }

    QTextCharFormat build(BlockStyle style, InlineMarks marks, const std::optional<QString> &spanStyle,
                          std::optional<bool> checked) const
    {
        QTextCharFormat format = charFormat(style, marks, std::nullopt, spanStyle, m_scale);
        if (checked)
            format.setProperty(oChecked, *checked);
        return format;
    }

    // Neighbouring runs of one format (a list item's prefix and its plain text, say) go in with
    // one insertion: each insertion costs Qt a format look-up and a fragment.
    void append(QStringView text, const QTextCharFormat &format)
    {
        if (m_keepingMarks) {
            keep(text.size(), format);
            m_paragraphLength += int(text.size());
            if (m_pending.isEmpty())
                m_pendingFormat = m_plainLook;
            m_pending += text;
            return;
        }
        if (!m_pending.isEmpty() && !(format == m_pendingFormat))
            flush();
        if (m_pending.isEmpty())
            m_pendingFormat = format;
        m_pending += text;
    }

    // A run of the paragraph that looks other than its plain text, joined to the one before when
    // that ends where it starts in the same look, as equal neighbours are written as one.
    void keep(qsizetype length, const QTextCharFormat &format)
    {
        if (format == m_plainLook)
            return;
        if (!m_kept.isEmpty()) {
            QTextLayout::FormatRange &last = m_kept.last();
            if (last.start + last.length == m_paragraphLength && last.format == format) {
                last.length += int(length);
                return;
            }
        }
        m_kept.append({m_paragraphLength, int(length), format});
    }

    void keepMarks()
    {
        if (m_kept.isEmpty())
            return;
        ScriptPendingMarks::keep(m_cursor.block(), std::move(m_kept));
        m_kept = {};
        m_keptMarks = true;
    }

    // The block format of a style and the character format of its empty paragraph, built once.
    const std::pair<QTextBlockFormat, QTextCharFormat> &paragraphFormats(BlockStyle style)
    {
        auto known = m_paragraphFormats.constFind(style);
        if (known == m_paragraphFormats.cend())
            known = m_paragraphFormats.insert(
                style, {blockFormat(style, m_scale), runFormat(style, InlineMarks(), std::nullopt, std::nullopt)});
        return *known;
    }

    QTextCursor &m_cursor;
    double m_scale;
    QHash<quint64, QTextCharFormat> m_plainLooks;
    QHash<RunKey, QTextCharFormat> m_formats;
    QHash<BlockStyle, std::pair<QTextBlockFormat, QTextCharFormat>> m_paragraphFormats;
    BlockStyle m_style = BlockStyle::Body;
    QString m_pending;
    QTextCharFormat m_pendingFormat;
    bool m_first = true;
    int m_placeholders = 0;
    int m_markedCharacters;
    bool m_keepingMarks = false;
    bool m_keptMarks = false;
    int m_paragraphLength = 0;
    QTextCharFormat m_plainLook;
    QList<QTextLayout::FormatRange> m_kept;
};

void appendParagraph(Writer &writer, const QList<InlineRun> &runs, BlockStyle style, qint64 number, bool checked)
{
    writer.paragraph(style);
    writer.setPlainLook(writer.runFormat(style, InlineMarks(), std::nullopt, std::nullopt, checked));
    QString prefix;
    if (style == BlockStyle::Todo)
        prefix = checked ? checkedPrefix : uncheckedPrefix;
    else if (style == BlockStyle::Numbered)
        prefix = QString::number(number) + QStringLiteral(".\t");
    else if (style == BlockStyle::Bullet)
        prefix = bulletPrefix;
    if (!prefix.isEmpty()) {
        const QTextCharFormat format = writer.runFormat(style, InlineMarks(), std::nullopt, std::nullopt, checked);
        writer.text(prefix, format);
    }
    for (const InlineRun &run : runs) {
        if (run.mentionID || run.mentionValue) {
            QTextCharFormat format = writer.runFormat(style, InlineMarks(), std::nullopt, std::nullopt);
            if (run.mentionID)
                format.setProperty(oMentionID, *run.mentionID);
            if (run.mentionValue)
                format.setProperty(oMentionValue, *run.mentionValue);
            writer.text(u'@' + run.mentionValue.value_or(QString()), format);
            continue;
        }
        const QTextCharFormat format = writer.runFormat(style, run.marks, run.linkURL, run.style, checked);
        writer.text(run.text, format);
    }
}

BlockStyle headingStyle(qint64 level)
{
    return level == 1 ? BlockStyle::H1 : level == 2 ? BlockStyle::H2 : BlockStyle::H3;
}

// A toggle shows as plain paragraphs only when that loses nothing: a child that is not a plain
// paragraph would vanish on the next commit, so such a toggle stays whole as one placeholder.
bool toggleFitsText(const ScriptBlock &toggle)
{
    for (const ScriptBlock &child : toggle.children) {
        if (!child.kind.is(ScriptBlockKind::Case::Paragraph) || !child.children.isEmpty())
            return false;
    }
    return true;
}

struct Segment
{
    QString text;
    QTextCharFormat format;
};

// One stretch of a paragraph between placeholders.
struct TextPiece
{
    BlockStyle style;
    QList<Segment> segments;
    std::optional<bool> firstChecked;
};

struct Piece
{
    std::optional<QString> raw;
    TextPiece text;
};

// A paragraph whose marks are still kept holds no placeholder: it is one piece, its runs as they
// will be written.
Piece keptPiece(const QTextBlock &block, BlockStyle style)
{
    Piece piece{std::nullopt, {style, {}, std::nullopt}};
    const QString text = block.text();
    const QList<QTextLayout::FormatRange> runs = ScriptPendingMarks::runs(block);
    for (const QTextLayout::FormatRange &run : runs)
        piece.text.segments.append({text.mid(run.start, run.length), run.format});
    if (!runs.isEmpty()) {
        const QVariant checked = runs.first().format.property(oChecked);
        if (checked.typeId() == QMetaType::Bool)
            piece.text.firstChecked = checked.toBool();
    }
    return piece;
}

QList<Piece> piecesOf(const QTextBlock &block)
{
    QList<Piece> pieces;
    const BlockStyle style = ScriptText::blockStyle(block.blockFormat());
    if (ScriptPendingMarks::of(block))
        return {keptPiece(block, style)};
    std::optional<bool> firstChecked;
    bool first = true;
    TextPiece current{style, {}, std::nullopt};
    bool produced = false;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        const QTextCharFormat format = fragment.charFormat();
        if (first) {
            const QVariant checked = format.property(oChecked);
            if (checked.typeId() == QMetaType::Bool)
                firstChecked = checked.toBool();
            first = false;
        }
        const std::optional<QString> raw = rawHTML(format);
        if (!raw) {
            current.segments.append({fragment.text(), format});
            continue;
        }
        // Equal placeholders side by side share a fragment: each character is one block.
        for (const QChar c : fragment.text()) {
            if (c != placeholder) {
                current.segments.append({QString(c), format});
                continue;
            }
            if (!current.segments.isEmpty())
                pieces.append({std::nullopt, current});
            current.segments.clear();
            pieces.append({*raw, {}});
            produced = true;
        }
    }
    if (!current.segments.isEmpty() || !produced)
        pieces.append({std::nullopt, current});
    if (!pieces.isEmpty() && !pieces.first().raw)
        pieces.first().text.firstChecked = firstChecked;
    return pieces;
}

// How many leading characters of a list item are its prefix, and the tick they show.
std::pair<qsizetype, bool> listPrefix(const QString &text)
{
    for (const QString &glyph : {bulletPrefix, uncheckedPrefix, checkedPrefix}) {
        if (text.startsWith(glyph))
            return {glyph.size(), glyph == checkedPrefix};
    }
    const qsizetype stop = text.indexOf(QStringLiteral(".\t"));
    if (stop < 0 || stop > 3)
        return {0, false};
    for (qsizetype i = 0; i < stop; ++i) {
        if (!text[i].isNumber())
            return {0, false};
    }
    return {stop + 2, false};
}

std::pair<QList<InlineRun>, bool> runsOf(const TextPiece &piece)
{
    QList<Segment> segments = piece.segments;
    bool checked = false;
    if (isList(piece.style)) {
        QString text;
        for (const Segment &segment : segments)
            text += segment.text;
        auto [skip, ticked] = listPrefix(text);
        checked = ticked;
        if (piece.style == BlockStyle::Todo && piece.firstChecked)
            checked = *piece.firstChecked;
        while (skip > 0 && !segments.isEmpty()) {
            Segment &head = segments.first();
            const qsizetype cut = std::min(skip, head.text.size());
            head.text.remove(0, cut);
            skip -= cut;
            if (head.text.isEmpty())
                segments.removeFirst();
        }
    }
    QList<InlineRun> runs;
    for (const Segment &segment : segments) {
        const QString text = ScriptRawBlockEditing::removingPlaceholders(segment.text);
        if (text.isEmpty())
            continue;
        InlineRun run(QString(), InlineMarks(), std::nullopt, std::nullopt, std::nullopt, std::nullopt);
        if (segment.format.hasProperty(oMentionValue)) {
            run.mentionValue = segment.format.stringProperty(oMentionValue);
            if (segment.format.hasProperty(oMentionID))
                run.mentionID = segment.format.stringProperty(oMentionID);
            runs.append(run);
            continue;
        }
        run.text = text;
        run.marks = marks(segment.format);
        if (segment.format.hasProperty(oLink))
            run.linkURL = segment.format.stringProperty(oLink);
        if (segment.format.hasProperty(oStyle))
            run.style = segment.format.stringProperty(oStyle);
        runs.append(run);
    }
    return {runs, checked};
}

QString newID()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

} // namespace

QTextCharFormat placeholderFormat(const QString &html, double scale)
{
    QTextCharFormat format = charFormat(BlockStyle::Raw, InlineMarks(), std::nullopt, std::nullopt, scale);
    format.setObjectType(placeholderObjectType);
    format.setProperty(oRaw, html);
    format.setToolTip(placeholderToolTip(ScriptImageBlock::isImageFigure(html)));
    return format;
}

int load(QTextDocument &document, const QList<ScriptBlock> &blocks, double scale, int markedCharacters)
{
    return load(document, [&blocks]() -> const QList<ScriptBlock> & { return blocks; }, scale, markedCharacters);
}

int load(QTextDocument &document, const std::function<const QList<ScriptBlock> &()> &read, double scale,
         int markedCharacters)
{
    document.setUndoRedoEnabled(false);
    // One edit block for the whole load: outside one, every insert lays the document out again,
    // which makes opening a long script quadratic. Clearing inside it too makes the load one
    // insertion into an empty document, which Qt lays out lazily (what is shown first, the rest
    // in steps); otherwise restyling the first block counts as an edit of old text and the whole
    // script is laid out at once.
    QTextCursor batch(&document);
    batch.beginEditBlock();
    document.clear();
    const QList<ScriptBlock> &blocks = read();
    Writer writer(batch, scale, markedCharacters);
    const auto items = [&](const ScriptBlock &list, BlockStyle style) {
        qint64 number = 1;
        for (const ScriptBlock &child : list.children)
            appendParagraph(writer, child.runs, style, number++, child.checked);
    };
    for (const ScriptBlock &block : blocks) {
        switch (block.kind.kindCase()) {
        case ScriptBlockKind::Case::Paragraph:
            appendParagraph(writer, block.runs, BlockStyle::Body, 1, false);
            break;
        case ScriptBlockKind::Case::Heading:
            appendParagraph(writer, block.runs, headingStyle(block.kind.level()), 1, false);
            break;
        case ScriptBlockKind::Case::BulletedList:
            items(block, BlockStyle::Bullet);
            break;
        case ScriptBlockKind::Case::NumberedList:
            items(block, BlockStyle::Numbered);
            break;
        case ScriptBlockKind::Case::TodoList:
            items(block, BlockStyle::Todo);
            break;
        case ScriptBlockKind::Case::Toggle:
            if (!toggleFitsText(block)) {
                writer.raw(ScriptHTMLSerializer::html({block}));
                break;
            }
            appendParagraph(writer, block.runs, BlockStyle::Body, 1, false);
            for (const ScriptBlock &child : block.children)
                appendParagraph(writer, child.runs, BlockStyle::Body, 1, false);
            break;
        case ScriptBlockKind::Case::Quote:
            appendParagraph(writer, block.runs, BlockStyle::Quote, 1, false);
            break;
        case ScriptBlockKind::Case::Divider: {
            const InlineRun run(dividerText, InlineMarks(), std::nullopt, std::nullopt, std::nullopt, std::nullopt);
            appendParagraph(writer, {run}, BlockStyle::Divider, 1, false);
            break;
        }
        case ScriptBlockKind::Case::CodeBlock: {
            const InlineRun run(block.plainText(), InlineMarks(), std::nullopt, std::nullopt, std::nullopt, std::nullopt);
            appendParagraph(writer, {run}, BlockStyle::Code, 1, false);
            break;
        }
        case ScriptBlockKind::Case::RawHTML:
            writer.raw(block.kind.rawMarkup());
            break;
        }
    }
    writer.finish();
    batch.endEditBlock();
    // Marks written in later are no steps of the writer's: the history waits for them.
    document.setUndoRedoEnabled(!writer.keptMarks());
    return writer.placeholders();
}

QList<ScriptBlock> blocks(const QTextDocument &document)
{
    QList<ScriptBlock> result;
    std::optional<ScriptBlockKind> listKind;
    QList<ScriptBlock> items;
    const auto close = [&] {
        if (listKind)
            result.append(ScriptBlock(newID(), *listKind, {}, items, false));
        listKind.reset();
        items.clear();
    };
    // An empty document still has one empty block, which is the one empty paragraph.
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (const Piece &piece : piecesOf(block)) {
            if (piece.raw) {
                close();
                result.append(ScriptBlock(newID(), ScriptBlockKind::rawHTML(*piece.raw), {}, {}, false));
                continue;
            }
            const BlockStyle style = piece.text.style;
            auto [runs, checked] = runsOf(piece.text);
            if (isList(style)) {
                const ScriptBlockKind kind = style == BlockStyle::Bullet ? ScriptBlockKind::bulletedList()
                    : style == BlockStyle::Numbered                     ? ScriptBlockKind::numberedList()
                                                                        : ScriptBlockKind::todoList();
                if (listKind && !(*listKind == kind))
                    close();
                listKind = kind;
                items.append(ScriptBlock(newID(), ScriptBlockKind::paragraph(), runs, {}, checked));
                continue;
            }
            close();
            ScriptBlockKind kind = ScriptBlockKind::paragraph();
            switch (style) {
            case BlockStyle::Divider:
                kind = ScriptBlockKind::divider();
                runs.clear();
                break;
            case BlockStyle::H1:
                kind = ScriptBlockKind::heading(1);
                break;
            case BlockStyle::H2:
                kind = ScriptBlockKind::heading(2);
                break;
            case BlockStyle::H3:
                kind = ScriptBlockKind::heading(3);
                break;
            case BlockStyle::Quote:
                kind = ScriptBlockKind::quote();
                break;
            case BlockStyle::Code:
                kind = ScriptBlockKind::codeBlock();
                break;
            default:
                break;
            }
            result.append(ScriptBlock(newID(), kind, runs, {}, false));
        }
    }
    close();
    if (result.isEmpty())
        result.append(ScriptBlock(newID(), ScriptBlockKind::paragraph(), {}, {}, false));
    return result;
}

TextWindow attributedText(const QTextDocument &document, int from, int to)
{
    TextWindow window;
    const QTextBlock first = document.findBlock(std::max(from, 0));
    const QTextBlock last = document.findBlock(std::min(to, document.characterCount() - 1));
    window.offset = first.isValid() ? first.position() : 0;
    ScriptRawBlockEditing::AttributedText &text = window.text;
    for (QTextBlock block = first; block.isValid(); block = block.next()) {
        if (block != first)
            text.string += u'\n';
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (const std::optional<QString> raw = rawHTML(fragment.charFormat())) {
                const QString chars = fragment.text();
                for (qsizetype i = 0; i < chars.size(); ++i) {
                    if (chars[i] == placeholder)
                        text.rawAttributes.insert(fragment.position() - window.offset + i, *raw);
                }
            }
        }
        text.string += block.text();
        if (block == last)
            break;
    }
    return window;
}

ScriptRawBlockEditing::AttributedText attributedText(const QTextDocument &document)
{
    return attributedText(document, 0, document.characterCount() - 1).text;
}

int placeholderCount(const QTextDocument &document, int from, int to)
{
    int count = 0;
    const QTextBlock last = document.findBlock(std::min(to, document.characterCount() - 1));
    for (QTextBlock block = document.findBlock(std::max(from, 0)); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (fragment.position() + fragment.length() <= from || fragment.position() >= to)
                continue;
            if (!rawHTML(fragment.charFormat()))
                continue;
            const QString chars = fragment.text();
            for (qsizetype i = 0; i < chars.size(); ++i) {
                const int at = fragment.position() + int(i);
                if (at >= from && at < to && chars[i] == placeholder)
                    ++count;
            }
        }
        if (block == last)
            break;
    }
    return count;
}

int placeholderCount(const QTextDocument &document)
{
    return placeholderCount(document, 0, document.characterCount());
}

} // namespace ScriptDocumentText
