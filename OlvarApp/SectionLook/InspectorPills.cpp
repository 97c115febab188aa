/*
 * Paints the inspector's small buttons and reports the size each one needs. PillButton hands its
 * look to the shared chip button as a normal and a hover version; the other classes paint
 * themselves. Those pair sizeHint with paintEvent: both use the same fonts, icon sizes, gaps and
 * paddings, so a number changed in one must be changed in the other. Their state setters refresh
 * the accessible name, then the geometry, then the picture.
 */
#include "OlvarApp/SectionLook/InspectorPills.h"
#include "OlvarUI/Theme/ColorFade.h"

#include "OlvarApp/SectionLook/InspectorStyle.h"
#include "OlvarUI/Components/Painting.h"
#include "OlvarUI/Components/SpinnerPainting.h"
#include "OlvarUI/Theme/Fonts.h"
#include "OlvarUI/Theme/Symbols.h"
#include "OlvarUI/Theme/Theme.h"
#include "OlvarUI/Theme/Tokens.h"

#include <QPainter>
#include <QPainterPath>
#include <QTimerEvent>

#include <cmath>

namespace {

// Shrinks around the centre of rect: a button 200 wide is drawn 197 wide, 1.5 in from each side.
// It changes the painter itself, so it must run before the drawing that should shrink, and it
// stays in force for the rest of that paint.
void pressScale(QPainter &painter, const QRectF &rect, bool down)
{
    if (!down)
        return;
    painter.translate(rect.center());
    painter.scale(0.985, 0.985);
    painter.translate(-rect.center());
}

// A radius of half the height bends the ring into the capsule's shape. Called last, so that the
// ring lies on top and follows a pressed button's scaling.
void focusMark(QPainter &painter, const QWidget *widget, const QRectF &rect)
{
    if (Painting::showsFocusRing(*widget) && widget->focusPolicy() != Qt::NoFocus)
        Painting::focusRing(painter, rect, rect.height() / 2);
}

} // namespace

// MARK: PillButton

namespace {
// Translates a pill's look into the chip's terms. It is called once per hover state, so both
// versions share their paddings and fonts and the pill keeps its size under the pointer.
OChip::Look pillLook(const PillButton::Look &look, bool hovered)
{
    const bool value = look.kind == PillButton::Kind::Value;
    OChip::Look chip;
    chip.symbol = look.symbol;
    chip.symbolSize = value ? 11 : 12;
    chip.text = look.text;
    chip.font = OFont::caption();
    chip.spacing = value ? 5 : 6;
    const OColorRef actionInk = hovered ? OColors::ink : OColors::inkSecondary;
    // An explicit text colour wins in both hover states. Without one, a value pill is always in
    // full ink, while an action pill goes from secondary to full ink under the pointer.
    chip.foreground = look.textColor.value_or(value ? OColorRef(OColors::ink) : actionInk);
    chip.symbolColor = look.symbolColor;
    chip.fill = OColors::surface;
    chip.paddingX = value ? 10 : 11;
    chip.paddingY = value ? 6 : 7;
    chip.centred = look.fullWidth;
    if (value)
        chip.endSymbol = QStringLiteral("chevron.down");
    if (hovered) {
        // Laid over the normal fill and border at low opacity instead of replacing them.
        chip.overFill = OColors::ink;
        chip.overFillOpacity = 0.05;
        chip.overBorder = OColors::inkTertiary;
        chip.overBorderOpacity = 0.55;
    }
    return chip;
}
} // namespace

// The base needs a look before the body runs, so it gets one made from the parameter. The body
// then moves that parameter into setLook, which also sets the hover look and the size policy.
PillButton::PillButton(Look look, QWidget *parent)
    : OChipButton(pillLook(look, false), parent)
{
    setFocusPolicy(Qt::TabFocus);
    setLook(std::move(look));
}

void PillButton::setLook(Look look)
{
    m_look = std::move(look);
    setAccessibleName(m_look.text);
    setSizePolicy(m_look.fullWidth ? QSizePolicy::Expanding : QSizePolicy::Preferred, sizePolicy().verticalPolicy());
    // The qualified name is needed because this class's own setLook hides the base's. Normal and
    // hover looks are replaced together, or hovering would bring back the old text.
    OChipButton::setLook(pillLook(m_look, false));
    setHoverLook(pillLook(m_look, true));
}

// MARK: QuietDestructiveButton

QuietDestructiveButton::QuietDestructiveButton(const QString &title, QWidget *parent)
    : QAbstractButton(parent)
{
    setText(title);
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize QuietDestructiveButton::sizeHint() const
{
    const QSizeF label = Painting::textSize(OFont::subheadline(), text());
    const qreal icon = Symbols::boxSize(14);
    // 24 is 12 of padding at each end and 6 the gap after the icon. An icon of 16 and a label of
    // 90 by 18 give 136 by 34.
    return QSizeF(icon + 6 + label.width() + 24, std::max(icon, label.height()) + 16).toSize();
}

void QuietDestructiveButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QSize hint = sizeHint();
    // The widget may be stretched, but the capsule keeps the hinted width and sits in the middle.
    // Clicks still count over the whole widget.
    QRectF capsule(0, 0, hint.width(), height());
    capsule.moveCenter(QRectF(rect()).center());
    pressScale(painter, capsule, isDown());
    const QColor red = oColor(OColors::priorityHigh);
    if (underMouse())
        Painting::capsule(painter, capsule, faded(red, 0.08));
    const qreal icon = Symbols::boxSize(14);
    const qreal x = capsule.left() + 12;
    Symbols::paint(painter, QRectF(x, capsule.center().y() - icon / 2, icon, icon), QStringLiteral("trash"), red);
    // What remains between the gap and the right padding, plus 1 as slack for the hint's rounding.
    // With a capsule of 136 and an icon of 16 that is 91 for a label of 90.
    Painting::text(painter, QRectF(x + icon + 6, capsule.top(), capsule.right() - 12 - x - icon - 6 + 1, capsule.height()),
                   text(), OFont::subheadline(), red);
    focusMark(painter, this, capsule);
}

// MARK: CopyPostButton

CopyPostButton::CopyPostButton(QWidget *parent)
    : QAbstractButton(parent)
{
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setToolTip(QStringLiteral("Copy caption + hashtags"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(QStringLiteral("Copy post"));
}

// Switches text, symbol and accessible name. No timer runs here, so the caller must pass false
// again to end the "Copied" state.
void CopyPostButton::setCopied(bool copied)
{
    if (copied == m_copied)
        return;
    m_copied = copied;
    setAccessibleName(copied ? QStringLiteral("Copied") : QStringLiteral("Copy post"));
    updateGeometry();
    update();
}

QSize CopyPostButton::sizeHint() const
{
    const QFont font = OFont::caption();
    // Takes the wider of the two texts, so the button doesn't change width when it switches. With
    // texts of 58 and 40 and an icon of 13, both states are 13 + 4 + 58 + 18 = 93 wide.
    const qreal text = std::max(Painting::textSize(font, QStringLiteral("Copy post")).width(),
                                Painting::textSize(font, QStringLiteral("Copied")).width());
    const qreal icon = Symbols::boxSize(11);
    return QSizeF(icon + 4 + text + 18, std::max(icon, Painting::textSize(font, QStringLiteral("C")).height()) + 10)
        .toSize();
}

void CopyPostButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF rect = QRectF(this->rect());
    pressScale(painter, rect, isDown());
    const bool hovered = underMouse() && isEnabled();
    if (hovered)
        Painting::capsule(painter, rect, faded(oColor(OColors::ink), 0.05));
    QColor ink = (m_copied || hovered) ? oColor(OColors::ink) : oColor(OColors::inkSecondary);
    // Fades whichever ink was chosen above, so a disabled button still shows whether it was
    // copied.
    if (!isEnabled())
        ink = faded(ink, 0.4);
    const qreal icon = Symbols::boxSize(11);
    Symbols::paint(painter, QRectF(9, rect.center().y() - icon / 2, icon, icon),
                   m_copied ? QStringLiteral("checkmark") : QStringLiteral("doc.on.doc"), ink);
    Painting::text(painter, QRectF(9 + icon + 4, 0, rect.width() - 9 - icon - 4, rect.height()),
                   m_copied ? QStringLiteral("Copied") : QStringLiteral("Copy post"), OFont::caption(), ink);
    focusMark(painter, this, rect);
}

// MARK: InkCapsuleButton

InkCapsuleButton::InkCapsuleButton(const QString &text, const QString &symbol, const QFont &font, QSizeF padding,
                                   bool fullWidth, QWidget *parent)
    : QAbstractButton(parent)
    , m_symbol(symbol)
    , m_font(font)
    , m_padding(padding)
    , m_fullWidth(fullWidth)
{
    setText(text);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(fullWidth ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize InkCapsuleButton::sizeHint() const
{
    const QSizeF label = Painting::textSize(m_font, text());
    // The icon is sized from the font's pixel size, which Qt reports as -1 for a font set in
    // points; the font passed in must be set in pixels. The 6 is the gap, left out when there is
    // no symbol.
    const qreal icon = m_symbol.isEmpty() ? 0 : Symbols::boxSize(m_font.pixelSize()) + 6;
    return QSizeF(icon + label.width() + 2 * m_padding.width(), label.height() + 2 * m_padding.height()).toSize();
}

void InkCapsuleButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF rect = QRectF(this->rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    pressScale(painter, rect, isDown());
    // Set before any drawing, so capsule, symbol and text fade together.
    if (!isEnabled())
        painter.setOpacity(0.45);
    Painting::capsule(painter, rect, oColor(OColors::ink));
    const QColor ink = oColor(OColors::onInk);
    const QSizeF label = Painting::textSize(m_font, text());
    const qreal icon = m_symbol.isEmpty() ? 0 : Symbols::boxSize(m_font.pixelSize());
    // Icon, gap and label are centred as one group. An icon of 16 and a label of 80 make 102, so
    // around a centre of 100 the icon starts at 49 and the text at 71.
    const qreal content = label.width() + (icon > 0 ? icon + 6 : 0);
    qreal x = rect.center().x() - content / 2;
    if (icon > 0) {
        Symbols::paint(painter, QRectF(x, rect.center().y() - icon / 2, icon, icon), m_symbol, ink);
        x += icon + 6;
    }
    Painting::text(painter, QRectF(x, rect.top(), label.width() + 1, rect.height()), text(), m_font, ink);
    focusMark(painter, this, rect);
}

// MARK: SaveChip

SaveChip::SaveChip(QWidget *parent)
    : QAbstractButton(parent)
{
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The member already holds Saved, but this call is still needed: it sets the text, the
    // accessible name and the disabled state. For that reason setState has no early return for an
    // equal state.
    setState(CardSaveState::Saved);
}

// Makes the chip a real button only while the draft is unsaved; otherwise it is a disabled label
// that takes neither focus nor clicks.
void SaveChip::setState(CardSaveState state)
{
    m_state = state;
    const bool button = state == CardSaveState::Unsaved;
    setEnabled(button);
    setFocusPolicy(button ? Qt::TabFocus : Qt::NoFocus);
    setCursor(button ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // Indexed by the enum's value, so the order here must follow CardSaveState, and a new state
    // needs an entry.
    static const QString names[] = {QStringLiteral("Saved"), QStringLiteral("Saving\u2026"), QStringLiteral("Save"),
                                    QStringLiteral("Waiting to sync")};
    setAccessibleName(names[int(state)]);
    setText(names[int(state)]);
    // An id of 0 means no timer. Testing it keeps repeated Saving calls from starting a second
    // one.
    if (state == CardSaveState::Saving && !m_spinTimer)
        m_spinTimer = startTimer(80);
    if (state != CardSaveState::Saving && m_spinTimer) {
        killTimer(m_spinTimer);
        m_spinTimer = 0;
    }
    updateGeometry();
    update();
}

QSize SaveChip::sizeHint() const
{
    const QFont font = m_state == CardSaveState::Unsaved ? InspectorStyle::weighted(OFont::caption(), QFont::DemiBold) : OFont::caption();
    const QSizeF label = Painting::textSize(font, text());
    // The "Save" button has no icon, just its bolder text with 8 at each side. The font must be
    // the one paintEvent uses, or the text would not fit.
    if (m_state == CardSaveState::Unsaved)
        return QSizeF(label.width() + 16, label.height() + 10).toSize();
    const qreal icon = Symbols::boxSize(12);
    return QSizeF(icon + 5 + label.width(), std::max(icon, label.height()) + 10).toSize();
}

void SaveChip::timerEvent(QTimerEvent *event)
{
    if (event->timerId() == m_spinTimer) {
        // Twelve steps of 80 ms make one turn in 960 ms.
        m_spinStep = (m_spinStep + 1) % 12;
        update();
    }
}

void SaveChip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF rect = QRectF(this->rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QColor tertiary = oColor(OColors::inkTertiary);
    if (m_state == CardSaveState::Unsaved) {
        pressScale(painter, rect, isDown());
        Painting::capsule(painter, rect, oColor(OColors::surface), oColor(OColors::hairline), 1);
        Painting::text(painter, rect, text(), InspectorStyle::weighted(OFont::caption(), QFont::DemiBold), oColor(OColors::ink), Qt::AlignCenter);
        focusMark(painter, this, rect);
        return;
    }
    const qreal icon = Symbols::boxSize(12);
    const QRectF box(rect.left(), rect.center().y() - icon / 2, icon, icon);
    if (m_state == CardSaveState::Saved) {
        Symbols::paint(painter, box, QStringLiteral("checkmark.circle.fill"), tertiary);
    } else if (m_state == CardSaveState::Waiting) {
        Symbols::paint(painter, box, QStringLiteral("clock"), tertiary);
    } else {
        SpinnerPainting::paint(painter, box, tertiary, m_spinStep);
    }
    // The hint reserves 5 for the gap in these states, so the narrower 4 also fits.
    const qreal gap = m_state == CardSaveState::Saving ? 5 : 4;
    Painting::text(painter, QRectF(box.right() + gap, rect.top(), rect.width() - icon - gap + 1, rect.height()), text(),
                   OFont::caption(), tertiary);
}
