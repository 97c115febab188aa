#pragma once

#include <QStringList>

class QWidget;

namespace Accessibility {

// Every control under `root` that takes the keyboard but would be read without a name: what a
// screen reader user meets as "button" or "edit text" and nothing more. Hidden controls and what
// lies under them are left out. Each entry says what the control is and where it sits.
QStringList unnamedControls(QWidget *root);

} // namespace Accessibility
