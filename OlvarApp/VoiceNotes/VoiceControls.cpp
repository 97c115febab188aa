#include "OlvarApp/VoiceNotes/VoiceControls.h"

#include "OlvarApp/VoiceNotes/SavedVoiceRecorder.h"
#include "OlvarApp/VoiceNotes/VoiceNoteRow.h"

#include "OlvarUI/Components/OCapsuleButton.h"
#include "OlvarUI/Theme/Fonts.h"

#include <algorithm>

namespace VoiceControls {

OCapsuleButton *quietTextButton(const QString &text, OColorRef color, qreal paddingX, QWidget *parent)
{
    OCapsuleButton::Look quiet;
    quiet.font = OFont::caption();
    quiet.foreground = color;
    quiet.fill = std::nullopt;
    quiet.paddingX = paddingX;
    quiet.paddingY = 4;
    auto *button = new OCapsuleButton(text, quiet, parent);
    button->setAccessibleName(text);
    return button;
}

QString takeClock(const SavedVoiceRecorder &recorder, std::optional<double> limit)
{
    if (recorder.isStarting())
        return QStringLiteral("Starting…");
    const double elapsed = recorder.elapsed();
    return VoiceNoteRow::timeText(limit ? std::min(elapsed, *limit) : elapsed);
}

} // namespace VoiceControls
