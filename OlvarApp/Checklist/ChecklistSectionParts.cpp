/*
 * Draws the small controls of the checklist screens with the shared Painting and Symbols helpers,
 * asking for theme colours at paint time. The fold button and progress bar keep what their setters
 * hand them, ask for a repaint, and read it back in paintEvent. The capsule button paints nothing
 * here: it translates its look into the shared chip's and leaves the drawing to its base. The size
 * hints and the paint code use separate literal offsets that have to agree, or text is cut off.
 */
#include "OlvarApp/Checklist/ChecklistSectionParts.h"
#include "OlvarUI/Theme/ColorFade.h"

#include "OlvarApp/SectionLook/InspectorStyle.h"
#include "OlvarUI/Components/Painting.h"
#include "OlvarUI/Theme/Fonts.h"
#include "OlvarUI/Theme/Tokens.h"
#include "OlvarUI/Theme/Symbols.h"
#include "OlvarUI/Theme/Theme.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

} // namespace

OSymbolButton::Look symbolLook(const QString &symbol, qreal size, OColorRef tint, QSizeF frame)
{
    OSymbolButton::Look look;
    look.symbol = symbol;
    look.symbolSize = size;
    look.tint = tint;
    look.frame = frame;
    look.round = false;
    return look;
}

// Fills the whole button rect, so it has to run before the symbol and text are drawn. Pressed wins
// over hovered, and a disabled button gets neither shading nor focus ring.
void paintPressableGround(QPainter &painter, const QAbstractButton &button, qreal radius)
{
    if (!button.isEnabled())
        return;
    if (button.isDown())
        Painting::roundedRect(painter, QRectF(button.rect()), radius, oColor(OColors::hairline));
    else if (button.underMouse())
        Painting::roundedRect(painter, QRectF(button.rect()), radius, faded(oColor(OColors::hairline), 0.6));
    // Inset by 1 so that the ring is not cut off at the widget's edge.
    if (Painting::showsFocusRing(button))
        Painting::focusRing(painter, QRectF(button.rect()).adjusted(1, 1, -1, -1), radius);
}

namespace {
// The one place where the two look types meet: a field added to the checklist's look has no effect
// on the chip until it is copied here.
OChip::Look chipLook(const ChecklistCapsuleButton::Look &look)
{
    OChip::Look chip;
    chip.symbol = look.symbol;
    chip.symbolSize = look.symbolSize;
    chip.text = look.text;
    chip.font = look.font;
    chip.spacing = 4;
    chip.foreground = look.foreground;
    chip.fill = look.fill;
    chip.dashed = look.dashed;
    chip.paddingX = look.padding.width();
    chip.paddingY = look.padding.height();
    return chip;
}
} // namespace

// The base is initialised before m_look, so chipLook still reads the full look before it is moved
// away.
ChecklistCapsuleButton::ChecklistCapsuleButton(Look look, QWidget *parent)
    : OChipButton(chipLook(look), parent)
    , m_look(std::move(look))
{
    setAccessibleName(m_look.text);
}

void ChecklistCapsuleButton::setLook(Look look)
{
    // Stored first, since the parameter is empty after the move; the chip's look is then built
    // from the member.
    m_look = std::move(look);
    OChipButton::setLook(chipLook(m_look));
}

ChecklistFoldButton::ChecklistFoldButton(QWidget *parent)
    : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(QStringLiteral("Fold checklist"));
}

void ChecklistFoldButton::setState(bool showsChevron, bool folded)
{
    // Each refresh of the section passes by: a new size hint would lay the whole section out again.
    if (showsChevron == m_chevron && folded == m_folded)
        return;
    m_chevron = showsChevron;
    m_folded = folded;
    // The name says what a click will do, not the present state: a folded list offers "Show
    // checklist".
    setAccessibleName(folded ? QStringLiteral("Show checklist") : QStringLiteral("Fold checklist"));
    updateGeometry();
    update();
}

// Rounds up because toSize() rounds to the nearest: a caption 60.3 wide with the chevron needs
// 76.3, which must become 77 and not 76. The 14 is the same offset at which paintEvent starts the
// text.
QSize ChecklistFoldButton::sizeHint() const
{
    const QSizeF caption = Painting::textSize(InspectorStyle::captionTracked(), QStringLiteral("CHECKLIST"));
    return QSizeF(std::ceil(caption.width() + (m_chevron ? 14 : 0) + 2), std::ceil(caption.height() + 8)).toSize();
}

void ChecklistFoldButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (Painting::showsFocusRing(*this))
        Painting::focusRing(painter, QRectF(rect()).adjusted(1, 1, -1, -1), 4);
    const QColor ink = oColor(OColors::inkTertiary);
    qreal x = 0;
    if (m_chevron) {
        painter.save();
        // The origin moves to the chevron's centre so that the rotation turns it in place:
        // pointing right when folded, a quarter turn clockwise to point down when open.
        painter.translate(4.5, height() / 2.0);
        if (!m_folded)
            painter.rotate(90);
        Symbols::paint(painter, QRectF(-4.5, -4.5, 9, 9), QStringLiteral("chevron.right"), ink);
        painter.restore();
        x = 14;
    }
    Painting::text(painter, QRectF(x, 0, width() - x, height()), QStringLiteral("CHECKLIST"),
                   InspectorStyle::captionTracked(), ink);
}

ChecklistProgressBar::ChecklistProgressBar(QWidget *parent)
    : QWidget(parent)
{
    setFixedHeight(6);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// The caller decides completeness on its own: a fraction of 1 without the flag still fills in
// plain ink.
void ChecklistProgressBar::setProgress(double fraction, bool complete)
{
    m_fraction = std::clamp(fraction, 0.0, 1.0);
    m_complete = complete;
    update();
}

void ChecklistProgressBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track(0, 0, width(), height());
    Painting::capsule(painter, track, oColor(OColors::hairline));
    if (m_fraction <= 0)
        return;
    // Never narrower than the track is high, so a small share stays a round dot: 1% of a 200 wide
    // track would be 2 and is drawn 6 wide. Zero has already returned above, or it would show that
    // dot too.
    const QRectF fill(0, 0, std::max(track.height(), track.width() * m_fraction), track.height());
    Painting::capsule(painter, fill, oColor(m_complete ? OColors::checklistDone : OColors::ink));
}

ChecklistPlaceholderLine::ChecklistPlaceholderLine(QWidget *parent)
    : QWidget(parent)
{
    setFixedHeight(20);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void ChecklistPlaceholderLine::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor hairline = oColor(OColors::hairline);
    Painting::capsule(painter, QRectF(0, 0, 20, 20), hairline);
    Painting::capsule(painter, QRectF(28, 5, width() - 28, 10), hairline);
}

ChecklistActionRow::ChecklistActionRow(QString symbol, const QString &title, QWidget *parent)
    : QAbstractButton(parent)
    , m_symbol(std::move(symbol))
{
    setText(title);
    setAccessibleName(title);
    setCursor(Qt::PointingHandCursor);
    // Makes Qt repaint on enter and leave, which the hover shading needs because it is read from
    // underMouse() while painting.
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// 44 is the 36 before the title plus 8 after it, as in paintEvent. A title lower than 20 still
// gives a row 36 high.
QSize ChecklistActionRow::sizeHint() const
{
    const QSizeF title = Painting::textSize(OFont::callout(), text());
    return QSizeF(std::ceil(title.width() + 44), std::ceil(std::max<qreal>(title.height(), 20) + 16)).toSize();
}

void ChecklistActionRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(isEnabled() ? 1.0 : 0.5);
    paintPressableGround(painter, *this);
    const QColor ink = oColor(OColors::ink);
    // The 13 wide symbol is centred in a 20 wide column that starts at 8, hence the 3.5; the
    // column ends at 28, 8 short of the title.
    Symbols::paint(painter, QRectF(8 + 3.5, (height() - 13) / 2.0, 13, 13), m_symbol, ink);
    Painting::text(painter, QRectF(36, 0, width() - 44, height()), text(), OFont::callout(), ink);
}
