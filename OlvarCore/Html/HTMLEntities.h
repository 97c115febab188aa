#pragma once

#include <QString>
#include <QStringView>

#include <optional>

// Decodes HTML character references ("&amp;", "&#65;", "&#x41;") in one pass: a replacement is
// never decoded again, and a reference that does not resolve stays as written.
namespace HTMLEntities {

QString decode(const QString &text);

// The character one reference stands for, given its body between "&" and ";" ("amp", "#65",
// "#x41"); nothing when the body names no character.
std::optional<char32_t> resolve(QStringView body);

} // namespace HTMLEntities

// The same operation as a text helper, for code that reads better with the text first.
inline QString decodingHTMLEntities(const QString &text)
{
    return HTMLEntities::decode(text);
}
