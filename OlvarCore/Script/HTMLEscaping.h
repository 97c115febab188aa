#pragma once

#include <QString>
#include <QStringView>

namespace HTMLEscaping {

enum class Quotes { Kept, Escaped };

// Appends the text with "&", "<" and ">" (and, when asked, the double quote) written as
// references. The apostrophe is never escaped: attributes are always written in double quotes.
void append(QString &out, QStringView text, Quotes quotes);

} // namespace HTMLEscaping
