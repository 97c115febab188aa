/*
 * Draws a round checkbox from an animated value between 0 and 1. The logical state flips at once
 * in setOn and is what accessibility reports, while the drawing follows over 0.15 seconds.
 */
#include "OlvarUI/Components/ChecklistCheckbox.h"

#include "OlvarUI/Components/Painting.h"
#include "OlvarUI/Theme/Motion.h"
#include "OlvarUI/Theme/Symbols.h"
#include "OlvarUI/Theme/Theme.h"
#include "OlvarUI/Theme/Tokens.h"

#include <QPainter>
#include <QtMath>

ChecklistCheckbox::ChecklistCheckbox(bool isOn, qreal size, QWidget *parent)
    : QWidget(parent)
    , m_on(isOn)
    , m_size(size)
    , m_shown(new OAnimatedValue(isOn ? 1 : 0, this))
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void ChecklistCheckbox::setOn(bool on)
{
    if (m_on != on) {
        m_on = on;
        QAccessible::State changed;
        // Marks which state changed, not its new value. Readers fetch the value through
        // accessibleSelf, so m_on has to be updated before the notification.
        changed.checked = true;
        Accessibility::notifyStateChanged(this, changed);
    }
    m_shown->animateTo(on ? 1 : 0, OCurve::easeOut(0.15));
}

AccessibleElement ChecklistCheckbox::accessibleSelf() const
{
    AccessibleElement self;
    self.role = QAccessible::CheckBox;
    self.state.checkable = true;
    self.state.checked = m_on;
    return self;
}

QSize ChecklistCheckbox::sizeHint() const
{
    // Rounds up so a fractional size still fits: 17.5 asks for 18, and paintEvent centres the
    // circle with 0.25 to spare on each side.
    return {qCeil(m_size), qCeil(m_size)};
}

// At 0.5 the fill is half transparent, the border midway between the two colours and the tick at
// half opacity. A box 20 wide gets a corner radius of 10, making a circle, and a centred tick 10
// wide.
void ChecklistCheckbox::paint(QPainter &painter, const QRectF &box, double on)
{
    const QColor done = oColor(OColors::checklistDone);
    QColor fill = done;
    fill.setAlphaF(float(on));
    const QColor idle = oColor(OColors::inkTertiary);
    const QColor border = QColor::fromRgbF(idle.redF() + (done.redF() - idle.redF()) * float(on),
                                           idle.greenF() + (done.greenF() - idle.greenF()) * float(on),
                                           idle.blueF() + (done.blueF() - idle.blueF()) * float(on));
    Painting::roundedRect(painter, box, box.width() / 2, fill, border, 1.5);
    if (on > 0) {
        painter.save();
        painter.setOpacity(on);
        const qreal mark = box.width() * 0.5;
        Symbols::paint(painter, QRectF(box.center().x() - mark / 2, box.center().y() - mark / 2, mark, mark),
                       QStringLiteral("checkmark"), Qt::white);
        painter.restore();
    }
}

void ChecklistCheckbox::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paint(painter, QRectF((width() - m_size) / 2, (height() - m_size) / 2, m_size, m_size), m_shown->value());
}
