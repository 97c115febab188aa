/*
 * Holds text functions without shared state, for hashtags, post text, links and timestamps. Links
 * pass through normalizedLinkURL first, which settles whether the typed text already has a scheme;
 * isLink expects its result, while openableLinkURL applies it itself.
 */
#include "OlvarData/CardDraft/CardPostRules.h"

#include <QStringList>
#include <QTimeZone>

namespace CardPostRules {

// Scans once, jumping from tag to tag. "#a##b # c" gives 2: "#a" and "#b" count, while the second
// "#" and the one before the space have nothing after them.
qsizetype hashtagCount(const QString &hashtags)
{
    qsizetype count = 0;
    const qsizetype size = hashtags.size();
    for (qsizetype i = 0; i < size;) {
        if (hashtags.at(i) != QLatin1Char('#')) {
            ++i;
            continue;
        }
        qsizetype end = i + 1;
        while (end < size && hashtags.at(end) != QLatin1Char('#') && !hashtags.at(end).isSpace())
            ++end;
        if (end > i + 1)
            ++count;
        // end is at least i + 1, so the loop always advances; stopping on a "#" lets that
        // character open the next tag.
        i = end;
    }
    return count;
}

QString copyPostText(const QString &caption, const QString &hashtags)
{
    QStringList parts;
    for (const QString &text : {caption.trimmed(), hashtags.trimmed()}) {
        if (!text.isEmpty())
            parts.append(text);
    }
    return parts.join(QStringLiteral("\n\n"));
}

namespace {
bool isSchemeStart(QChar c)
{
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
}

bool isSchemeChar(QChar c)
{
    return isSchemeStart(c) || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('+')
        || c == QLatin1Char('.') || c == QLatin1Char('-');
}

// Schemes whose text after the colon may be all digits without naming a port.
bool isKnownScheme(const QString &scheme)
{
    static const QStringList known{QStringLiteral("http"),  QStringLiteral("https"), QStringLiteral("mailto"),
                                   QStringLiteral("file"),  QStringLiteral("tel"),   QStringLiteral("sms"),
                                   QStringLiteral("ftp"),   QStringLiteral("data"),  QStringLiteral("javascript"),
                                   QStringLiteral("about"), QStringLiteral("blob")};
    return known.contains(scheme.toLower());
}

// "host:1234", optionally followed by a path, query or fragment.
bool isPortAfterColon(const QString &text, qsizetype colon)
{
    qsizetype end = colon + 1;
    // isDigit also accepts digits of other scripts; the limit of 128 keeps only ASCII ones.
    while (end < text.size() && text.at(end).isDigit() && text.at(end).unicode() < 128)
        ++end;
    if (end == colon + 1)
        return false;
    return end == text.size() || text.at(end) == QLatin1Char('/') || text.at(end) == QLatin1Char('?')
        || text.at(end) == QLatin1Char('#');
}
} // namespace

QString normalizedLinkURL(const QString &typed)
{
    const QString text = typed.trimmed();
    if (text.isEmpty())
        return {};
    qsizetype colon = -1;
    if (isSchemeStart(text.at(0))) {
        qsizetype i = 1;
        while (i < text.size() && isSchemeChar(text.at(i)))
            ++i;
        if (i < text.size() && text.at(i) == QLatin1Char(':'))
            colon = i;
    }
    if (colon > 0 && !(isPortAfterColon(text, colon) && !isKnownScheme(text.left(colon))))
        return text;
    return QStringLiteral("https://") + text;
}

bool isLink(const QString &normalized)
{
    if (normalized.isEmpty())
        return false;
    // Strict mode rejects malformed input that QUrl's default tolerant mode would try to repair.
    const QUrl url(normalized, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        return !url.host().isEmpty();
    // Other schemes, such as mailto, need no host here, yet openableLinkURL refuses them.
    return true;
}

std::optional<QUrl> openableLinkURL(const QString &stored)
{
    // Normalising again lets a stored "example.com" without a scheme open as https.
    const QString normalized = normalizedLinkURL(stored);
    if (normalized.isEmpty())
        return std::nullopt;
    const QUrl url(normalized, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return std::nullopt;
    if (url.host().isEmpty())
        return std::nullopt;
    return url;
}

QString addedAtText(const QDateTime &moment)
{
    // The "Z" is quoted literal text, so the conversion to UTC has to come first: 14:30 at +02:00
    // is written as 12:30.
    return moment.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz'Z'"));
}

} // namespace CardPostRules
