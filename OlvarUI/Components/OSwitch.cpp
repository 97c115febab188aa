/*
 * Paints a small switch whose on/off state is QAbstractButton's checked state and whose look
 * follows a separate animated value, 0 for off and 1 for on. A direct setChecked call reaches
 * checkStateSet, which starts the slide and notifies assistive technologies. Painting takes knob
 * position and track colour from the animated value alone, so both may trail the checked state
 * while a slide runs.
 */
#include "OlvarUI/Components/OSwitch.h"

#include "OlvarUI/Components/Painting.h"
#include "OlvarUI/Theme/Motion.h"
#include "OlvarUI/Theme/Theme.h"

#include <QAccessibleActionInterface>
#include <QPainter>
#include <QSignalBlocker>

OSwitch::OSwitch(const QString &accessibleLabel, bool on, QWidget *parent)
    : QAbstractButton(parent)
    , m_knob(new OAnimatedValue(on ? 1 : 0, this))
{
    setCheckable(true);
    // The button must be checkable by now, or setChecked leaves it off. The call also runs
    // checkStateSet, so m_knob has to exist already.
    setChecked(on);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(accessibleLabel);
}

void OSwitch::setOn(bool on)
{
    const QSignalBlocker quiet(this);
    // This starts a slide through checkStateSet, so the jump has to come after it to have the last
    // word. The blocker holds back this button's signals, not the accessibility notice.
    setChecked(on);
    // The owner states what already holds: no slide.
    m_knob->jumpTo(on ? 1 : 0);
}

void OSwitch::setTint(OColorRef tint)
{
    m_tint = tint;
    update();
}

void OSwitch::checkStateSet()
{
    m_knob->animateTo(isChecked() ? 1 : 0, OCurve::spring(0.2, 0.85));
    QAccessible::State changed;
    changed.checked = true;
    Accessibility::notifyStateChanged(this, changed);
}

AccessibleElement OSwitch::accessibleSelf() const
{
    AccessibleElement self;
    self.role = QAccessible::CheckBox;
    self.state.checkable = true;
    self.state.checked = isChecked();
    self.actions = {QAccessibleActionInterface::pressAction(), QAccessibleActionInterface::toggleAction()};
    return self;
}

void OSwitch::doAccessibleAction(const QString &)
{
    // Press and toggle both mean a flip, so the action's name is not looked at. A disabled button
    // ignores click().
    click();
}

void OSwitch::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QSizeF size = sizeHint();
    const QRectF track(QRectF(rect()).center() - QPointF(size.width() / 2, size.height() / 2), size);
    // Clamped so that a value beyond either end can't push the knob off the track or a colour
    // channel out of range.
    const double t = std::clamp(m_knob->value(), 0.0, 1.0);
    if (!isEnabled())
        painter.setOpacity(0.4);

    QColor off = oColor(OColors::ink);
    off.setAlphaF(0.12f);
    const QColor on = m_tint.resolve();
    // Alpha is blended along with the colour: with an opaque tint, halfway gives 0.12 + 0.88 * 0.5
    // = 0.56.
    const QColor fill = QColor::fromRgbF(off.redF() + (on.redF() - off.redF()) * float(t),
                                         off.greenF() + (on.greenF() - off.greenF()) * float(t),
                                         off.blueF() + (on.blueF() - off.blueF()) * float(t),
                                         off.alphaF() + (on.alphaF() - off.alphaF()) * float(t));
    Painting::capsule(painter, track, fill);

    // At 32 by 18 the knob is 14 wide and its left edge travels from 2 to 16, which leaves a gap
    // of 2 at both ends.
    const qreal knob = size.height() - 4;
    const qreal x = track.left() + 2 + (track.width() - knob - 4) * t;
    QColor shadow(0, 0, 0, 40);
    painter.setPen(Qt::NoPen);
    painter.setBrush(shadow);
    painter.drawEllipse(QRectF(x, track.top() + 2.5, knob, knob));
    painter.setBrush(oColor(OColors::surfaceRaised));
    painter.drawEllipse(QRectF(x, track.top() + 2, knob, knob));

    if (Painting::showsFocusRing(*this))
        Painting::focusRing(painter, track.adjusted(-2, -2, 2, 2), track.height() / 2 + 2);
}
