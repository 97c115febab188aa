/*
 * Tests for, finds and collapses Unicode white space, stepping with UnicodeText's scalar functions
 * so that surrogate pairs stay whole.
 */
#include "OlvarCore/Text/WhiteSpace.h"

#include "OlvarCore/Text/UnicodeText.h"

#include <unicode/uchar.h>

namespace WhiteSpace {

bool isWhiteSpace(char32_t c)
{
    return u_isUWhiteSpace(UChar32(c));
}

bool containsWhiteSpace(QStringView text)
{
    for (qsizetype i = 0; i < text.size(); i = UnicodeText::nextScalarIndex(text, i)) {
        if (isWhiteSpace(UnicodeText::scalarAt(text, i)))
            return true;
    }
    return false;
}

QString collapsed(QStringView text)
{
    QString result;
    result.reserve(text.size());
    bool pendingSpace = false;
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype next = UnicodeText::nextScalarIndex(text, i);
        if (isWhiteSpace(UnicodeText::scalarAt(text, i))) {
            // The space is only noted here and written when a further visible scalar follows,
            // which drops runs at both ends: "  a  b " becomes "a b".
            pendingSpace = !result.isEmpty();
        } else {
            if (pendingSpace)
                result.append(QLatin1Char(' '));
            pendingSpace = false;
            result.append(text.mid(i, next - i));
        }
        i = next;
    }
    return result;
}

} // namespace WhiteSpace
