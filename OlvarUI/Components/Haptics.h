#pragma once

// Feedback requests shared code may make; desktops have no haptic hardware, so each does nothing.
namespace Haptics {
inline void tap() { }
inline void selection() { }
inline void impact() { }
inline void success() { }
inline void error() { }
} // namespace Haptics
