#include "OlvarApp/Script/ScriptHighlighter.h"

#include "OlvarApp/Script/ScriptTextFormat.h"
#include "OlvarUI/Theme/Theme.h"
#include "OlvarUI/Theme/Tokens.h"

#include <QGuiApplication>
#include <QList>

#include <array>
#include <optional>
#include <QPalette>
#include <QTextBlock>
#include <QTextDocument>

using namespace ScriptText;

namespace {

bool sameRanges(const QList<QTextLayout::FormatRange> &a, const QList<QTextLayout::FormatRange> &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (a[i].start != b[i].start || a[i].length != b[i].length || a[i].format != b[i].format)
            return false;
    }
    return true;
}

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
    if (sameRanges(layout->formats(), ranges))
        return false;
    layout->setFormats(ranges);
    return true;
}

} // namespace

ScriptHighlighter::ScriptHighlighter(QTextDocument *document)
    : QObject(document)
    , m_document(document)
{
    // The document tells of a change before it lays the changed text out, so colours set here are
    // in place when that happens and cost no second layout.
    connect(document, &QTextDocument::contentsChange, this, &ScriptHighlighter::contentsChanged);
    connect(&Theme::instance(), &Theme::appearanceChanged, this, &ScriptHighlighter::rehighlight);
    rehighlight();
}

void ScriptHighlighter::contentsChanged(int from, int, int added)
{
    // Every block the change touched is laid out afresh right after this, colours included.
    LookColours look;
    for (QTextBlock block = m_document->findBlock(from); block.isValid() && block.position() <= from + added;
         block = block.next())
        apply(block, look);
}

void ScriptHighlighter::rehighlight()
{
    LookColours look;
    int first = -1;
    int end = -1;
    for (QTextBlock block = m_document->begin(); block.isValid(); block = block.next()) {
        if (!apply(block, look))
            continue;
        if (first < 0)
            first = block.position();
        end = block.position() + block.length();
    }
    // New colours drop the lines of a laid-out block, so the blocks that changed are laid out again.
    if (first >= 0)
        m_document->markContentsDirty(first, std::min(end, m_document->characterCount()) - first);
}
