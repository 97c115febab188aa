#pragma once

class QWidget;

// Brings a window of the program forward and gives it the keyboard when the user asked for it in
// another program: a link opened from a desktop widget, or a second launch, handed over to the
// running instance. A plain activation is refused then, because it carries the time of this
// program's last own event, older than the user's click in the other program: window managers
// take it for focus stealing, and without one the X server ignores it. On X11 the window is asked
// for the way a task bar asks for it, which window managers grant; with no window manager running
// the focus is set directly. Elsewhere the plain request is all there is.
namespace WindowActivation {
void bringForward(QWidget *window);
}
