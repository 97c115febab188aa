/*
 * Cuts, builds and reads image figures by scanning characters, without building a document tree.
 * splitViews does the main work: it walks the tags, counts how many elements are open and cuts out
 * image figures found at depth zero. split copies those views into strings, isImageFigure checks
 * that the cut yields one image and nothing else, and imageURL reads an address only after that
 * check. The media host is the only shared mutable state, and mediaHost and setMediaHost reach it
 * under a mutex.
 */
#include "OlvarCore/Script/ScriptImageBlock.h"

#include "OlvarCore/Html/HTMLEntities.h"
#include "OlvarCore/Script/HTMLEscaping.h"
#include "OlvarCore/Text/IcuRegex.h"
#include "OlvarCore/Text/UnicodeText.h"

#include <QMutex>
#include <QMutexLocker>

#include <algorithm>
#include <array>

namespace ScriptImageBlock {

namespace {
// Guards the string behind configuredHost(), which hands out a bare reference and takes no lock
// itself, so callers must hold this first.
QMutex hostMutex;
QString &configuredHost()
{
    // Being local to the function, the string is built on first use and does not depend on the
    // order in which globals are initialised.
    static QString host = QString::fromLatin1(defaultMediaHost);
    return host;
}

QString escapedAttribute(const QString &value)
{
    QString escaped;
    HTMLEscaping::append(escaped, value, HTMLEscaping::Quotes::Escaped);
    return escaped;
}

bool isAsciiLetter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool isNameCharacter(QChar c)
{
    return isAsciiLetter(c) || (c >= u'0' && c <= u'9') || c == u'-';
}

// These elements have no closing tag. Counting them as open would leave the depth in splitViews
// above zero, and later figures would no longer look top-level.
bool isVoidElement(QStringView name)
{
    static constexpr std::array<QStringView, 14> names{u"area",  u"base",   u"br",    u"col",  u"embed",
                                                       u"hr",    u"img",    u"input", u"link", u"meta",
                                                       u"param", u"source", u"track", u"wbr"};
    return std::any_of(names.begin(), names.end(),
                       [name](QStringView known) {
                           return name.size() == known.size() && name.compare(known, Qt::CaseInsensitive) == 0;
                       });
}

bool isFigure(QStringView name)
{
    // Most tags are not figures, and their length tells at once.
    return name.size() == 6 && name.compare(u"figure", Qt::CaseInsensitive) == 0;
}

// A tag starting at "<": whether it closes, its name as written (compared without regard to case:
// a script has a tag every few words, and a lower-cased copy of each was most of splitting it) and
// where its name ends.
struct TagStart
{
    bool closing = false;
    QStringView name;
    qsizetype nameEnd = 0;
};

// For a closing figure tag at position 0 this gives closing set, the name "figure" and nameEnd 8.
// A "<" not followed by a letter, or by "/" and a letter, gives nothing, so "a < b" is not taken
// for a tag. The name is a view into `text`.
std::optional<TagStart> readTagStart(QStringView text, qsizetype lt)
{
    TagStart tag;
    qsizetype i = lt + 1;
    if (i < text.size() && text[i] == u'/') {
        tag.closing = true;
        ++i;
    }
    if (i >= text.size() || !isAsciiLetter(text[i]))
        return std::nullopt;
    const qsizetype start = i;
    while (i < text.size() && isNameCharacter(text[i]))
        ++i;
    tag.name = text.sliced(start, i - start);
    tag.nameEnd = i;
    return tag;
}

// The ">" that ends a tag, skipping quoted attribute values; -1 when there is none.
qsizetype tagEnd(QStringView text, qsizetype from)
{
    for (qsizetype i = from; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'>')
            return i;
        if (c == u'"' || c == u'\'') {
            // A ">" inside quotes does not end the tag. The scan jumps to the matching quote and
            // the loop's own step moves past it; a quote that never closes means the tag has no
            // end.
            const qsizetype close = text.indexOf(c, i + 1);
            if (close < 0)
                return -1;
            i = close;
        }
    }
    return -1;
}

// Just past the closing tag that balances a figure opened before `from`; -1 when it never closes.
qsizetype figureEnd(QStringView text, qsizetype from)
{
    // The caller has already read the opening tag, hence 1. Only figure tags are counted, so
    // unbalanced elements of other kinds inside the figure do not affect where it ends.
    int depth = 1;
    for (qsizetype i = text.indexOf(u'<', from); i >= 0; i = text.indexOf(u'<', i + 1)) {
        const std::optional<TagStart> tag = readTagStart(text, i);
        if (!tag || !isFigure(tag->name))
            continue;
        const qsizetype end = tagEnd(text, tag->nameEnd);
        if (end < 0)
            continue;
        // A self-closed figure opens nothing and leaves the depth as it is.
        if (tag->closing)
            --depth;
        else if (text[end - 1] != u'/')
            ++depth;
        if (depth == 0)
            return end + 1;
    }
    return -1;
}

bool isImageFigureTag(QStringView tagText)
{
    // Lower-casing makes the test blind to case. Either quote style matches, but only with no
    // space around the equals sign.
    const QString lower = tagText.toString().toLower();
    return lower.contains(u"data-type=\"image\"") || lower.contains(u"data-type='image'");
}

// The host exactly as written in an absolute address ("https://user@host:port/..."); QUrl would
// lower-case it.
QStringView writtenHost(QStringView url)
{
    const qsizetype start = url.indexOf(u"://");
    if (start < 0)
        return {};
    QStringView authority = url.sliced(start + 3);
    // The authority ends at the first of "/", "?" or "#". A missing one counts as the full length
    // so that it cannot win the minimum.
    const qsizetype end = std::min({authority.indexOf(u'/') < 0 ? authority.size() : authority.indexOf(u'/'),
                                    authority.indexOf(u'?') < 0 ? authority.size() : authority.indexOf(u'?'),
                                    authority.indexOf(u'#') < 0 ? authority.size() : authority.indexOf(u'#')});
    authority = authority.first(end);
    const qsizetype at = authority.lastIndexOf(u'@');
    if (at >= 0)
        authority = authority.sliced(at + 1);
    const qsizetype colon = authority.lastIndexOf(u':');
    // A port is cut at the last colon, but a bracketed IPv6 address without a port ends in "]" and
    // its colons belong to the host. "user@Host:8080" gives "Host", and "[::1]" stays whole.
    if (colon >= 0 && !authority.endsWith(u']'))
        authority = authority.first(colon);
    return authority;
}
} // namespace

QString mediaHost()
{
    // The returned copy is made before the lock is released, so a concurrent setMediaHost cannot
    // change it midway.
    QMutexLocker lock(&hostMutex);
    return configuredHost();
}

void setMediaHost(const QString &host)
{
    QMutexLocker lock(&hostMutex);
    configuredHost() = host;
}

QString figure(const QString &id, const QString &url, qint64 width, qint64 height)
{
    // Escaping keeps a quote in the id or address from ending its attribute early. Sizes below 1
    // are written as 1.
    return QStringLiteral("<figure data-type=\"image\" data-image-id=\"") + escapedAttribute(id)
        + QStringLiteral("\"><img src=\"") + escapedAttribute(url) + QStringLiteral("\" alt=\"\" width=\"")
        + QString::number(std::max<qint64>(width, 1)) + QStringLiteral("\" height=\"")
        + QString::number(std::max<qint64>(height, 1)) + QStringLiteral("\"></figure>");
}

QList<Segment> split(const QString &html)
{
    // Without a figure the string is passed on whole, sharing its data. An empty script gives one
    // empty Html segment, so the result always has a first element, which isImageFigure relies on.
    if (!html.contains(u"<figure", Qt::CaseInsensitive))
        return {Segment::html(html)};
    QList<Segment> segments;
    for (const SegmentView &segment : splitViews(html))
        segments.append({segment.kind, segment.text.toString()});
    return segments;
}

// The views point into the caller's text, which must outlive them.
QList<SegmentView> splitViews(QStringView html)
{
    if (!html.contains(u"<figure", Qt::CaseInsensitive))
        return {{Segment::Kind::Html, html}};

    // Every marker is ASCII, so UTF-16 positions cut the text where UTF-8 positions would.
    const QStringView text(html);
    QList<SegmentView> segments;
    // Everything before segmentStart is already in `segments`; depth is the number of elements
    // currently open.
    qsizetype segmentStart = 0;
    int depth = 0;
    qsizetype i = 0;
    while (i < text.size()) {
        // Text runs between tags are long; the search for the next tag goes a block at a time.
        i = text.indexOf(u'<', i);
        if (i < 0)
            break;
        // Comments are skipped whole so that tags inside them do not change the depth. An unclosed
        // one stops the scan, and the remaining text becomes the last Html segment.
        if (i + 1 < text.size() && text[i + 1] == u'!' && text.sliced(i).startsWith(u"<!--")) {
            if (i + 4 >= text.size())
                break;
            const qsizetype close = text.indexOf(u"-->", i + 4);
            if (close < 0)
                break;
            i = close + 3;
            continue;
        }
        const std::optional<TagStart> tag = readTagStart(text, i);
        if (!tag || tag->nameEnd >= text.size()) {
            ++i;
            continue;
        }
        const qsizetype end = tagEnd(text, tag->nameEnd);
        // A tag that never ends is treated as text: only its "<" is passed, so tags after it are
        // still found.
        if (end < 0) {
            ++i;
            continue;
        }
        if (tag->closing) {
            // A stray closing tag must not push the depth below zero, or the figures after it
            // would fail the test for depth zero.
            depth = std::max(depth - 1, 0);
            i = end + 1;
            continue;
        }
        // The cheap tests come first, since isImageFigureTag copies the tag. An image figure
        // nested in another element stays part of the surrounding Html.
        if (isFigure(tag->name) && depth == 0 && isImageFigureTag(text.sliced(i, end + 1 - i))) {
            const qsizetype close = figureEnd(text, end + 1);
            // A figure that never closes falls through and is counted as an ordinary open element.
            if (close >= 0) {
                // A figure from 8 to 100 after a paragraph gives Html 0 to 8 and Image 8 to 100,
                // and the scan resumes at 100. Two adjacent figures get no empty segment between
                // them.
                if (i > segmentStart)
                    segments.append({Segment::Kind::Html, html.sliced(segmentStart, i - segmentStart)});
                segments.append({Segment::Kind::Image, html.sliced(i, close - i)});
                depth = 0;
                segmentStart = i = close;
                continue;
            }
        }
        if (text[end - 1] != u'/' && !isVoidElement(tag->name))
            ++depth;
        i = end + 1;
    }
    if (segmentStart < text.size())
        segments.append({Segment::Kind::Html, html.sliced(segmentStart)});
    return segments;
}

bool isImageFigure(const QString &html)
{
    const QString trimmed = UnicodeText::trimmed(html);
    // The closing tag is 9 characters long. These tests turn away most other markup before the
    // full split.
    if (trimmed.size() < 9 || !trimmed.endsWith(u"</figure>", Qt::CaseInsensitive))
        return false;
    const QList<Segment> segments = split(trimmed);
    // The first segment can equal the whole text only if the figure covers all of it; anything
    // before or after would make it a different segment.
    return segments.first() == Segment::image(trimmed);
}

std::optional<QUrl> imageURL(const QString &html)
{
    return imageURL(html, mediaHost());
}

std::optional<QUrl> imageURL(const QString &html, const QString &host)
{
    static const IcuRegex source(QStringLiteral("<img\\b[^>]*\\bsrc\\s*=\\s*[\"']([^\"']+)[\"']"),
                                 IcuRegex::CaseInsensitive);
    if (!isImageFigure(html))
        return std::nullopt;
    const std::optional<IcuRegex::Match> match = source.firstMatch(html);
    if (!match)
        return std::nullopt;
    // The attribute holds escaped text, so entities such as "&amp;" are decoded before the address
    // is parsed.
    const QString address = HTMLEntities::decode(match->captured(html, 1));
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    // Scheme and host compare as written: QUrl folds both to lower case.
    if (!address.startsWith(u"https:") || url.scheme() != u"https" || writtenHost(address) != host
        || url.host() != host.toLower() || !url.path().startsWith(u"/planner/"))
        return std::nullopt;
    return url;
}

std::optional<QString> imageID(const QString &html)
{
    static constexpr QStringView marker = u"data-image-id=\"";
    const qsizetype start = html.indexOf(marker);
    if (start < 0)
        return std::nullopt;
    const qsizetype valueStart = start + marker.size();
    const qsizetype end = html.indexOf(QLatin1Char('"'), valueStart);
    // Covers both a missing closing quote, where `end` is -1, and an empty value.
    if (end <= valueStart)
        return std::nullopt;
    return html.sliced(valueStart, end - valueStart);
}

} // namespace ScriptImageBlock
