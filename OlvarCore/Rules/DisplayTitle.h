#pragma once

#include <QString>

// The display form of card and idea titles: the noise that titles copied from social-media posts
// carry at their end (hashtags, "follow me" tails, handles, bracketed tags, separators, dangling
// conjunctions) is cut off. The stored title is never changed.
namespace DisplayTitle {

// Results are cached for the whole program, so lists that redraw often clean each title once.
// Callable from any thread.
QString clean(const QString &title);

} // namespace DisplayTitle
