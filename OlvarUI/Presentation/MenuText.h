#pragma once

#include <QString>

// A text the user typed, for a menu entry, a button or an action, where Qt reads "&" as the mark of
// a keyboard mnemonic: "R&D" would show as "RD" with an underlined "D".
namespace MenuText {

// The text as typed: every "&" is doubled, so each shows as itself and none marks a mnemonic.
QString asTyped(QString text);

} // namespace MenuText
