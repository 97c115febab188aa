#include "OlvarCore/Script/TopLevelCuts.h"

#include "OlvarCore/Script/ScriptVoidTags.h"

namespace TopLevelCuts {

namespace {

bool isNameStart(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_';
}

bool isNameCharacter(QChar c)
{
    return isNameStart(c) || (c >= u'0' && c <= u'9') || c == u'-' || c == u'.';
}

// The position of the ">" that ends the tag whose name ends at `from`, or -1 when a "<" comes
// first, inside a value or not, or the text ends.
qsizetype tagEnd(QStringView markup, qsizetype from)
{
    QChar quote;
    for (qsizetype at = from; at < markup.size(); ++at) {
        const QChar c = markup[at];
        if (c == u'<')
            return -1;
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == u'"' || c == u'\'') {
            quote = c;
        } else if (c == u'>') {
            return at;
        }
    }
    return -1;
}

// The position of the ">" that ends the end tag whose name starts at `from`, or -1. An end tag
// holds no values: a quote or a "<" in one is more than this scan can follow.
qsizetype endTagEnd(QStringView markup, qsizetype from)
{
    for (qsizetype at = from; at < markup.size(); ++at) {
        const QChar c = markup[at];
        if (c == u'>')
            return at;
        if (c == u'<' || c == u'"' || c == u'\'')
            return -1;
    }
    return -1;
}

} // namespace

QList<qsizetype> find(QStringView markup, qsizetype partLength)
{
    if (partLength <= 0 || markup.size() <= partLength)
        return {};
    QList<qsizetype> cuts;
    qsizetype nextCut = partLength;
    qsizetype depth = 0;
    for (qsizetype lt = markup.indexOf(u'<'); lt >= 0; lt = markup.indexOf(u'<', lt + 1)) {
        if (lt + 1 == markup.size())
            return {};
        const QChar first = markup[lt + 1];
        if (first == u'/') {
            const qsizetype gt = endTagEnd(markup, lt + 2);
            if (gt < 0 || --depth < 0)
                return {};
            lt = gt;
            continue;
        }
        // Comments, CDATA, instructions and document types ("<!", "<?"), and a "<" that starts
        // nothing at all.
        if (!isNameStart(first))
            return {};
        qsizetype nameEnd = lt + 2;
        while (nameEnd < markup.size() && isNameCharacter(markup[nameEnd]))
            ++nameEnd;
        const qsizetype gt = tagEnd(markup, nameEnd);
        if (gt < 0)
            return {};
        if (depth == 0 && lt >= nextCut) {
            cuts.append(lt);
            nextCut = lt + partLength;
        }
        const bool opens = markup[gt - 1] != u'/' && !ScriptVoidTags::contains(markup.sliced(lt + 1, nameEnd - lt - 1));
        if (opens)
            ++depth;
        lt = gt;
    }
    if (depth != 0)
        return {};
    return cuts;
}

} // namespace TopLevelCuts
