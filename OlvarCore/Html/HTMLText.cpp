/*
 * Turns HTML into plain text by a fixed series of pattern replacements, and plain text into
 * escaped paragraphs. plainText asks a shared cache first and stores what it computes; wordCount
 * works on the result of plainText and so uses the same cache. Patterns and cache are made on
 * first use, and a mutex guards the cache.
 */
#include "OlvarCore/Html/HTMLText.h"

#include "OlvarCore/Html/HTMLEntities.h"
#include "OlvarCore/Text/IcuRegex.h"
#include "OlvarCore/Text/UnicodeText.h"

#include <QCache>
#include <QMutex>
#include <QMutexLocker>
#include <QTextBoundaryFinder>

namespace HTMLText {
namespace {

struct PlainTextPatterns
{
    IcuRegex lineBreak{QStringLiteral("(?i)<br\\s*/?>")};
    IcuRegex listItem{QStringLiteral("(?i)<li[^>]*>")};
    IcuRegex blockEnd{QStringLiteral("(?i)</(p|div|h[1-6]|li|blockquote|tr)>")};
    IcuRegex anyTag{QStringLiteral("<[^>]+>")};
    IcuRegex manyLineFeeds{QStringLiteral("\\n{3,}")};
};

const PlainTextPatterns &patterns()
{
    static const PlainTextPatterns p;
    return p;
}

class PlainTextCache
{
public:
    // Returns a copy, since an insertion by another thread may evict and delete the stored string
    // once the lock is released.
    std::optional<QString> find(const QString &html)
    {
        QMutexLocker lock(&m_mutex);
        if (const QString *hit = m_cache.object(html))
            return *hit;
        return std::nullopt;
    }
    void insert(const QString &html, const QString &plain)
    {
        QMutexLocker lock(&m_mutex);
        m_cache.insert(html, new QString(plain));
    }

private:
    QMutex m_mutex;
    // Entries go in at the default cost of 1, so the limit is 800 texts, whatever their length.
    QCache<QString, QString> m_cache{800};
};

PlainTextCache &cache()
{
    static PlainTextCache c;
    return c;
}

bool isWordSeparator(char32_t c)
{
    return UnicodeText::isWhitespaceOrNewline(c) || (c >= 0x0A && c <= 0x0D) || QChar::isSpace(c);
}

} // namespace

QString plainText(const QString &html)
{
    if (html.isEmpty())
        return {};
    if (std::optional<QString> hit = cache().find(html))
        return *hit;
    const PlainTextPatterns &p = patterns();
    // Tags that shape the layout must be replaced before anyTag drops the rest. A paragraph "a"
    // followed by a list item "b" gives "a", a line feed and a bullet with "b".
    QString text = p.lineBreak.replaceAllLiteral(html, QStringLiteral("\n"));
    text = p.listItem.replaceAllLiteral(text, QStringLiteral(u"\u2022 "));
    text = p.blockEnd.replaceAllLiteral(text, QStringLiteral("\n"));
    text = p.anyTag.replaceAllLiteral(text, QString());
    // Decoding comes after tag removal, so an escaped "&lt;b&gt;" ends as visible text instead of
    // being stripped as a tag.
    text = HTMLEntities::decode(text);
    text = p.manyLineFeeds.replaceAllLiteral(text, QStringLiteral("\n\n"));
    text = UnicodeText::trimmed(text);
    // The lock is not held during the conversion, so two threads may convert the same input; the
    // later insertion replaces an equal text.
    cache().insert(html, text);
    return text;
}

QString html(const QString &plainText)
{
    QString escaped = plainText;
    // The ampersand goes first: done later, it would turn a fresh "&lt;" into "&amp;lt;".
    escaped.replace(u'&', QStringLiteral("&amp;"));
    escaped.replace(u'<', QStringLiteral("&lt;"));
    escaped.replace(u'>', QStringLiteral("&gt;"));
    QString result;
    // Empty input splits into one empty line and so gives one empty paragraph.
    const QStringList lines = escaped.split(u'\n');
    for (const QString &line : lines)
        result += QStringLiteral("<p>") + line + QStringLiteral("</p>");
    return result;
}

qint64 wordCount(const QString &html)
{
    const QString text = plainText(html);
    qint64 words = 0;
    bool inWord = false;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    for (qsizetype end = finder.toNextBoundary(); end != -1; end = finder.toNextBoundary()) {
        // A grapheme is a separator when it holds any separator scalar.
        bool separator = false;
        for (qsizetype i = start; i < end && !separator; i = UnicodeText::nextScalarIndex(text, i))
            separator = isWordSeparator(UnicodeText::scalarAt(text, i));
        // A word is counted where a non-separator follows a separator or the start, so "a", two
        // spaces and "b" give 2, and empty text gives 0.
        if (separator) {
            inWord = false;
        } else if (!inWord) {
            inWord = true;
            ++words;
        }
        start = end;
    }
    return words;
}

} // namespace HTMLText
