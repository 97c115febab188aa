#pragma once

#include "Platform/VoiceAudio/VoiceAudioEngine.h"
#include "Platform/VoiceAudio/VoiceCapture.h"

// The symbols the program looks up after opening the media library: a new player engine owned by
// `parent`, and a new microphone capture owned by the caller.
extern "C" Q_DECL_EXPORT VoiceAudioEngine *olvarMakeVoiceAudioEngine(QObject *parent);
extern "C" Q_DECL_EXPORT VoiceCapture *olvarMakeVoiceCapture();

// Their names and types, for the program's side.
inline constexpr char olvarMakeVoiceAudioEngineName[] = "olvarMakeVoiceAudioEngine";
inline constexpr char olvarMakeVoiceCaptureName[] = "olvarMakeVoiceCapture";
using OlvarMakeVoiceAudioEngine = VoiceAudioEngine *(*)(QObject *);
using OlvarMakeVoiceCapture = VoiceCapture *(*)();
