#include "OlvarApp/Script/ScriptPendingMarks.h"

#include "OlvarApp/Script/ScriptTextHeight.h"

#include <QAbstractTextDocumentLayout>
#include <QDeadlineTimer>
#include <QScopedValueRollback>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <chrono>
#include <limits>

using namespace std::chrono_literals;

namespace {

struct Kept : QTextBlockUserData
{
    explicit Kept(QList<QTextLayout::FormatRange> runs)
        : runs(std::move(runs))
    { }

    QList<QTextLayout::FormatRange> runs;
};

// A step's share of a 16 ms frame, and how much text one change writes: about what Qt lays out
// in one of its own steps, a tall screen.
constexpr auto writeBudget = 4ms;
constexpr int stretchCharacters = 4000;
// While Qt still lays the text out, the layout steps write the marks; these look again this often.
constexpr int layoutLookMs = 10;

} // namespace

ScriptPendingMarks::ScriptPendingMarks(QTextDocument *document)
    : QObject(document)
    , m_document(document)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &ScriptPendingMarks::step);
}

ScriptPendingMarks *ScriptPendingMarks::of(const QTextDocument *document)
{
    return document->findChild<ScriptPendingMarks *>(QString(), Qt::FindDirectChildrenOnly);
}

const QList<QTextLayout::FormatRange> *ScriptPendingMarks::of(const QTextBlock &block)
{
    const auto *kept = dynamic_cast<const Kept *>(block.userData());
    return kept ? &kept->runs : nullptr;
}

void ScriptPendingMarks::keep(QTextBlock block, QList<QTextLayout::FormatRange> runs)
{
    block.setUserData(new Kept(std::move(runs)));
}

QList<QTextLayout::FormatRange> ScriptPendingMarks::runs(const QTextBlock &block)
{
    QList<QTextLayout::FormatRange> runs;
    const QList<QTextLayout::FormatRange> *kept = of(block);
    if (!kept) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            runs.append({fragment.position() - block.position(), fragment.length(), fragment.charFormat()});
        }
        return runs;
    }
    // The paragraph is one run in its plain look, which shows wherever no kept run lies.
    const QTextCharFormat plain = block.begin().fragment().charFormat();
    const int length = block.length() - 1;
    int at = 0;
    for (const QTextLayout::FormatRange &run : *kept) {
        if (run.start > at)
            runs.append({at, run.start - at, plain});
        runs.append(run);
        at = run.start + run.length;
    }
    if (at < length)
        runs.append({at, length - at, plain});
    return runs;
}

QTextCharFormat ScriptPendingMarks::charFormat(const QTextCursor &cursor)
{
    const QTextBlock block = cursor.block();
    const QList<QTextLayout::FormatRange> *kept = of(block);
    if (!kept)
        return cursor.charFormat();
    // As Qt reads it: the character before the cursor, or at a paragraph's start its first one.
    const int offset = cursor.position() - block.position();
    const int at = offset > 0 ? offset - 1 : 0;
    for (const QTextLayout::FormatRange &run : *kept) {
        if (at >= run.start && at < run.start + run.length)
            return run.format;
    }
    return cursor.charFormat();
}

void ScriptPendingMarks::start()
{
    m_timer.stop();
    for (QTextBlock block = m_document->begin(); block.isValid(); block = block.next()) {
        if (of(block)) {
            m_next = block.blockNumber();
            m_pending = true;
            // A new text is painted before anything of its rest is written.
            m_timer.start(layoutLookMs);
            return;
        }
    }
    finish();
}

QTextBlock ScriptPendingMarks::nextKept() const
{
    QTextBlock block = m_document->findBlockByNumber(m_next);
    while (block.isValid() && !of(block))
        block = block.next();
    return block;
}

void ScriptPendingMarks::layOutNext()
{
    const QTextBlock kept = nextKept();
    if (!kept.isValid()) {
        finish();
        return;
    }
    if (ScriptTextHeight::isStillLayingOut(*m_document)) {
        const int frontier = ScriptTextHeight::firstBlockNotLaidOut(*m_document);
        if (frontier <= kept.blockNumber()) {
            // The stretch starts where Qt's layout has got to, so that it lays out nothing of it on
            // its own. Nothing of it was shown yet, so, as Qt's own steps do, the stretch asks for
            // no repainting and reports no new height, which would have every view resized and
            // painted again at each stretch; the height is reported once the text is laid out to
            // the end.
            QAbstractTextDocumentLayout *layout = m_document->documentLayout();
            {
                const QSignalBlocker quiet(layout);
                writeStretch(m_document->findBlockByNumber(frontier), stretchCharacters);
            }
            if (ScriptTextHeight::isLaidOutToTheEnd(*m_document))
                emit layout->documentSizeChanged(layout->documentSize());
            return;
        }
        if (frontier > kept.blockNumber() + 1) {
            // Qt laid out paragraphs past this one on its own. A change to laid-out text while Qt
            // still lays out the rest leaves paragraphs further on without lines: the rest is laid
            // out first. (The paragraph right after a written stretch is laid out with it, and is
            // written with the next one.)
            m_document->documentLayout()->blockBoundingRect(m_document->lastBlock());
        }
    }
    writeStretch(kept, stretchCharacters);
}

void ScriptPendingMarks::writeThrough(double y)
{
    while (m_pending && isShownUnwritten(y))
        layOutNext();
}

// Whether a view painting down to `y` would show a paragraph whose marks are still to write: one
// laid out already above `y`, or one Qt would lay out to fill the view down to `y`.
bool ScriptPendingMarks::isShownUnwritten(double y) const
{
    const QTextBlock kept = nextKept();
    if (!kept.isValid())
        return false;
    if (ScriptTextHeight::isLaidOut(kept))
        return kept.layout()->position().y() < y;
    return ScriptTextHeight::isStillLayingOut(*m_document) && ScriptTextHeight::laidOutHeight(*m_document) < y;
}

void ScriptPendingMarks::writeAll()
{
    if (!m_pending)
        return;
    const QTextBlock kept = nextKept();
    if (kept.isValid()) {
        // One change from where Qt's layout has got to (or from the first paragraph to write) to
        // the end: Qt lays the rest out once, with its marks.
        const int frontier = ScriptTextHeight::isStillLayingOut(*m_document)
            ? ScriptTextHeight::firstBlockNotLaidOut(*m_document)
            : m_document->blockCount();
        writeStretch(m_document->findBlockByNumber(std::min(frontier, kept.blockNumber())),
                     std::numeric_limits<int>::max());
    }
    finish();
}

void ScriptPendingMarks::step()
{
    if (!m_pending)
        return;
    // While Qt lays the text out, its layout steps write the marks as they go.
    if (ScriptTextHeight::isStillLayingOut(*m_document)) {
        m_timer.start(layoutLookMs);
        return;
    }
    const QDeadlineTimer turn(writeBudget);
    while (m_pending && !turn.hasExpired())
        layOutNext();
    if (m_pending)
        m_timer.start(0);
}

void ScriptPendingMarks::writeStretch(QTextBlock first, int characters)
{
    const QScopedValueRollback writing(m_writing, true);
    const int end = characters > m_document->characterCount() - first.position() ? m_document->characterCount()
                                                                                   : first.position() + characters;
    QTextBlock last = first;
    while (last.next().isValid() && last.next().position() < end)
        last = last.next();
    QTextCursor edit(m_document);
    edit.beginEditBlock();
    // Qt counts a paragraph whose formats are set again as changed: the whole stretch, paragraphs
    // with nothing to write included, is then one change that Qt lays out at once, with the
    // colours the highlighter gives it.
    for (const QTextBlock &ends : {first, last})
        ends.layout()->setFormats(ends.layout()->formats());
    for (QTextBlock block = first;; block = block.next()) {
        if (const QList<QTextLayout::FormatRange> *kept = of(block)) {
            // Let go of first: the colours laid over the paragraph as it changes are those of its
            // written runs.
            const QList<QTextLayout::FormatRange> runs = *kept;
            block.setUserData(nullptr);
            const int at = block.position();
            for (const QTextLayout::FormatRange &run : runs) {
                edit.setPosition(at + run.start);
                edit.setPosition(at + run.start + run.length, QTextCursor::KeepAnchor);
                edit.setCharFormat(run.format);
            }
        }
        if (block == last)
            break;
    }
    edit.endEditBlock();
    m_next = last.blockNumber() + 1;
    if (!nextKept().isValid())
        finish();
}

void ScriptPendingMarks::finish()
{
    m_pending = false;
    m_timer.stop();
    // Switching the history on keeps what it holds: nothing, since the load.
    m_document->setUndoRedoEnabled(true);
}
