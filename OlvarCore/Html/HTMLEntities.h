#pragma once

#include <QString>

// Decodes HTML character references ("&amp;", "&#65;", "&#x41;") in one pass: a replacement is
// never decoded again, and a reference that does not resolve stays as written.
namespace HTMLEntities {

QString decode(const QString &text);

} // namespace HTMLEntities

// The same operation as a text helper, for code that reads better with the text first.
inline QString decodingHTMLEntities(const QString &text)
{
    return HTMLEntities::decode(text);
}
