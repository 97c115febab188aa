/*
 * Turns a script's HTML into its status line: one word count gives both the number shown and the
 * reading time.
 */
#include "OlvarApp/Script/ScriptWordCount.h"

#include "OlvarCore/Html/HTMLText.h"

namespace ScriptWordCount {

qint64 words(const QString &html)
{
    return HTMLText::wordCount(html);
}

QString readingTime(qint64 words)
{
    // The fraction is cut, not rounded: 250 words give 68.18, so 68 seconds, shown as "1m 8s".
    const qint64 seconds = qint64(double(words) / 220 * 60);
    if (seconds <= 59)
        return QString::number(seconds) + u's';
    return QString::number(seconds / 60) + QStringLiteral("m ") + QString::number(seconds % 60) + u's';
}

QString line(const QString &html)
{
    const qint64 count = words(html);
    return QString::number(count) + QStringLiteral(" words \u00B7 ~") + readingTime(count);
}

} // namespace ScriptWordCount
