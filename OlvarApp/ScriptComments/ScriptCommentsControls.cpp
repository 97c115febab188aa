/*
 * Draws the comments sheet's avatar, box and text button directly with QPainter, without a native
 * style. Colours are resolved inside the paint handlers, so a repaint picks up the current ones.
 * The button's size hint and its painting share one symbol measure and one gap, and must change
 * together or the text no longer fits.
 */
#include "OlvarApp/ScriptComments/ScriptCommentsControls.h"

#include "OlvarApp/ScriptComments/ScriptCommentsTexts.h"

#include "OlvarUI/Components/Painting.h"
#include "OlvarUI/Theme/Fonts.h"
#include "OlvarUI/Theme/Symbols.h"
#include "OlvarUI/Theme/Theme.h"
#include "OlvarUI/Theme/Tokens.h"

#include <QPainter>

#include <cmath>

namespace {

constexpr qreal symbolGap = 5;

} // namespace

InitialsAvatar::InitialsAvatar(const QString &name, Look look, QWidget *parent)
    : QWidget(parent)
    , m_initials(ScriptCommentsTexts::initials(name))
    , m_look(look)
{
    // Calls sizeHint(), which reads m_look, so the look has to be set by then.
    setFixedSize(sizeHint());
}

QSize InitialsAvatar::sizeHint() const
{
    // Rounds up so a fractional disc isn't cut: a side of 22.5 gives a 23 pixel widget.
    const int side = int(std::ceil(m_look.side));
    return {side, side};
}

void InitialsAvatar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF disc(0, 0, m_look.side, m_look.side);
    Painting::capsule(painter, disc, m_look.disc.resolve());
    Painting::text(painter, disc, m_initials, OFont::system(m_look.fontSize, QFont::DemiBold), m_look.text.resolve(),
                   Qt::AlignCenter);
}

RoundedBox::RoundedBox(QWidget *parent)
    : QWidget(parent)
{ }

void RoundedBox::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    Painting::roundedRect(painter, rect(), 12, oColor(OColors::surface), oColor(OColors::hairline), 1);
}

TextSymbolButton::TextSymbolButton(Look look, QWidget *parent)
    : QAbstractButton(parent)
    , m_look(std::move(look))
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(m_look.text);
}

void TextSymbolButton::setLook(Look look)
{
    // Compares with the old text, so this must run before m_look is replaced. Going from "Copy" to
    // "Copied" renames the button; a name given by hand stays.
    if (accessibleName() == m_look.text)
        setAccessibleName(look.text);
    m_look = std::move(look);
    updateGeometry();
    update();
}

qreal TextSymbolButton::symbolBox() const
{
    if (m_look.symbol.isEmpty())
        return 0;
    // The fallback needs a font sized in pixels, since pixelSize() is -1 for one sized in points.
    return m_look.symbolSize > 0 ? m_look.symbolSize : Symbols::boxSize(m_look.font.pixelSize());
}

QSize TextSymbolButton::sizeHint() const
{
    const QSizeF text = m_look.text.isEmpty() ? QSizeF() : Painting::textSize(m_look.font, m_look.text);
    const qreal symbol = symbolBox();
    const qreal gap = symbol > 0 && !m_look.text.isEmpty() ? symbolGap : 0;
    // The extra 2 is the one pixel margin paintEvent() takes off each side. Text 30.2 wide with a
    // 15 symbol: 30.2 + 15 + 5 rounds up to 51, so 53.
    return QSize(int(std::ceil(text.width() + symbol + gap)) + 2, int(std::ceil(std::max(text.height(), symbol))) + 2);
}

void TextSymbolButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(isDown() ? 0.6 : 1.0);
    const QColor color = m_look.color.resolve();
    const qreal symbol = symbolBox();
    const qreal gap = symbol > 0 && !m_look.text.isEmpty() ? symbolGap : 0;
    const QRectF area = QRectF(rect()).adjusted(1, 1, -1, -1);
    QRectF symbolRect;
    QRectF textRect = area;
    if (symbol > 0) {
        const qreal x = m_look.trailingSymbol ? area.right() - symbol : area.left();
        symbolRect = QRectF(x, area.center().y() - symbol / 2, symbol, symbol);
        if (m_look.trailingSymbol)
            textRect.setRight(symbolRect.left() - gap);
        else
            textRect.setLeft(symbolRect.right() + gap);
        // Moves the origin to the symbol's centre to rotate there; restore() keeps the text and
        // focus ring upright.
        painter.save();
        painter.translate(symbolRect.center());
        painter.rotate(m_look.symbolRotation);
        painter.translate(-symbolRect.center());
        Symbols::paint(painter, symbolRect, m_look.symbol, color);
        painter.restore();
    }
    if (!m_look.text.isEmpty())
        Painting::text(painter, textRect, m_look.text, m_look.font, color);
    if (Painting::showsFocusRing(*this))
        Painting::focusRing(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4);
}
