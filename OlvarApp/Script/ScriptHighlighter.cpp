#include "OlvarApp/Script/ScriptHighlighter.h"

#include "OlvarApp/Script/ScriptTextFormat.h"
#include "OlvarApp/Script/ScriptTextHeight.h"
#include "OlvarUI/Theme/Theme.h"
#include "OlvarUI/Theme/Tokens.h"

#include <QAbstractTextDocumentLayout>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QList>
#include <QPalette>
#include <QScopedValueRollback>
#include <QTextBlock>
#include <QTextDocument>

#include <array>
#include <chrono>
#include <optional>

using namespace ScriptText;
using namespace std::chrono_literals;

namespace {

// What is coloured at once after a long change: more than the tallest first screen shows (a
// narrow panel or focus mode on a large window). The rest is coloured in steps.
constexpr int firstScreenCharacters = 20000;
// A step's share of an event-loop turn, and how much it colours between looks at the clock. Each
// run is laid out again at once, and Qt then moves every paragraph below it down the page: on a
// long script that costs more than laying out the run itself, so the runs are a few screens long
// and a step is mostly one of them.
constexpr auto stepBudget = 3ms;
constexpr int runCharacters = 8000;
// Steps that wait on Qt's layout of the rest (one per 10 ms) before going on without it.
constexpr int maxWaitsForLayout = 200;

// The colours of the look, read once for a pass over many blocks, and what each stored format
// shows in them. A long script repeats a handful of formats, so each is looked at once per pass.
struct LookColours
{
    QColor accent = QGuiApplication::palette().color(QPalette::Link);
    QColor secondary = oColor(OColors::inkSecondary);
    QColor yellow = highlightYellow();

    static QColor highlightYellow()
    {
        QColor yellow = Theme::instance().appearance() == Appearance::Dark ? QColor(0xFF, 0xD6, 0x0A) : QColor(0xFF, 0xCC, 0x00);
        yellow.setAlphaF(0.28f);
        return yellow;
    }

    bool isSecondary(const QTextBlock &block)
    {
        qint8 &known = slot(m_secondaryBlocks, block.blockFormatIndex());
        if (known == unknown) {
            const BlockStyle style = blockStyle(block.blockFormat());
            known = style == BlockStyle::Quote || style == BlockStyle::Code ? 1 : 0;
        }
        return known == 1;
    }

    // The colours laid over a fragment; none when it shows in the ink.
    const std::optional<QTextCharFormat> &colours(const QTextFragment &fragment, bool secondary)
    {
        qint8 &known = slot(secondary ? m_secondaryLooks : m_inkLooks, fragment.charFormatIndex());
        if (known == unknown)
            known = qint8(lookOf(fragment.charFormat(), secondary));
        return m_looks[size_t(known)];
    }

private:
    static constexpr qint8 unknown = -1;
    enum Look { Ink, Accent, Secondary, Yellow = 4 };

    // What a stored format shows as: a link or mention in the accent, else in a quote or code the
    // secondary ink, and a highlight on yellow.
    static int lookOf(const QTextCharFormat &stored, bool secondary)
    {
        int look = Ink;
        // A palette colour the writer chose wins over every colour of the look.
        if (!stored.hasProperty(QTextFormat::ForegroundBrush)) {
            if (isMention(stored) || stored.hasProperty(oLink))
                look = Accent;
            else if (secondary)
                look = Secondary;
        }
        if (marks(stored).contains(InlineMarks::highlight))
            look |= Yellow;
        return look;
    }

    std::array<std::optional<QTextCharFormat>, 8> looks() const
    {
        std::array<std::optional<QTextCharFormat>, 8> looks;
        for (int look = Accent; look < int(looks.size()); ++look) {
            if ((look & 3) == 3)
                continue;
            QTextCharFormat colours;
            if ((look & 3) == Accent)
                colours.setForeground(accent);
            else if ((look & 3) == Secondary)
                colours.setForeground(secondary);
            if (look & Yellow)
                colours.setBackground(yellow);
            looks[size_t(look)] = colours;
        }
        return looks;
    }

    // Format numbers are small and dense, so what is known of each sits in a list by number.
    static qint8 &slot(QList<qint8> &known, int index)
    {
        if (index >= known.size())
            known.resize(index + 1, unknown);
        return known[index];
    }

    std::array<std::optional<QTextCharFormat>, 8> m_looks = looks();
    QList<qint8> m_secondaryBlocks;
    QList<qint8> m_inkLooks;
    QList<qint8> m_secondaryLooks;
};

QList<QTextLayout::FormatRange> overlay(const QTextBlock &block, LookColours &look)
{
    QList<QTextLayout::FormatRange> ranges;
    const bool secondary = look.isSecondary(block);
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        if (const std::optional<QTextCharFormat> &colours = look.colours(fragment, secondary))
            ranges.append({fragment.position() - block.position(), fragment.length(), *colours});
    }
    return ranges;
}

// Sets the block's colours; false when they were already so.
bool apply(const QTextBlock &block, LookColours &look)
{
    QTextLayout *layout = block.layout();
    const QList<QTextLayout::FormatRange> ranges = overlay(block, look);
    if (layout->formats() == ranges)
        return false;
    layout->setFormats(ranges);
    return true;
}

// The stretch of blocks whose colours changed.
struct Changed
{
    int first = -1;
    int end = -1;

    void add(const QTextBlock &block)
    {
        if (first < 0)
            first = block.position();
        end = block.position() + block.length();
    }

};

// Whether stepped colours may be laid now. Colouring text before Qt has laid it out leaves a
// change noted that has to be settled at once, which makes Qt lay that text out there and then;
// and Qt lays a recoloured stretch out again well only inside text it has laid out to the end (with
// its own layout still under way, it goes on placing the blocks that follow without laying them
// out, and those past its laid-out end then show nothing). So the steps follow Qt's own layout of
// the rest, which comes in its own steps right after the first screen.
bool mayRecolour(const QTextDocument &document)
{
    return document.pageSize().isNull() || ScriptTextHeight::isLaidOutToTheEnd(document);
}

} // namespace

ScriptHighlighter::ScriptHighlighter(QTextDocument *document)
    : QObject(document)
    , m_document(document)
    , m_steps(document, [this] { return colourPending(QDeadlineTimer(stepBudget), true); })
{
    // The document tells of a change before it lays the changed text out, so colours set here are
    // in place when that happens and cost no second layout.
    connect(document, &QTextDocument::contentsChange, this, &ScriptHighlighter::contentsChanged);
    connect(&Theme::instance(), &Theme::appearanceChanged, this, &ScriptHighlighter::rehighlight);
    rehighlight();
}

ScriptHighlighter *ScriptHighlighter::of(const QTextDocument *document)
{
    return document->findChild<ScriptHighlighter *>(QString(), Qt::FindDirectChildrenOnly);
}

QList<QTextLayout::FormatRange> ScriptHighlighter::colours(const QTextBlock &block)
{
    LookColours look;
    return overlay(block, look);
}

void ScriptHighlighter::contentsChanged(int from, int, int added)
{
    // Its own laying out again: those blocks have their colours.
    if (m_layingOutColours)
        return;
    // Every block the change touched is laid out afresh right after this, colours included. A
    // block that starts where the change ends is new too when the change ended with a break.
    const int end = from + added;
    const int now = std::min(end, from + firstScreenCharacters);
    LookColours look;
    QTextBlock block = m_document->findBlock(from);
    for (; block.isValid() && block.position() <= now; block = block.next())
        apply(block, look);
    if (!block.isValid() || block.position() > end)
        return;
    // A new text replaces what waited of the old one; anything else waits beside it.
    if (from == 0 && end >= m_document->characterCount() - 1)
        m_steps.replace(block.position(), end);
    else
        m_steps.include(block.position(), end);
}

void ScriptHighlighter::rehighlight()
{
    // Everything at once, laid out again where the colours changed: what is shown must change
    // with the appearance, and nothing is left waiting in the old colours.
    m_steps.clear();
    LookColours look;
    Changed changed;
    for (QTextBlock block = m_document->begin(); block.isValid(); block = block.next()) {
        if (apply(block, look))
            changed.add(block);
    }
    layOutAgain(changed.first, changed.end);
}

// New colours drop the lines of a laid-out block, so the blocks that changed are laid out again.
// That also settles the change Qt noted for them: left over, it would widen the next edit to the
// whole stretch.
void ScriptHighlighter::layOutAgain(int first, int end)
{
    if (first < 0)
        return;
    const QScopedValueRollback layingOut(m_layingOutColours, true);
    m_document->markContentsDirty(first, std::min(end, m_document->characterCount()) - first);
}

bool ScriptHighlighter::isPending() const
{
    return m_steps.isPending();
}

void ScriptHighlighter::finishPending()
{
    if (!m_steps.isPending())
        return;
    // Laid out to the end first, so every block can take its colours now.
    m_document->documentLayout()->blockBoundingRect(m_document->lastBlock());
    colourPending(QDeadlineTimer(QDeadlineTimer::Forever), false);
}

bool ScriptHighlighter::colourPending(const QDeadlineTimer &deadline, bool waitForLayout)
{
    LookColours look;
    QTextBlock block = m_document->findBlock(m_steps.from());
    bool gotOn = false;
    while (m_steps.isPending()) {
        // Runs of blocks, each laid out again as it is done, until the step's time is up.
        const int runEnd = std::min(block.position() + runCharacters, m_steps.through() + 1);
        // Should Qt's layout never reach the end, the colours go on without it after a while.
        if (waitForLayout && !mayRecolour(*m_document) && ++m_waits < maxWaitsForLayout)
            return gotOn;
        m_waits = 0;
        Changed changed;
        for (; block.isValid() && block.position() < runEnd; block = block.next()) {
            if (apply(block, look))
                changed.add(block);
        }
        layOutAgain(changed.first, changed.end);
        m_steps.advanceTo(block.isValid() ? block.position() : m_document->characterCount());
        gotOn = true;
        if (deadline.hasExpired())
            break;
    }
    return gotOn;
}
