/*
 * Paints a card-shaped button by hand and works out the size it asks for. sizeHint() and
 * paintEvent() lay out the row from the same constants, so a gap changed in one has to change in
 * the other. Clicks, keyboard use and the pressed state come from QAbstractButton.
 */
#include "OlvarApp/Shell/SettingsRow.h"

#include "OlvarUI/Components/Painting.h"
#include "OlvarUI/Theme/Fonts.h"
#include "OlvarUI/Theme/Symbols.h"
#include "OlvarUI/Theme/Theme.h"
#include "OlvarUI/Theme/Tokens.h"

#include <QFontMetrics>
#include <QPainter>

namespace {
constexpr int padding = 12;
constexpr int spacing = 12;
constexpr int symbolFrame = 24;
constexpr qreal symbolSize = 16;
constexpr qreal chevronSize = 12;
constexpr qreal cornerRadius = 18;
} // namespace

SettingsRow::SettingsRow(const QString &symbol, const QString &title, QWidget *parent)
    : QAbstractButton(parent)
    , m_symbol(symbol)
{
    setText(title);
    setAccessibleName(title);
    setFont(OFont::body());
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize SettingsRow::sizeHint() const
{
    const QFontMetrics metrics(font());
    // The fixed parts add up to 12 + 24 + 12 + 12 + 12 + 12 = 84 pixels beside the title. The
    // height is at least 12 + 24 + 12 = 48, more only when the font is taller than the symbol's
    // frame.
    const int width
        = padding + symbolFrame + spacing + metrics.horizontalAdvance(text()) + spacing + int(chevronSize) + padding;
    return {width, padding + std::max(metrics.height(), symbolFrame) + padding};
}

void SettingsRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = oColor(OColors::surface);
    if (isDown())
        fill = oColor(OColors::hairline);
    Painting::roundedRect(painter, rect(), cornerRadius, fill, oColor(OColors::hairline), 1);
    const qreal mid = height() / 2.0;
    // Centres the 16 pixel symbol in its 24 pixel frame: its left edge is 12 + (24 - 16) / 2 = 16.
    const QRectF symbolBox(padding + (symbolFrame - symbolSize) / 2, mid - symbolSize / 2, symbolSize, symbolSize);
    Symbols::paint(painter, symbolBox, m_symbol, oColor(OColors::ink));
    const qreal chevronLeft = width() - padding - chevronSize;
    Symbols::paint(painter, QRectF(chevronLeft, mid - chevronSize / 2, chevronSize, chevronSize),
                   QStringLiteral("chevron.right"), oColor(OColors::inkTertiary));
    const qreal textLeft = padding + symbolFrame + spacing;
    // The title gets what is left between symbol and chevron: in a row 300 wide it starts at 48
    // and ends at 264, 12 short of the chevron at 276.
    Painting::text(painter, QRectF(textLeft, 0, chevronLeft - spacing - textLeft, height()), text(), font(),
                   oColor(OColors::ink));
    if (Painting::showsFocusRing(*this))
        Painting::focusRing(painter, QRectF(rect()).adjusted(1, 1, -1, -1), cornerRadius);
}
