/*
 * Cuts a message into plain and heavier runs at its mentions and leaves layout and drawing to the
 * base class. The size hint comes from laying the same runs out on a very wide line.
 */
#include "OlvarApp/BoardChat/ChatMessageText.h"

#include "OlvarApp/BoardChat/ChatViewRules.h"

#include "OlvarUI/Theme/Fonts.h"

#include <QTextLayout>

#include <cmath>

namespace {

QList<TextRuns::Run> runsOf(const QString &text, ODynamicColor color)
{
    // The layout breaks lines at a line separator, not at a line feed; both are one unit long.
    QString shown = text;
    shown.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QList<TextRuns::Run> runs;
    // Everything before this position is already in a run. "Hi @Ann ok" has a mention at 3 of
    // length 4, which gives "Hi ", "@Ann" and " ok".
    qsizetype at = 0;
    for (const ChatViewRules::Run &mention : ChatViewRules::mentionRuns(text)) {
        if (mention.start > at)
            runs.append({shown.mid(at, mention.start - at), color, false});
        runs.append({shown.mid(mention.start, mention.length), color, true});
        at = mention.start + mention.length;
    }
    if (at < shown.size())
        runs.append({shown.mid(at), color, false});
    return runs;
}

} // namespace

ChatMessageText::ChatMessageText(const QString &text, ODynamicColor color, QWidget *parent)
    : TextRuns(runsOf(text, color), OFont::body(), parent)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    for (const ChatViewRules::Run &mention : ChatViewRules::mentionRuns(text))
        m_boldRuns.append(text.mid(mention.start, mention.length));
}

QSize ChatMessageText::sizeHint() const
{
    QTextLayout layout;
    // At this width practically only the message's own line breaks end a line.
    const qreal height = layOut(layout, 100000);
    qreal widest = 0;
    for (int i = 0; i < layout.lineCount(); ++i)
        widest = std::max(widest, layout.lineAt(i).naturalTextWidth());
    // Rounding up and one spare pixel keep the longest line from wrapping at its own hint.
    return QSize(int(std::ceil(widest)) + 1, int(std::ceil(height)));
}
