/*
 * Provides a button whose look comes from a callback, while the class handles size, hover, press
 * and concealment. Enter and leave events ease the hover value, which the callback can read from
 * the button it is given. Painting applies the fade first, then the press effect, the callback and
 * the focus ring.
 */
#include "OlvarApp/Tasks/TaskButton.h"
#include "OlvarUI/Theme/ColorFade.h"

#include "OlvarUI/Components/HomePressableStyle.h"
#include "OlvarUI/Components/Painting.h"
#include "OlvarUI/Theme/Motion.h"

#include <QPainter>

TaskButton::TaskButton(const QString &accessibleName, QSize hint, Paint paint, QWidget *parent)
    : QAbstractButton(parent)
    , m_hint(hint)
    , m_paint(std::move(paint))
    , m_press(new HomePressableStyle(this))
    , m_hover(new OAnimatedValue(0, this))
    , m_shown(new OAnimatedValue(1, this))
{
    setAccessibleName(accessibleName);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QColor TaskButton::faded(const ODynamicColor &token, qreal alpha)
{
    // The leading :: picks the free function; without it the name would find this member itself.
    return ::faded(oColor(token), alpha);
}

double TaskButton::hover() const
{
    return m_hover->value();
}

void TaskButton::setHint(QSize hint)
{
    m_hint = hint;
    // Layouts keep using the old size hint until they are told that it changed.
    updateGeometry();
    update();
}

void TaskButton::setPaint(Paint paint)
{
    m_paint = std::move(paint);
    update();
}

void TaskButton::setConcealed(bool concealed)
{
    if (concealed == m_concealed)
        return;
    // The state flips at once while the fade runs on, so a button that is still fading out already
    // takes no clicks or focus.
    m_concealed = concealed;
    setEnabled(!concealed);
    setFocusPolicy(concealed ? Qt::NoFocus : Qt::StrongFocus);
    // A concealed control is not there for a reader either; it only holds its place.
    setAttribute(Qt::WA_TransparentForMouseEvents, concealed);
    m_shown->animateTo(concealed ? 0 : 1, OCurve::easeOut(0.15));
}

void TaskButton::enterEvent(QEnterEvent *event)
{
    QAbstractButton::enterEvent(event);
    m_hover->animateTo(1, OCurve::easeOut(0.12));
}

void TaskButton::leaveEvent(QEvent *event)
{
    QAbstractButton::leaveEvent(event);
    m_hover->animateTo(0, OCurve::easeOut(0.12));
}

void TaskButton::paintEvent(QPaintEvent *)
{
    const double shown = m_shown->value();
    if (shown <= 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(shown);
    const QRectF box = rect();
    // The focus ring is drawn after restore(), so the press effect does not touch it; the opacity
    // was set before save() and still applies.
    painter.save();
    if (m_pressable)
        m_press->apply(painter, box);
    if (m_paint)
        m_paint(painter, box, *this);
    painter.restore();
    if (Painting::showsFocusRing(*this))
        Painting::focusRing(painter, box.adjusted(1, 1, -1, -1), std::min(m_focusRadius, box.height() / 2));
}
