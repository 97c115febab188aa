#pragma once

#include "OlvarUI/Theme/ColorRef.h"

class QWidget;

// Keeps a widget's text in a theme colour: set now, again at every change of appearance, and again
// whenever its palette is put back over it. An application style sheet that polishes the widget
// once more, after a change of appearance, gives it back the palette it saw the first time, in the
// appearance of that time: a title made in the light look would stay dark on the dark one.
namespace ThemedInk {

void keep(QWidget *widget, OColorRef color);

} // namespace ThemedInk
