#pragma once

// Whether a window's focus last moved by the keyboard, which is when focus rings show. Qt marks a
// window (Qt::WA_KeyboardFocusChange) once Tab moves the focus in it and never unmarks it, so a
// control focused by a later click would wear a ring too. A click in a window unmarks it; the next
// Tab marks it again. Fusion's own focus frames read the same mark.
namespace KeyboardFocusCue {

// Watches the application's clicks from then on; once is enough, more calls do nothing.
void install();

} // namespace KeyboardFocusCue
