#pragma once

#include "OlvarCore/Model/PlannerIdea.h"

class IdeasStore;
class QLabel;
class QMargins;
class QWidget;
class VoiceTake;

// The voice-note blocks of the ideas screens, on the recorder, the player and the store's attach.
namespace IdeaVoice {
inline constexpr bool available = true;
// Fills the container with the microphone-off title and help, `margin` inside it.
void fillMicrophoneNotice(QWidget *container, int margin);
// The running take's line: the red dot, the running time, and Stop.
struct RecordingRow
{
    QWidget *dot = nullptr;
    QLabel *timer = nullptr;
    // The take's clock; the dot only once sound flows, as the card's recording card has it.
    void show(const VoiceTake &take) const;
};
// Fills `row` with the dot, the timer and a Stop button that stops `take`, `margins` inside it.
RecordingRow fillRecordingRow(QWidget *row, const QMargins &margins, VoiceTake *take);
// The inspector's block for the idea, playing through the store's network client.
QWidget *block(IdeasStore *store, const PlannerIdea &idea, QWidget *parent);
// Shown where the microphone is off.
inline constexpr const char *microphoneOffTitle = "Microphone access is off";
inline constexpr const char *microphoneOffHelp
    = "Check that a microphone is connected and allowed in your system's sound settings.";
} // namespace IdeaVoice
