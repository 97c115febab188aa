/*
 * Escapes text in a single pass, appending unchanged stretches whole between the references.
 */
#include "OlvarCore/Script/HTMLEscaping.h"

namespace HTMLEscaping {

void append(QString &out, QStringView text, Quotes quotes)
{
    const bool escapeQuotes = quotes == Quotes::Escaped;
    qsizetype copied = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        QStringView reference;
        switch (text[i].unicode()) {
        case '&':
            reference = u"&amp;";
            break;
        case '<':
            reference = u"&lt;";
            break;
        case '>':
            reference = u"&gt;";
            break;
        case '"':
            if (escapeQuotes)
                reference = u"&quot;";
            break;
        default:
            break;
        }
        if (reference.isEmpty())
            continue;
        // For "a<b" the match is at i = 1 with copied = 0: "a" goes out, then the reference, and
        // copied becomes 2.
        out += text.sliced(copied, i - copied);
        out += reference;
        copied = i + 1;
    }
    // The rest after the last reference, or the entire text when nothing was escaped.
    out += text.sliced(copied);
}

} // namespace HTMLEscaping
