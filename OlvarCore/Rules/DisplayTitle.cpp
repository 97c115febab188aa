#include "OlvarCore/Rules/DisplayTitle.h"

#include "OlvarCore/Text/IcuRegex.h"
#include "OlvarCore/Text/UnicodeText.h"

#include <QCache>
#include <QMutex>
#include <QMutexLocker>

#include <vector>

namespace {

constexpr int maxPasses = 5;
constexpr qsizetype cacheCapacity = 2000;
constexpr qsizetype minimumCleanLength = 3; // characters; a shorter result means the title was all noise

// Applied in this order within a pass. Separators spelled out: middle dot U+00B7, bullet U+2022,
// en dash U+2013, em dash U+2014, ellipsis U+2026.
const std::vector<IcuRegex> &noisePatterns()
{
    static const std::vector<IcuRegex> patterns = [] {
        const char16_t *const sources[] = {
            u"[\\s.\u00B7\u2022|,\\-\u2013\u2014\u2026]+$",
            u"[\\s.\u00B7|,]*#\\s*$",
            // Possessive: a tag's own dots and commas are never handed back to the separators of
            // the next tag, which would try every split of them when the end does not match.
            u"(?:[\\s.\u00B7|,]*#[^\\s#]++)+\\s*$",
            u"[\\s\\-\u2013\u2014.\u00B7|]*\\bfollow\\s+(?:(?:me|us)\\s+)?@[\\w.]+[^\\n]*$",
            u"[\\s\\-\u2013\u2014.\u00B7|]*\\bfollow\\s+(?:(?:me|us)\\s+)?for\\s+more[^\\n]*$",
            u"[\\s\\-\u2013\u2014.\u00B7|]*@[\\w.]+\\s*$",
            u"\\s*\\[[^\\]]*\\]\\s*$",
            u"\\s*\\[[^\\]]{0,60}$",
            u"\\s+(?:and|or|plus|&)\\s*$",
        };
        std::vector<IcuRegex> compiled;
        for (const char16_t *source : sources) {
            IcuRegex regex(QString::fromUtf16(source), IcuRegex::CaseInsensitive);
            if (regex.isValid())
                compiled.push_back(std::move(regex));
        }
        return compiled;
    }();
    return patterns;
}

const IcuRegex &whitespaceRuns()
{
    static const IcuRegex regex(QStringLiteral("\\s+"));
    return regex;
}

struct TitleCache
{
    QMutex mutex;
    QCache<QString, QString> entries{cacheCapacity};
};

TitleCache &titleCache()
{
    static TitleCache cache;
    return cache;
}

QString computeClean(const QString &title)
{
    const QString tidied = UnicodeText::trimmed(whitespaceRuns().replaceAllLiteral(title, QStringLiteral(" ")));
    if (tidied.isEmpty())
        return {};

    // Removing one kind of noise can expose another ("Recipe #food and"), hence repeated passes.
    QString text = tidied;
    for (int pass = 0; pass < maxPasses; ++pass) {
        const QString before = text;
        for (const IcuRegex &pattern : noisePatterns())
            text = pattern.replaceAllLiteral(text, QString());
        if (text == before)
            break;
    }
    const QString cleaned = UnicodeText::trimmed(text);
    return UnicodeText::graphemeCount(cleaned) < minimumCleanLength ? tidied : cleaned;
}

} // namespace

QString DisplayTitle::clean(const QString &title)
{
    TitleCache &cache = titleCache();
    {
        QMutexLocker locker(&cache.mutex);
        if (const QString *cached = cache.entries.object(title))
            return *cached;
    }
    // Computed outside the lock: two threads cleaning one title at once store the same result.
    const QString result = computeClean(title);
    QMutexLocker locker(&cache.mutex);
    cache.entries.insert(title, new QString(result));
    return result;
}
