/*
 * Turns a button's down state into an eased value from 0 to 1 that its painting reads. Pointer and
 * Space presses arrive through the button's own signals, Return and Enter through an event filter
 * that sets the down state itself and clicks when the key comes up.
 */
#include "OlvarUI/Components/HomePressableStyle.h"

#include "OlvarUI/Theme/Motion.h"

#include <QAbstractButton>
#include <QKeyEvent>

HomePressableStyle::HomePressableStyle(QAbstractButton *button)
    : QObject(button)
    , m_button(button)
    , m_pressed(new OAnimatedValue(0, button))
{
    connect(button, &QAbstractButton::pressed, this, &HomePressableStyle::follow);
    connect(button, &QAbstractButton::released, this, &HomePressableStyle::follow);
    button->installEventFilter(this);
}

double HomePressableStyle::pressed() const
{
    // A button disabled in the middle of a press reads as released at once, without waiting for
    // the value to ease back.
    return m_button && m_button->isEnabled() ? m_pressed->value() : 0.0;
}

double HomePressableStyle::target() const
{
    return m_button && m_button->isEnabled() ? m_pressed->target() : 0.0;
}

void HomePressableStyle::apply(QPainter &painter, const QRectF &rect) const
{
    feedback.apply(painter, rect, pressed());
}

void HomePressableStyle::follow()
{
    const bool down = m_button && m_button->isEnabled() && m_button->isDown();
    m_pressed->animateTo(down ? 1 : 0, OCurve::easeOut(seconds));
}

bool HomePressableStyle::eventFilter(QObject *watched, QEvent *event)
{
    // A plain button presses on Space only; these buttons take Return as well, with the same
    // held-down look until the key comes up.
    if (watched != m_button || !m_button->isEnabled())
        return false;
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
        return false;
    // Enter on the keypad carries the keypad modifier and still counts; Return with Ctrl, Shift or
    // Alt is left to others.
    if (key->modifiers() & ~Qt::KeypadModifier)
        return false;
    if (event->type() == QEvent::KeyPress) {
        if (!key->isAutoRepeat())
            m_button->setDown(true);
        // setDown emits neither pressed nor released, so the look has to be updated by hand.
        follow();
        return true;
    }
    // Key repeat can send releases while the key is still held; swallowing them makes one hold one
    // click.
    if (key->isAutoRepeat())
        return true;
    if (m_button->isDown()) {
        m_button->setDown(false);
        follow();
        m_button->click();
    }
    return true;
}
