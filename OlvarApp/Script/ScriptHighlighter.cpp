#include "OlvarApp/Script/ScriptHighlighter.h"

#include "OlvarApp/Script/ScriptTextFormat.h"
#include "OlvarUI/Theme/Theme.h"
#include "OlvarUI/Theme/Tokens.h"

#include <QGuiApplication>
#include <QHash>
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
        const int index = block.blockFormatIndex();
        auto known = m_secondaryBlocks.constFind(index);
        if (known == m_secondaryBlocks.cend()) {
            const BlockStyle style = blockStyle(block.blockFormat());
            known = m_secondaryBlocks.insert(index, style == BlockStyle::Quote || style == BlockStyle::Code);
        }
        return *known;
    }

    // The colours laid over a fragment; none when it shows in the ink.
    const std::optional<QTextCharFormat> &colours(const QTextFragment &fragment, bool secondary)
    {
        const qint64 key = qint64(fragment.charFormatIndex()) * 2 + (secondary ? 1 : 0);
        auto known = m_colours.constFind(key);
        if (known == m_colours.cend())
            known = m_colours.insert(key, coloursOf(fragment.charFormat(), secondary));
        return *known;
    }

private:
    std::optional<QTextCharFormat> coloursOf(const QTextCharFormat &stored, bool secondary) const
    {
        QTextCharFormat colours;
        bool changed = false;
        // A palette colour the writer chose wins over every colour of the look.
        if (!stored.hasProperty(QTextFormat::ForegroundBrush)) {
            if (isMention(stored) || stored.hasProperty(oLink)) {
                colours.setForeground(accent);
                changed = true;
            } else if (secondary) {
                colours.setForeground(this->secondary);
                changed = true;
            }
        }
        if (marks(stored).contains(InlineMarks::highlight)) {
            colours.setBackground(yellow);
            changed = true;
        }
        if (!changed)
            return std::nullopt;
        return colours;
    }

    QHash<int, bool> m_secondaryBlocks;
    QHash<qint64, std::optional<QTextCharFormat>> m_colours;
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
