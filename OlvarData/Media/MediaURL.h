#pragma once

#include <QString>

// Addresses of uploaded media that the application stores or plays: https on the media host only,
// so that a row or an answer cannot point the player or the script at any other place.
namespace MediaURL {

bool isTrusted(const QString &text);

} // namespace MediaURL
