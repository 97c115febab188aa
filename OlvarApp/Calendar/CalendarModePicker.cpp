/*
 * Paints a two-segment switch and reports the user's choice as a raw string. Mouse, arrow keys and
 * accessibility actions all go through choose, which emits chosen, while setMode lets the owner
 * change the segment silently. The index is the whole state: painting, accessibility parts and
 * mode() derive from it.
 */
#include "OlvarApp/Calendar/CalendarModePicker.h"

#include "OlvarUI/Components/Painting.h"
#include "OlvarUI/Theme/Fonts.h"
#include "OlvarUI/Theme/Theme.h"
#include "OlvarUI/Theme/Tokens.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace {
// The index is shared with names(), so both lists must keep the same order and length.
const QStringList &raws()
{
    static const QStringList r{QStringLiteral("month"), QStringLiteral("week")};
    return r;
}
const QStringList &names()
{
    static const QStringList n{QStringLiteral("Month"), QStringLiteral("Week")};
    return n;
}
} // namespace

CalendarModePicker::CalendarModePicker(QWidget *parent)
    : QWidget(parent)
{
    setFixedSize(140, 28);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(QStringLiteral("Calendar view"));
    setCursor(Qt::PointingHandCursor);
}

void CalendarModePicker::setMode(const QString &raw)
{
    const int index = raw == QLatin1StringView("week") ? 1 : 0;
    // Returning early spares assistive tools a repeated announcement when the owner sets the same
    // mode again.
    if (index == m_index)
        return;
    m_index = index;
    update();
    Accessibility::notifyPartSelected(this, m_index);
}

QString CalendarModePicker::mode() const
{
    return raws().at(m_index);
}

// Indexes outside 0 and 1 are dropped, so Left on the first segment does nothing instead of
// wrapping. Choosing the current segment again still emits chosen.
void CalendarModePicker::choose(int index)
{
    if (index < 0 || index > 1)
        return;
    m_index = index;
    update();
    Accessibility::notifyPartSelected(this, index);
    emit chosen(raws().at(index));
}

// At a width of 140 a segment is (140 - 4) / 2 = 68 wide; they start at 2 and 70, leaving a margin
// of 2 around them.
QRectF CalendarModePicker::segment(int index) const
{
    const qreal w = (width() - 4) / 2.0;
    return QRectF(2 + index * w, 2, w, height() - 4);
}

AccessibleElement CalendarModePicker::accessibleSelf() const
{
    AccessibleElement self;
    self.role = QAccessible::PageTabList;
    return self;
}

AccessibleElement CalendarModePicker::accessiblePart(int index) const
{
    AccessibleElement e;
    // value gives an empty string for an index out of range, where at would assert.
    e.key = raws().value(index);
    e.role = QAccessible::PageTab;
    e.name = names().value(index);
    e.rect = segment(index).toAlignedRect();
    e.state.selectable = true;
    e.state.selected = index == m_index;
    e.actions = {QAccessibleActionInterface::pressAction()};
    return e;
}

void CalendarModePicker::doAccessiblePartAction(int index, const QString &)
{
    choose(index);
}

void CalendarModePicker::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    Painting::roundedRect(p, rect(), 8, oColor(OColors::hairline));
    for (int i = 0; i < 2; ++i) {
        const QRectF r = segment(i);
        if (i == m_index)
            Painting::roundedRect(p, r, 6, oColor(OColors::surface), oColor(OColors::hairline), 1);
        Painting::text(p, r, names().at(i), OFont::caption(), oColor(i == m_index ? OColors::ink : OColors::inkSecondary),
                       Qt::AlignCenter);
    }
    if (Painting::showsFocusRing(*this))
        Painting::focusRing(p, rect(), 8);
}

void CalendarModePicker::mouseReleaseEvent(QMouseEvent *event)
{
    // A release in the outer margin lies in neither segment and changes nothing.
    for (int i = 0; i < 2; ++i)
        if (segment(i).contains(event->position()))
            choose(i);
}

void CalendarModePicker::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Left)
        choose(m_index - 1);
    else if (event->key() == Qt::Key_Right)
        choose(m_index + 1);
    else
        QWidget::keyPressEvent(event);
}
