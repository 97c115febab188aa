#pragma once

#include <QRect>
#include <QSize>

class QWidget;

// Where the main window opens: where the user left it, or, on a first start, over the screen's free
// area, so that a board's stages are in view side by side without scrolling.
namespace MainWindowPlacement {

// The first start's frame on a screen's free area: all of it, so that a board's five stages fit.
QRect firstFrame(const QRect &available);

// Puts the window where it was left, else in its first frame on the primary screen.
void restore(QWidget *window, QSize designed);
// Remembers where the window is, for the next start.
void remember(const QWidget *window);

} // namespace MainWindowPlacement
