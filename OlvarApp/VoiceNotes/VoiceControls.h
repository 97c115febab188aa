#pragma once

#include "OlvarUI/Theme/ColorRef.h"

class OCapsuleButton;
class QFont;
class QString;
class QWidget;

// Small controls the voice-note blocks share.
namespace VoiceControls {

// A borderless caption-sized text button ("Discard recording", "Discard & re-record"), read by
// its text.
OCapsuleButton *quietTextButton(const QString &text, OColorRef color, qreal paddingX, QWidget *parent);

// How wide a running time up to 9:59 can be in `font`, whichever digits it shows.
int clockWidth(const QFont &font);

// The red dot that says a take is being kept, `diameter` across.
QWidget *recordingDot(int diameter, QWidget *parent);

} // namespace VoiceControls
