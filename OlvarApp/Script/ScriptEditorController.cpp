#include "OlvarApp/Script/ScriptEditorController.h"

#include "OlvarApp/Script/ScriptDocumentText.h"
#include "OlvarApp/Script/ScriptHighlighter.h"
#include "OlvarApp/Script/ScriptImagePreviews.h"
#include "OlvarApp/Script/ScriptLayoutSteps.h"
#include "OlvarApp/Script/ScriptPendingMarks.h"
#include "OlvarApp/Script/ScriptPlaceholderObject.h"
#include "OlvarApp/Script/ScriptTextHeight.h"
#include "OlvarApp/Script/ScriptTextView.h"
#include "OlvarCore/Script/ScriptHTMLDeserializer.h"
#include "OlvarCore/Script/ScriptHTMLSerializer.h"
#include "OlvarCore/Script/ScriptImageBlock.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QCoro/QCoroFuture>
#include <QtConcurrent>
#include <QTextBlock>
#include <QTextDocument>
#include <QThreadPool>

#include <utility>

using namespace ScriptText;

namespace {

// A long script's paragraphs past what a tall first screen shows are written in their plain look,
// their marks written in afterwards: Qt takes thousands of differently formatted runs slowly.
constexpr int markedAtOnce = 20000;

QList<ScriptEditorController *> &liveControllers()
{
    static QList<ScriptEditorController *> list;
    return list;
}

// A run rebuilt for a style and marks, keeping what it says beyond its look.
QTextCharFormat rebuilt(const QTextCharFormat &run, BlockStyle style, InlineMarks marks,
                        const std::optional<QString> &spanStyle, double scale)
{
    const std::optional<QString> link = run.hasProperty(oLink) ? std::optional(run.stringProperty(oLink)) : std::nullopt;
    QTextCharFormat format = charFormat(style, marks, link, spanStyle, scale);
    for (const int key : {int(oChecked), int(oMentionID), int(oMentionValue)}) {
        if (run.hasProperty(key))
            format.setProperty(key, run.property(key));
    }
    return format;
}

std::optional<QString> spanOf(const QTextCharFormat &format)
{
    return format.hasProperty(oStyle) ? std::optional(format.stringProperty(oStyle)) : std::nullopt;
}

// Each fragment of the selection that is text, with its range.
template<typename Visit>
void forEachTextRun(const QTextDocument &document, int from, int to, Visit visit)
{
    for (QTextBlock block = document.findBlock(from); block.isValid() && block.position() < to; block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const int start = std::max(from, fragment.position());
            const int end = std::min(to, fragment.position() + fragment.length());
            if (start >= end || rawHTML(fragment.charFormat()))
                continue;
            visit(block, start, end, fragment.charFormat());
        }
    }
}

// New formats for stretches of text, as one step of the undo history.
struct RunFormat
{
    int start;
    int end;
    QTextCharFormat format;
};

void applyRunFormats(QTextDocument *document, const QList<RunFormat> &changes)
{
    QTextCursor edit(document);
    edit.beginEditBlock();
    for (const RunFormat &change : changes) {
        edit.setPosition(change.start);
        edit.setPosition(change.end, QTextCursor::KeepAnchor);
        edit.setCharFormat(change.format);
    }
    edit.endEditBlock();
}

std::pair<qsizetype, bool> strippedPrefix(const QString &line)
{
    if (line.startsWith(checkedPrefix))
        return {2, true};
    if (line.startsWith(uncheckedPrefix) || line.startsWith(bulletPrefix))
        return {2, false};
    qsizetype digits = 0;
    while (digits < line.size() && line[digits] >= u'0' && line[digits] <= u'9')
        ++digits;
    if (digits > 0 && line.mid(digits, 2) == QLatin1String(".\t"))
        return {digits + 2, false};
    return {0, false};
}

std::optional<qint64> leadingListNumber(const QString &line)
{
    const auto [skip, ticked] = strippedPrefix(line);
    Q_UNUSED(ticked)
    if (skip < 3 || !line[0].isDigit())
        return std::nullopt;
    bool ok = false;
    const qint64 value = line.first(skip - 2).toLongLong(&ok);
    return ok ? std::optional(value) : std::nullopt;
}

std::optional<QString> listPrefix(BlockStyle style, qint64 number, bool ticked)
{
    switch (style) {
    case BlockStyle::Bullet:
        return bulletPrefix;
    case BlockStyle::Numbered:
        return QString::number(number) + QStringLiteral(".\t");
    case BlockStyle::Todo:
        return ticked ? checkedPrefix : uncheckedPrefix;
    default:
        return std::nullopt;
    }
}

} // namespace

ScriptEditorController::ScriptEditorController(QObject *parent)
    : QObject(parent)
    , m_document(new QTextDocument(this))
    , m_placeholders(new ScriptPlaceholderObject(this))
    , m_marks(new ScriptPendingMarks(m_document))
    , m_cursor(m_document)
{
    m_document->documentLayout()->registerHandler(placeholderObjectType, m_placeholders);
    m_highlighter = new ScriptHighlighter(m_document);
    new ScriptLayoutSteps(m_document);
    QTextOption option = m_document->defaultTextOption();
    option.setTabStopDistance(24);
    m_document->setDefaultTextOption(option);
    m_document->setDocumentMargin(0);
    m_commitTimer.setSingleShot(true);
    m_commitTimer.setInterval(commitDelayMs);
    connect(&m_commitTimer, &QTimer::timeout, this, &ScriptEditorController::commitHTML);
    connect(m_document, &QTextDocument::contentsChange, this, &ScriptEditorController::onContentsChange);
    liveControllers().append(this);
}

ScriptEditorController::~ScriptEditorController()
{
    liveControllers().removeAll(this);
    for (const QPointer<ScriptTextView> &view : std::as_const(m_views)) {
        if (view)
            view->setDocument(nullptr);
    }
}

void ScriptEditorController::addView(ScriptTextView *view)
{
    m_views.removeAll(nullptr);
    m_views.append(view);
}

ScriptTextView *ScriptEditorController::textView() const
{
    return m_textView;
}

void ScriptEditorController::setTextView(ScriptTextView *view)
{
    m_textView = view;
}

QTextCursor ScriptEditorController::cursor() const
{
    return m_textView ? m_textView->textCursor() : m_cursor;
}

void ScriptEditorController::setCursor(const QTextCursor &cursor)
{
    if (m_textView)
        m_textView->setTextCursor(cursor);
    else
        m_cursor = cursor;
    refreshActiveMarks();
}

void ScriptEditorController::setHTML(const QString &html)
{
    const bool known = m_lastLoadedHTML && *m_lastLoadedHTML == html;
    if (known || m_editing)
        return;
    load(html);
}

void ScriptEditorController::reload(const QString &html)
{
    m_commitTimer.stop();
    load(html);
}

void ScriptEditorController::load(const QString &html)
{
    // The views let go of their carets while the text is replaced. A caret left in the text rides
    // along to the end of what is written, and putting it back at the start would then lay the
    // whole script out at once to repaint where it was.
    m_views.removeAll(nullptr);
    for (const QPointer<ScriptTextView> &view : std::as_const(m_views))
        view->setTextCursor(QTextCursor());
    // The controller's own caret, used without a view, lets go too: Qt moves every cursor in the
    // text along with each insertion. It comes back at the start, like the views' carets.
    m_cursor = QTextCursor();
    m_loading = true;
    // The script is read on the pool while the old text is let go of here. Should the pool not
    // have begun by the time the blocks are wanted, waiting for them reads them on this thread.
    QFuture<QList<ScriptBlock>> reading = QtConcurrent::run([html] { return ScriptHTMLDeserializer::blocks(html); });
    QList<ScriptBlock> blocks;
    m_placeholderCount = ScriptDocumentText::load(
        *m_document,
        [&]() -> const QList<ScriptBlock> & {
            blocks = reading.takeResult();
            return blocks;
        },
        m_scale, markedAtOnce);
    m_marks->start();
    m_loading = false;
    // A long script's blocks take a while to free, and nothing on screen waits for that. What
    // they share with the text (links, placeholders' HTML) is counted atomically.
    QThreadPool::globalInstance()->start([blocks = std::move(blocks)] {});
    m_cursor = QTextCursor(m_document);
    for (const QPointer<ScriptTextView> &view : std::as_const(m_views)) {
        if (view && view != m_textView)
            view->setTextCursor(QTextCursor(m_document));
    }
    m_lastLoadedHTML = html;
    QTextCursor start(m_document);
    start.setCharFormat(bodyFormat(m_scale));
    setCursor(start);
    refreshActiveMarks();
    refreshImagePreviews();
    emit reloaded();
}

void ScriptEditorController::setScale(double scale)
{
    scale = sanitisedScale(scale);
    if (qFuzzyCompare(scale, m_scale))
        return;
    // What was typed in the last pause reaches the host before the text is built again.
    commitHTML();
    m_scale = scale;
    QTextOption option = m_document->defaultTextOption();
    option.setTabStopDistance(24 * scale);
    m_document->setDefaultTextOption(option);
    load(m_lastLoadedHTML.value_or(QString()));
}

void ScriptEditorController::setEditing(bool editing)
{
    m_editing = editing;
    if (!editing)
        commitHTML();
}

void ScriptEditorController::commitHTML()
{
    m_commitTimer.stop();
    const QString html = ScriptHTMLSerializer::html(ScriptDocumentText::blocks(*m_document));
    // Set first: the host's echo of this HTML must not reload the text.
    m_lastLoadedHTML = html;
    if (onHTMLChange)
        onHTMLChange(html);
    emit committed(html);
}

void ScriptEditorController::commitAllPending()
{
    const QList<ScriptEditorController *> controllers = liveControllers();
    for (ScriptEditorController *controller : controllers) {
        if (liveControllers().contains(controller) && controller->hasPendingCommit())
            controller->commitHTML();
    }
}

void ScriptEditorController::onContentsChange(int from, int removed, int added)
{
    // Marks written into the text change none of what the writer wrote.
    if (m_loading || m_marks->isWriting() || (removed == 0 && added == 0))
        return;
    finishLayout();
    // Colours laid over the text change none of its characters: nothing to count or commit.
    if (m_highlighter->isLayingOutColours())
        return;
    if (m_undoing) {
        m_placeholderCount = ScriptDocumentText::placeholderCount(*m_document);
        m_commitTimer.start();
        return;
    }
    if (m_placeholderCount > 0) {
        // Text put in takes nothing away: only what it brings is counted.
        const int count = removed == 0
            ? m_placeholderCount + ScriptDocumentText::placeholderCount(*m_document, from, from + added)
            : ScriptDocumentText::placeholderCount(*m_document);
        // The last line of defence: no path of editing may remove a placeholder here.
        if (count < m_placeholderCount && m_document->isUndoAvailable()) {
            QTimer::singleShot(0, this, [this] {
                m_document->undo();
                // The refused change is no step of the writer's to redo.
                m_document->clearUndoRedoStacks(QTextDocument::RedoStack);
                m_placeholderCount = ScriptDocumentText::placeholderCount(*m_document);
            });
            beep();
            return;
        }
        m_placeholderCount = count;
    } else if (added > 0) {
        m_placeholderCount = ScriptDocumentText::placeholderCount(*m_document, from, from + added);
    }
    m_commitTimer.start();
}

void ScriptEditorController::writeAllMarks()
{
    // Every edit, and every undo step after it, then finds the text as it was loaded, marks and
    // all, with the history on: nothing the writer undoes can take a mark away.
    m_marks->writeAll();
}

void ScriptEditorController::finishLayout()
{
    // Qt lays a long text out in steps after it is loaded. An edit it takes in before the steps
    // are done leaves paragraphs further on without lines, so they show as blank space for good;
    // laying out the rest before it takes the edit in (once, and only when an edit comes that
    // early) keeps every line.
    if (!ScriptTextHeight::isLaidOutToTheEnd(*m_document))
        m_document->documentLayout()->blockBoundingRect(m_document->lastBlock());
}

void ScriptEditorController::beep()
{
    ++m_beeps;
    QApplication::beep();
}

void ScriptEditorController::refreshActiveMarks()
{
    const QTextCursor c = cursor();
    InlineMarks now;
    if (c.hasSelection()) {
        QTextCursor first(m_document);
        first.setPosition(c.selectionStart() + 1);
        now = marks(ScriptPendingMarks::charFormat(first));
    } else {
        now = marks(ScriptPendingMarks::charFormat(c));
    }
    if (now == m_activeMarks)
        return;
    m_activeMarks = now;
    emit activeMarksChanged();
}

void ScriptEditorController::setUploadingImage(bool uploading)
{
    if (m_uploading == uploading)
        return;
    m_uploading = uploading;
    emit isUploadingImageChanged();
}

void ScriptEditorController::toggleMark(InlineMarks mark)
{
    writeAllMarks();
    QTextCursor c = cursor();
    if (!c.hasSelection()) {
        const BlockStyle style = blockStyle(c.blockFormat());
        c.setCharFormat(charFormat(style, marks(c.charFormat()) ^ mark, std::nullopt, std::nullopt, m_scale));
        setCursor(c);
        return;
    }
    const int from = c.selectionStart();
    const int to = c.selectionEnd();
    bool has = true;
    forEachTextRun(*m_document, from, to, [&](const QTextBlock &, int, int, const QTextCharFormat &format) {
        if (!marks(format).contains(mark))
            has = false;
    });
    QList<RunFormat> changes;
    forEachTextRun(*m_document, from, to, [&](const QTextBlock &block, int start, int end, const QTextCharFormat &format) {
        const InlineMarks next = has ? marks(format).subtracting(mark) : marks(format).unionWith(mark);
        changes.append({start, end, rebuilt(format, blockStyle(block.blockFormat()), next, spanOf(format), m_scale)});
    });
    applyRunFormats(m_document, changes);
    setCursor(c);
    commitHTML();
    refreshActiveMarks();
}

void ScriptEditorController::setStyle(const QString &property, const std::optional<QString> &value)
{
    writeAllMarks();
    const auto rewrite = [&](const QTextCharFormat &format) {
        QMap<QString, QString> span = parseSpanStyle(spanOf(format));
        if (value)
            span.insert(property, *value);
        else
            span.remove(property);
        return spanStyleString(span);
    };
    QTextCursor c = cursor();
    if (!c.hasSelection()) {
        const QTextCharFormat typing = c.charFormat();
        QTextCharFormat next = charFormat(blockStyle(c.blockFormat()), marks(typing),
                                          typing.hasProperty(oLink) ? std::optional(typing.stringProperty(oLink)) : std::nullopt,
                                          rewrite(typing), m_scale);
        c.setCharFormat(next);
        setCursor(c);
        return;
    }
    QList<RunFormat> changes;
    forEachTextRun(*m_document, c.selectionStart(), c.selectionEnd(),
                   [&](const QTextBlock &block, int start, int end, const QTextCharFormat &format) {
                       changes.append({start, end,
                                       rebuilt(format, blockStyle(block.blockFormat()), marks(format), rewrite(format), m_scale)});
                   });
    applyRunFormats(m_document, changes);
    setCursor(c);
    commitHTML();
}

std::optional<QString> ScriptEditorController::styleValue(const QString &property) const
{
    const QTextCursor c = cursor();
    QTextCharFormat format = ScriptPendingMarks::charFormat(c);
    if (c.hasSelection()) {
        QTextCursor first(m_document);
        first.setPosition(c.selectionStart() + 1);
        format = ScriptPendingMarks::charFormat(first);
    }
    const QMap<QString, QString> span = parseSpanStyle(spanOf(format));
    return span.contains(property) ? std::optional(span.value(property)) : std::nullopt;
}

void ScriptEditorController::rebuildBlock(QTextCursor &edit, const QTextBlock &block, BlockStyle style, qint64 number)
{
    struct Run
    {
        QString text;
        QTextCharFormat format;
    };
    QList<Run> runs;
    for (auto it = block.begin(); !it.atEnd(); ++it)
        runs.append({it.fragment().text(), it.fragment().charFormat()});
    QString line;
    for (const Run &run : runs)
        line += run.text;
    auto [skip, ticked] = strippedPrefix(line);
    while (skip > 0 && !runs.isEmpty()) {
        const qsizetype cut = std::min(skip, runs.first().text.size());
        runs.first().text.remove(0, cut);
        skip -= cut;
        if (runs.first().text.isEmpty())
            runs.removeFirst();
    }
    edit.setPosition(block.position());
    edit.setPosition(block.position() + block.length() - 1, QTextCursor::KeepAnchor);
    edit.removeSelectedText();
    edit.setBlockFormat(blockFormat(style, m_scale));
    QTextCharFormat base = charFormat(style, InlineMarks(), std::nullopt, std::nullopt, m_scale);
    if (const std::optional<QString> prefix = listPrefix(style, number, ticked)) {
        QTextCharFormat format = base;
        format.setProperty(oChecked, ticked);
        edit.insertText(*prefix, format);
    }
    for (const Run &run : runs) {
        QTextCharFormat format = charFormat(style, marks(run.format),
                                            run.format.hasProperty(oLink) ? std::optional(run.format.stringProperty(oLink))
                                                                          : std::nullopt,
                                            spanOf(run.format), m_scale);
        for (const int key : {int(oMentionID), int(oMentionValue)}) {
            if (run.format.hasProperty(key))
                format.setProperty(key, run.format.property(key));
        }
        // Only text carries the tick, as when the box is clicked: never a mention.
        if (style == BlockStyle::Todo && !isMention(run.format))
            format.setProperty(oChecked, ticked);
        edit.insertText(run.text, format);
    }
    edit.setBlockCharFormat(base);
}

void ScriptEditorController::setBlockStyle(BlockStyle style)
{
    writeAllMarks();
    QTextCursor c = cursor();
    const int firstBlock = m_document->findBlock(c.selectionStart()).blockNumber();
    const int lastBlock = m_document->findBlock(c.selectionEnd()).blockNumber();
    QTextCursor edit(m_document);
    edit.beginEditBlock();
    qint64 number = 1;
    for (int n = firstBlock; n <= lastBlock; ++n) {
        const QTextBlock block = m_document->findBlockByNumber(n);
        if (block.text().contains(ScriptRawBlockEditing::placeholderCharacter) && blockStyle(block.blockFormat()) == BlockStyle::Raw) {
            number = 1;
            continue;
        }
        rebuildBlock(edit, block, style, number);
        if (isList(style))
            ++number;
    }
    edit.endEditBlock();
    const QTextBlock last = m_document->findBlockByNumber(lastBlock);
    QTextCursor caret(m_document);
    caret.setPosition(last.position() + last.length() - 1);
    QTextCharFormat typing = charFormat(style, InlineMarks(), std::nullopt, std::nullopt, m_scale);
    if (style == BlockStyle::Todo)
        typing.setProperty(oChecked, false);
    caret.setCharFormat(typing);
    setCursor(caret);
    commitHTML();
    refreshActiveMarks();
}

void ScriptEditorController::insertDivider()
{
    writeAllMarks();
    QTextCursor c = cursor();
    const int at = c.selectionStart();
    QTextCursor edit(m_document);
    edit.setPosition(at);
    // Only off a paragraph start does the divider need a break of its own in front.
    const bool atLineStart = edit.atBlockStart();
    edit.beginEditBlock();
    if (!atLineStart)
        edit.insertBlock();
    edit.setBlockFormat(blockFormat(BlockStyle::Divider, m_scale));
    edit.insertText(dividerText, charFormat(BlockStyle::Divider, InlineMarks(), std::nullopt, std::nullopt, m_scale));
    edit.insertBlock(blockFormat(BlockStyle::Body, m_scale), bodyFormat(m_scale));
    edit.endEditBlock();
    QTextCursor caret(m_document);
    caret.setPosition(edit.position());
    caret.setCharFormat(bodyFormat(m_scale));
    setCursor(caret);
    commitHTML();
}

void ScriptEditorController::insertImageFigure(const QString &html, const QImage &preview)
{
    if (!ScriptImageBlock::isImageFigure(html))
        return;
    writeAllMarks();
    const QTextCursor c = cursor();
    QTextCursor edit(m_document);
    edit.setPosition(std::min(c.selectionStart(), m_document->characterCount() - 1));
    if (!preview.isNull()) {
        if (const std::optional<QUrl> url = ScriptImageBlock::imageURL(html))
            ScriptPreviews::keep(*url, preview);
    }
    edit.beginEditBlock();
    if (!edit.atBlockStart())
        edit.insertBlock();
    // The line the figure lands on keeps its look for the text that follows the figure.
    const QTextBlockFormat rest = edit.blockFormat();
    const QTextCharFormat restChars = edit.block().charFormat();
    edit.insertText(QString(ScriptRawBlockEditing::placeholderCharacter), ScriptDocumentText::placeholderFormat(html, m_scale));
    edit.insertBlock(rest, restChars);
    QTextCursor figureLine(edit.block().previous());
    figureLine.setBlockFormat(blockFormat(BlockStyle::Raw, m_scale));
    edit.endEditBlock();
    m_placeholderCount = ScriptDocumentText::placeholderCount(*m_document);
    QTextCursor caret(m_document);
    caret.setPosition(edit.position());
    caret.setCharFormat(bodyFormat(m_scale));
    setCursor(caret);
    commitHTML();
    refreshActiveMarks();
}

bool ScriptEditorController::toggleCheckbox(int blockPosition)
{
    writeAllMarks();
    const QTextBlock block = m_document->findBlock(blockPosition);
    if (!block.isValid() || blockStyle(block.blockFormat()) != BlockStyle::Todo)
        return false;
    const QString text = block.text();
    if (text.isEmpty() || (text[0] != checkedPrefix[0] && text[0] != uncheckedPrefix[0]))
        return false;
    const bool ticked = text[0] != checkedPrefix[0];
    QTextCursor edit(m_document);
    edit.beginEditBlock();
    edit.setPosition(block.position());
    edit.setPosition(block.position() + 1, QTextCursor::KeepAnchor);
    QTextCharFormat box = edit.charFormat();
    box.setProperty(oChecked, ticked);
    edit.insertText(ticked ? checkedPrefix.first(1) : uncheckedPrefix.first(1), box);
    // Only text carries the tick: never the break, never a mention.
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        if (isMention(fragment.charFormat()) || rawHTML(fragment.charFormat()))
            continue;
        QTextCharFormat format;
        format.setProperty(oChecked, ticked);
        edit.setPosition(fragment.position());
        edit.setPosition(fragment.position() + fragment.length(), QTextCursor::KeepAnchor);
        edit.mergeCharFormat(format);
    }
    edit.endEditBlock();
    commitHTML();
    return true;
}

bool ScriptEditorController::handleReturn(QTextCursor c)
{
    writeAllMarks();
    // The caret's own block says what Return continues, even on an empty last line.
    const QTextBlock block = m_document->findBlock(c.selectionStart());
    const BlockStyle style = blockStyle(block.blockFormat());
    if (!isList(style))
        return false;
    const QString line = block.text();
    const auto [skip, ticked] = strippedPrefix(line);
    Q_UNUSED(ticked)
    if (line.sliced(skip).trimmed().isEmpty()) {
        QTextCursor inBlock(m_document);
        inBlock.setPosition(block.position());
        setCursor(inBlock);
        setBlockStyle(BlockStyle::Body);
        return true;
    }
    QString prefix = style == BlockStyle::Bullet ? bulletPrefix
        : style == BlockStyle::Todo              ? uncheckedPrefix
                                                 : QString::number(leadingListNumber(line).value_or(0) + 1) + QStringLiteral(".\t");
    QTextCharFormat format = charFormat(style, InlineMarks(), std::nullopt, std::nullopt, m_scale);
    if (style == BlockStyle::Todo)
        format.setProperty(oChecked, false);
    c.beginEditBlock();
    c.removeSelectedText();
    c.insertBlock(blockFormat(style, m_scale), format);
    c.insertText(prefix, format);
    c.endEditBlock();
    c.setCharFormat(format);
    setCursor(c);
    commitHTML();
    return true;
}

bool ScriptEditorController::gateEdit(qsizetype from, qsizetype length, const QString &replacement, bool composing)
{
    writeAllMarks();
    if (m_placeholderCount == 0)
        return true;
    // The paragraphs from the character before the edit to the one after it hold everything the
    // rules read: the placeholders in the range and on either side of it.
    const int last = m_document->characterCount() - 1;
    const ScriptDocumentText::TextWindow window = ScriptDocumentText::attributedText(
        *m_document, std::max(int(from) - 1, 0), std::min(int(from + length) + 1, last));
    ScriptRawBlockEditing::Decision decision =
        ScriptRawBlockEditing::decide(window.text, {from - window.offset, length}, replacement, composing);
    decision.at += window.offset;
    decision.caret += window.offset;
    switch (decision.kind) {
    case ScriptRawBlockEditing::Decision::Kind::Allow:
        return true;
    case ScriptRawBlockEditing::Decision::Kind::Refuse:
        beep();
        return false;
    case ScriptRawBlockEditing::Decision::Kind::Insert: {
        QTextCursor edit(m_document);
        edit.setPosition(int(decision.at));
        edit.beginEditBlock();
        const QTextCharFormat body = bodyFormat(m_scale);
        const QStringList lines = decision.text.split(u'\n');
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (i > 0)
                edit.insertBlock(blockFormat(BlockStyle::Body, m_scale), body);
            if (!lines[i].isEmpty())
                edit.insertText(lines[i], body);
        }
        edit.endEditBlock();
        QTextCursor caret(m_document);
        caret.setPosition(int(decision.caret));
        caret.setCharFormat(body);
        setCursor(caret);
        commitHTML();
        return false;
    }
    }
    return true;
}

QPixmap ScriptEditorController::preview(const QUrl &url) const
{
    return ScriptPreviews::find(url);
}

void ScriptEditorController::applyImagePreview(const QImage &image, const QUrl &url)
{
    ScriptPreviews::keep(url, image);
    showPreview(url);
}

void ScriptEditorController::showPreview(const QUrl &url)
{
    // Only the figures of this address are laid out again; the text and its undo stay as they are,
    // and a new picture is no edit to commit.
    const bool wasLoading = std::exchange(m_loading, true);
    for (QTextBlock block = m_document->begin(); block.isValid(); block = block.next()) {
        // A figure not laid out yet takes its picture when it is; marking it now would lay out
        // the whole script down to it.
        if (blockStyle(block.blockFormat()) != BlockStyle::Raw || !ScriptTextHeight::isLaidOut(block))
            continue;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const std::optional<QString> html = rawHTML(it.fragment().charFormat());
            if (html && ScriptImageBlock::imageURL(*html) == url)
                m_document->markContentsDirty(it.fragment().position(), it.fragment().length());
        }
    }
    m_loading = wasLoading;
}

void ScriptEditorController::setPreviewFetch(PreviewFetch fetch)
{
    m_previewFetch = std::move(fetch);
    refreshImagePreviews();
}

void ScriptEditorController::refreshImagePreviews()
{
    QSet<QUrl> wanted;
    // Paragraphs share a handful of block formats, so each is looked at once.
    QHash<int, bool> rawFormats;
    for (QTextBlock block = m_document->begin(); block.isValid(); block = block.next()) {
        auto raw = rawFormats.find(block.blockFormatIndex());
        if (raw == rawFormats.end())
            raw = rawFormats.insert(block.blockFormatIndex(), blockStyle(block.blockFormat()) == BlockStyle::Raw);
        if (!*raw)
            continue;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            if (const std::optional<QString> html = rawHTML(it.fragment().charFormat())) {
                if (const std::optional<QUrl> url = ScriptImageBlock::imageURL(*html))
                    wanted.insert(*url);
            }
        }
    }
    for (const QUrl &url : std::as_const(wanted)) {
        if (!ScriptPreviews::find(url).isNull()) {
            showPreview(url);
            continue;
        }
        if (!m_previewFetch || m_previewTasks.contains(url))
            continue;
        m_previewTasks.insert(url);
        loadPreview(this, m_previewFetch, url);
    }
}

QCoro::Task<void> ScriptEditorController::loadPreview(QPointer<ScriptEditorController> self, PreviewFetch fetch, QUrl url)
{
    // Named, never temporaries inside a co_await: GCC 12 destroys those twice.
    QByteArray body;
    try {
        body = co_await fetch(url);
    } catch (const std::exception &) {
        // The figure keeps its chip; the next load of the text tries again.
    }
    QImage image;
    if (!body.isEmpty()) {
        // Decoding waits on no network but may take a while for a large picture.
        QFuture<QImage> decoding = QtConcurrent::run(&scriptImageThumbnail, body);
        image = co_await decoding;
    }
    if (self)
        self->previewSettled(url, image);
    else
        ScriptPreviews::keep(url, image);
}

void ScriptEditorController::previewSettled(const QUrl &url, const QImage &image)
{
    m_previewTasks.remove(url);
    if (!image.isNull())
        applyImagePreview(image, url);
    emit previewFinished(url);
}

void ScriptEditorController::undo()
{
    writeAllMarks();
    m_undoing = true;
    m_document->undo();
    m_undoing = false;
    commitHTML();
}

void ScriptEditorController::redo()
{
    writeAllMarks();
    m_undoing = true;
    m_document->redo();
    m_undoing = false;
    commitHTML();
}
