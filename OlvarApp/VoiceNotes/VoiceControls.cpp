/*
 * Builds small widgets for voice-note blocks and measures the room a running time needs. The text
 * button and the dot come back as new widgets owned by the parent they are given.
 */
#include "OlvarApp/VoiceNotes/VoiceControls.h"

#include "OlvarUI/Components/OCapsuleButton.h"
#include "OlvarUI/Theme/Fonts.h"
#include "OlvarUI/Theme/Theme.h"
#include "OlvarUI/Theme/Tokens.h"

#include <QFontMetrics>
#include <QPainter>
#include <QWidget>

#include <algorithm>

namespace {

class RecordingDot : public QWidget
{
public:
    RecordingDot(int diameter, QWidget *parent)
        : QWidget(parent)
    {
        setFixedSize(diameter, diameter);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(oColor(OColors::priorityHigh));
        painter.drawEllipse(QRectF(rect()));
    }
};

} // namespace

namespace VoiceControls {

OCapsuleButton *quietTextButton(const QString &text, OColorRef color, qreal paddingX, QWidget *parent)
{
    OCapsuleButton::Look quiet;
    quiet.font = OFont::caption();
    quiet.foreground = color;
    // No fill at all, so only the text shows against whatever lies behind the button.
    quiet.fill = std::nullopt;
    quiet.paddingX = paddingX;
    quiet.paddingY = 4;
    auto *button = new OCapsuleButton(text, quiet, parent);
    button->setAccessibleName(text);
    return button;
}

int clockWidth(const QFont &font)
{
    // Sized for one minute digit, a colon and two second digits, each as wide as the widest digit,
    // plus a spare pixel: digits up to 7 wide and a colon of 3 give 3 * 7 + 3 + 1 = 25. A tenth
    // minute would need a fourth digit.
    const QFontMetrics metrics(font);
    int digit = 0;
    for (char c = '0'; c <= '9'; ++c)
        digit = std::max(digit, metrics.horizontalAdvance(QLatin1Char(c)));
    return 3 * digit + metrics.horizontalAdvance(QLatin1Char(':')) + 1;
}

QWidget *recordingDot(int diameter, QWidget *parent)
{
    return new RecordingDot(diameter, parent);
}

} // namespace VoiceControls
