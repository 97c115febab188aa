/*
 * Draws the bar above the board and turns input on it into signals. A choice in the picker,
 * whether by mouse, arrow key or assistive tool, goes through choose, which stores the mode and
 * emits chosen; the bar passes that on as viewModeChosen. setMode changes the same state from
 * outside without emitting chosen, so an owner can write a mode back without setting off a loop.
 * The modes, their names, symbols and segments are matched by index, so their order must agree.
 */
#include "OlvarApp/Boards/BoardHeaderBar.h"

#include "OlvarUI/Components/Painting.h"
#include "OlvarUI/Theme/Fonts.h"
#include "OlvarUI/Theme/Symbols.h"
#include "OlvarUI/Theme/Theme.h"
#include "OlvarUI/Theme/Tokens.h"

#include <QAbstractButton>
#include <QAccessibleActionInterface>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace {

// The Archive capsule: box and word on the surface, a hairline around.
class ArchiveButton : public QAbstractButton
{
public:
    explicit ArchiveButton(QWidget *parent)
        : QAbstractButton(parent)
    {
        setText(QStringLiteral("Archive"));
        setAccessibleName(text());
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
    }

    // Left to right: padding 11, symbol 12, gap 5, text, padding 11. The extra 1 makes up for the
    // fraction lost in the cast to int: a text 40.6 wide gives 80, which leaves it 41. paintEvent
    // uses the same offsets, so change them together.
    QSize sizeHint() const override
    {
        const QSizeF text = Painting::textSize(OFont::caption(), QStringLiteral("Archive"));
        return {int(11 + 12 + 5 + text.width() + 11 + 1), int(6 + std::max<qreal>(text.height(), 12) + 6)};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Set before any drawing, so it fades the capsule, symbol, text and focus ring alike.
        p.setOpacity(isEnabled() ? (isDown() ? 0.7 : 1.0) : 0.45);
        Painting::capsule(p, rect(), oColor(OColors::surface), oColor(OColors::hairline), 1);
        const QColor fg = oColor(OColors::inkSecondary);
        Symbols::paint(p, QRectF(11, height() / 2.0 - 6, 12, 12), QStringLiteral("archivebox"), fg);
        Painting::text(p, QRectF(11 + 12 + 5, 0, width() - 28 - 11, height()), QStringLiteral("Archive"),
                       OFont::caption(), fg);
        if (Painting::showsFocusRing(*this))
            Painting::focusRing(p, rect(), height() / 2.0);
    }
};

const QStringList &symbols()
{
    static const QStringList s{QStringLiteral("rectangle.split.3x1"), QStringLiteral("list.bullet"),
                               QStringLiteral("calendar")};
    return s;
}

} // namespace

BoardHeaderBar::BoardHeaderBar(QWidget *parent)
    : QWidget(parent)
    , m_archive(new ArchiveButton(this))
    , m_picker(new ViewModePicker(this))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 8, 16, 8);
    row->setSpacing(8);
    row->addWidget(m_archive);
    row->addStretch(1);
    row->addWidget(m_picker);
    connect(m_archive, &QAbstractButton::clicked, this, &BoardHeaderBar::archiveRequested);
    connect(m_picker, &ViewModePicker::chosen, this, &BoardHeaderBar::viewModeChosen);
}

void BoardHeaderBar::setViewMode(const QString &mode)
{
    m_picker->setMode(mode);
}

QString BoardHeaderBar::viewMode() const
{
    return m_picker->mode();
}

void BoardHeaderBar::setArchiveEnabled(bool enabled)
{
    m_archive->setEnabled(enabled);
}

void BoardHeaderBar::setCalendarAvailable(bool available)
{
    m_picker->setCalendarAvailable(available);
}

ViewModePicker::ViewModePicker(QWidget *parent)
    : QWidget(parent)
{
    setFixedSize(156, 30);
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(QStringLiteral("View"));
    setCursor(Qt::PointingHandCursor);
    // Colours are looked up while painting, so a repaint is all a change of appearance needs.
    connect(&Theme::instance(), &Theme::appearanceChanged, this, [this] { update(); });
}

// The position here is the segment's index everywhere in this class; the checks for an unavailable
// calendar rely on it being index 2.
const QStringList &ViewModePicker::modes()
{
    static const QStringList m{QStringLiteral("kanban"), QStringLiteral("list"), QStringLiteral("calendar")};
    return m;
}

// Falling back to the kanban keeps m_mode one of modes(), so looking up its index always succeeds.
QString ViewModePicker::shownMode(const QString &stored)
{
    if (stored == QLatin1StringView("list") || stored == QLatin1StringView("calendar"))
        return stored;
    return QStringLiteral("kanban");
}

void ViewModePicker::setMode(const QString &mode)
{
    m_mode = shownMode(mode);
    update();
    // The index is derived from m_mode, so this must follow the assignment.
    Accessibility::notifyPartSelected(this, accessibleFocusPart());
}

AccessibleElement ViewModePicker::accessibleSelf() const
{
    AccessibleElement self;
    self.role = QAccessible::PageTabList;
    return self;
}

// The index must be 0 to 2, as the lists are read without a check. The selected segment is also
// reported as the focused one, since the arrow keys move the selection itself.
AccessibleElement ViewModePicker::accessiblePart(int index) const
{
    static const QStringList names{QStringLiteral("Kanban"), QStringLiteral("List"), QStringLiteral("Calendar")};
    AccessibleElement e;
    e.key = modes().at(index);
    e.role = QAccessible::PageTab;
    e.name = names.at(index);
    e.rect = segment(index).toAlignedRect();
    e.state.selectable = true;
    e.state.selected = modes().at(index) == m_mode;
    e.state.focused = e.state.selected;
    e.state.disabled = index == 2 && !m_calendarAvailable;
    // An unavailable calendar offers no press action, in line with choose, which would ignore it.
    if (!e.state.disabled)
        e.actions = {QAccessibleActionInterface::pressAction()};
    return e;
}

// The action's name is not looked at, because press is the only one a segment offers.
void ViewModePicker::doAccessiblePartAction(int index, const QString &)
{
    choose(index);
}

int ViewModePicker::accessibleFocusPart() const
{
    return int(modes().indexOf(m_mode));
}

// Affects later choices and the look of the segment; the current mode stays as it is.
void ViewModePicker::setCalendarAvailable(bool available)
{
    m_calendarAvailable = available;
    update();
}

// Three equal parts inside a margin of 2. At a width of 156 each is 152 / 3 = 50.67 wide, so the
// second starts at 52.67.
QRectF ViewModePicker::segment(int index) const
{
    const qreal w = (width() - 4) / 3.0;
    return QRectF(2 + index * w, 2, w, height() - 4);
}

void ViewModePicker::choose(int index)
{
    // Callers pass an index without checking it: Left on the first segment asks for -1, Right on
    // the last for 3, and both end here with no signal.
    if (index < 0 || index > 2 || (index == 2 && !m_calendarAvailable))
        return;
    const QString mode = modes().at(index);
    // Stored before the notifications and the signal, so whoever reads mode() in response gets the
    // new value. Choosing the current segment again still emits.
    m_mode = mode;
    update();
    Accessibility::notifyPartSelected(this, index);
    Accessibility::notifyPartFocused(this, index);
    emit chosen(mode);
}

void ViewModePicker::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    Painting::roundedRect(p, rect(), 8, oColor(OColors::hairline));
    const int current = int(modes().indexOf(m_mode));
    for (int i = 0; i < 3; ++i) {
        const QRectF r = segment(i);
        // The selected segment's plate is drawn before the symbol, which would otherwise be
        // covered.
        if (i == current)
            Painting::roundedRect(p, r, 6, oColor(OColors::surface), oColor(OColors::hairline), 1);
        QColor tint = oColor(i == current ? OColors::ink : OColors::inkSecondary);
        // Comes after the choice of tint by selection, so an unavailable calendar looks dimmed
        // even while it is the current mode.
        if (i == 2 && !m_calendarAvailable)
            tint = oColor(OColors::inkTertiary);
        Symbols::paint(p, QRectF(r.center().x() - 7, r.center().y() - 7, 14, 14), symbols().at(i), tint);
    }
    if (Painting::showsFocusRing(*this))
        Painting::focusRing(p, rect(), 8);
}

// A release in the outer margin, or off the widget, matches no segment and changes nothing.
void ViewModePicker::mouseReleaseEvent(QMouseEvent *event)
{
    for (int i = 0; i < 3; ++i)
        if (segment(i).contains(event->position()))
            choose(i);
}

// Left and Right are consumed even at the ends; other keys go to the base class, so Tab and the
// sheet's or window's own keys keep working.
void ViewModePicker::keyPressEvent(QKeyEvent *event)
{
    const int current = int(modes().indexOf(m_mode));
    if (event->key() == Qt::Key_Left)
        choose(current - 1);
    else if (event->key() == Qt::Key_Right)
        choose(current + 1);
    else
        QWidget::keyPressEvent(event);
}
