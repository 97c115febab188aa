#pragma once

#include "OlvarUI/Theme/ColorRef.h"

#include <chrono>
#include <optional>

class OCapsuleButton;
class QString;
class QWidget;
class SavedVoiceRecorder;

// Small controls the voice-note blocks share.
namespace VoiceControls {

// A borderless caption-sized text button ("Discard recording", "Discard & re-record"), read by
// its text.
OCapsuleButton *quietTextButton(const QString &text, OColorRef color, qreal paddingX, QWidget *parent);

// How often a running take's clock is redrawn, wherever it shows.
inline constexpr std::chrono::milliseconds clockCadence{200};

// A running take's clock: "Starting…" until the microphone's first sound, then the time since it,
// never past `limit` seconds when one is given.
QString takeClock(const SavedVoiceRecorder &recorder, std::optional<double> limit = std::nullopt);

} // namespace VoiceControls
