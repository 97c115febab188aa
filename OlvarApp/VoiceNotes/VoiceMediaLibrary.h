#pragma once

class QObject;
class VoiceAudioEngine;
class VoiceCapture;

// Qt Multimedia's player and microphone, from the media library beside the program, opened the
// first time either is asked for and kept open for the rest of the run: a start that plays and
// records nothing never loads Qt Multimedia. Without the library, what is made fails with a reason
// the voice note shows rather than not being made.
namespace VoiceMediaLibrary {

// A player engine owned by `parent`.
VoiceAudioEngine *makeEngine(QObject *parent);
// A capture of the default microphone, owned by the caller.
VoiceCapture *makeCapture();

} // namespace VoiceMediaLibrary
