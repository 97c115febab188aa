#pragma once

// The voice-note blocks of the new-idea sheet and of the inspector need the recorder, the player
// and the store's attach, which are not in the application yet; until they are, this one switch
// keeps every voice block hidden.
namespace IdeaVoice {
inline constexpr bool available = false;
// Shown where the microphone is off.
inline constexpr const char *microphoneOffTitle = "Microphone access is off";
inline constexpr const char *microphoneOffHelp
    = "Check that a microphone is connected and allowed in your system's sound settings.";
} // namespace IdeaVoice
