/*
 * Paints a round check box and describes it to assistive tools, with its state handed in from
 * outside. A click leaves m_on alone; setOn changes it, announces the change and sends m_shown
 * towards 0 or 1. Painting reads m_shown while accessibility reads m_on, so the new state is
 * reported at once even as the picture still moves.
 */
#include "OlvarUI/Components/TodoCheckbox.h"

#include "OlvarUI/Components/Painting.h"
#include "OlvarUI/Presentation/CardMeta.h"
#include "OlvarUI/Theme/Motion.h"
#include "OlvarUI/Theme/Symbols.h"
#include "OlvarUI/Theme/Theme.h"
#include "OlvarUI/Theme/Tokens.h"

#include <QAccessibleActionInterface>
#include <QPainter>

TodoCheckbox::TodoCheckbox(bool isOn, TodoPriority priority, QWidget *parent)
    : QAbstractButton(parent)
    , m_on(isOn)
    , m_priority(priority)
    , m_shown(new OAnimatedValue(isOn ? 1 : 0, this))
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(isOn ? QStringLiteral("Done") : QStringLiteral("Not done"));
}

void TodoCheckbox::setOn(bool on, bool animated)
{
    if (on == m_on)
        return;
    m_on = on;
    setAccessibleName(on ? QStringLiteral("Done") : QStringLiteral("Not done"));
    QAccessible::State changed;
    // This flag names which state changed, not its new value, so it is true for unticking as well.
    changed.checked = true;
    Accessibility::notifyStateChanged(this, changed);
    if (animated)
        m_shown->animateTo(on ? 1 : 0, OCurve::spring(0.32, 0.62));
    else
        m_shown->jumpTo(on ? 1 : 0);
}

AccessibleElement TodoCheckbox::accessibleSelf() const
{
    AccessibleElement self;
    self.role = QAccessible::CheckBox;
    self.state.checkable = true;
    self.state.checked = m_on;
    self.actions = {QAccessibleActionInterface::pressAction(), QAccessibleActionInterface::toggleAction()};
    return self;
}

void TodoCheckbox::doAccessibleAction(const QString &)
{
    // Press and toggle both end here, and m_on stays as it is until setOn is called.
    click();
}

void TodoCheckbox::setPriority(TodoPriority priority)
{
    m_priority = priority;
    update();
}

bool TodoCheckbox::hitButton(const QPoint &pos) const
{
    // Compares squared distances, so only the disc takes clicks: in a 24 by 24 box the point (2,
    // 2) is 10 off both ways, and 200 is more than 144.
    const QPointF d = QPointF(pos) - QRectF(rect()).center();
    return d.x() * d.x() + d.y() * d.y() <= 12.0 * 12.0;
}

void TodoCheckbox::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(QRectF(rect()).center() - QPointF(12, 12), QSizeF(24, 24));
    const double t = m_shown->value(); // 0 open … 1 done; the spring may overshoot

    QColor ring = oColor(CardMeta::ringColor(m_priority));
    ring.setAlphaF(float(std::clamp(1 - t, 0.0, 1.0)));
    Painting::roundedRect(painter, box, 12, QColor(), ring, 1.8);

    // Sizes follow the raw value while opacity is clamped: at 1.1 the disc grows to 1.09 of its
    // size and the opacity stays 1.
    const double discScale = 0.1 + 0.9 * t;
    const double opacity = std::clamp(t, 0.0, 1.0);
    if (opacity > 0) {
        painter.save();
        painter.setOpacity(opacity);
        const qreal r = 12 * discScale;
        painter.setPen(Qt::NoPen);
        painter.setBrush(oColor(OColors::ink));
        painter.drawEllipse(box.center(), r, r);
        const qreal mark = Symbols::boxSize(11) * (0.5 + 0.5 * t);
        Symbols::paint(painter, QRectF(box.center() - QPointF(mark / 2, mark / 2), QSizeF(mark, mark)),
                       QStringLiteral("checkmark"), oColor(OColors::onInk));
        painter.restore();
    }
    if (Painting::showsFocusRing(*this))
        Painting::focusRing(painter, box.adjusted(-2, -2, 2, 2), 14);
}
