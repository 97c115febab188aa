#include "OlvarApp/Script/ScriptHighlighter.h"

#include "OlvarApp/Script/ScriptTextFormat.h"
#include "OlvarUI/Theme/Theme.h"
#include "OlvarUI/Theme/Tokens.h"

#include <QGuiApplication>
#include <QPalette>
#include <QTextBlock>

using namespace ScriptText;

ScriptHighlighter::ScriptHighlighter(QTextDocument *document)
    : QSyntaxHighlighter(document)
{
    connect(&Theme::instance(), &Theme::appearanceChanged, this, &QSyntaxHighlighter::rehighlight);
}

void ScriptHighlighter::highlightBlock(const QString &)
{
    const QTextBlock block = currentBlock();
    const BlockStyle style = blockStyle(block.blockFormat());
    const bool secondary = style == BlockStyle::Quote || style == BlockStyle::Code;
    const QColor accent = QGuiApplication::palette().color(QPalette::Link);
    QColor yellow = Theme::instance().appearance() == Appearance::Dark ? QColor(0xFF, 0xD6, 0x0A) : QColor(0xFF, 0xCC, 0x00);
    yellow.setAlphaF(0.28f);
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        const QTextCharFormat stored = fragment.charFormat();
        QTextCharFormat overlay;
        bool changed = false;
        // A palette colour the writer chose wins over every colour of the look.
        if (!stored.hasProperty(QTextFormat::ForegroundBrush)) {
            if (isMention(stored) || stored.hasProperty(oLink)) {
                overlay.setForeground(accent);
                changed = true;
            } else if (secondary) {
                overlay.setForeground(oColor(OColors::inkSecondary));
                changed = true;
            }
        }
        if (marks(stored).contains(InlineMarks::highlight)) {
            overlay.setBackground(yellow);
            changed = true;
        }
        if (changed)
            setFormat(fragment.position() - block.position(), fragment.length(), overlay);
    }
}
