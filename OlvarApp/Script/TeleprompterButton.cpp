/*
 * Draws a pill with a symbol and a title, visible only while the script has blocks to read.
 * setHTML() keeps the answer and switches the visibility, while sizeHint() and paintEvent() use
 * the same font, title and spacings and have to be changed together.
 */
#include "OlvarApp/Script/TeleprompterButton.h"

#include "OlvarCore/Teleprompter/TeleprompterRules.h"
#include "OlvarUI/Components/Painting.h"
#include "OlvarUI/Theme/Fonts.h"
#include "OlvarUI/Theme/Symbols.h"
#include "OlvarUI/Theme/Theme.h"
#include "OlvarUI/Theme/Tokens.h"

#include <QPainter>

namespace {

constexpr qreal teleprompterSymbolSide = 13;

QFont faceFont()
{
    QFont font = OFont::caption();
    font.setWeight(QFont::Medium);
    return font;
}

QString title()
{
    return QStringLiteral("Teleprompter");
}

} // namespace

TeleprompterButton::TeleprompterButton(QWidget *parent)
    : QAbstractButton(parent)
{
    setToolTip(QStringLiteral("Read the script full screen as a teleprompter"));
    setAccessibleName(title());
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    // Stays hidden until setHTML() finds something to read.
    hide();
    connect(&Theme::instance(), &Theme::appearanceChanged, this, qOverload<>(&QWidget::update));
}

void TeleprompterButton::setHTML(const QString &html)
{
    // m_html is unset before the first call, so that call gets through whatever it is given.
    if (m_html && *m_html == html)
        return;
    m_html = html;
    m_hasContent = !TeleprompterRules::blocks(html).isEmpty();
    setVisible(m_hasContent);
    updateGeometry();
}

QSize TeleprompterButton::sizeHint() const
{
    // A title 70 wide asks for 10 + 13 + 5 + 70 + 10 = 108; rounding up keeps a fraction of the
    // text from being cut off.
    const QFontMetrics metrics(faceFont());
    return {int(std::ceil(10 + teleprompterSymbolSide + 5 + metrics.horizontalAdvance(title()) + 10)),
            int(std::ceil(5 + std::max<qreal>(teleprompterSymbolSide, metrics.height()) + 5))};
}

void TeleprompterButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        painter.setOpacity(0.45);
    Painting::capsule(painter, QRectF(rect()), oColor(OColors::surface), oColor(OColors::hairline), 1);
    const QColor ink = oColor(OColors::inkSecondary);
    const QRectF symbol(10, (height() - teleprompterSymbolSide) / 2, teleprompterSymbolSide, teleprompterSymbolSide);
    Symbols::paint(painter, symbol, QStringLiteral("play.rectangle"), ink);
    painter.setFont(faceFont());
    painter.setPen(ink);
    // The title starts at x = 28, after 10 of padding, 13 of symbol and 5 of gap. The rectangle
    // runs past the right edge, which does not move left-aligned text.
    painter.drawText(QRectF(symbol.right() + 5, 0, width(), height()), Qt::AlignLeft | Qt::AlignVCenter, title());
}
