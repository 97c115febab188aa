#pragma once

#include <QString>
#include <QStringView>

// White space by the Unicode White_Space property: spaces of every width, tabs, no-break spaces,
// line and paragraph breaks. Wider than UnicodeText's trim sets, for rules that collapse or
// refuse any white space typed or pasted by users.
namespace WhiteSpace {

bool isWhiteSpace(char32_t c);
bool containsWhiteSpace(QStringView text);
// Each run of white space becomes one U+0020; none is left at either end.
QString collapsed(QStringView text);

} // namespace WhiteSpace
