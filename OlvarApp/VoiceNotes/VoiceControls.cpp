#include "OlvarApp/VoiceNotes/VoiceControls.h"

#include "OlvarUI/Components/OCapsuleButton.h"
#include "OlvarUI/Theme/Fonts.h"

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

} // namespace VoiceControls
