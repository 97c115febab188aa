/*
 * Paints one entry and turns clicks, keys and accessibility actions into signals. Each painting
 * rebuilds the list of hotspots through the subclass's paintContent(), and the mouse and
 * accessibility code then work from that list, so what reacts is what was last painted. All input
 * ends in activate(), which emits either toggleRequested or linkActivated; the view itself opens
 * nothing and changes no task. Without a snapshot the subclass is not asked to paint, and the
 * whole widget becomes one link to the tasks.
 */
#include "OlvarWidgets/WidgetView.h"

#include "OlvarWidgets/BoardGlanceView.h"
#include "OlvarWidgets/QuickAddView.h"
#include "OlvarWidgets/TodayTasksView.h"
#include "OlvarWidgets/WidgetPieces.h"

#include "OlvarUI/Theme/Theme.h"
#include "OlvarUI/Theme/Tokens.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

WidgetView::WidgetView(WidgetKind kind, WidgetFamily family, QWidget *parent)
    : QWidget(parent)
    , m_kind(kind)
    , m_family(family)
{
    setFixedSize(widgetSize(family));
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(describe(kind).displayName);
    // Colours are looked up while painting, so a repaint is all a change of appearance needs.
    connect(&Theme::instance(), &Theme::appearanceChanged, this, qOverload<>(&QWidget::update));
}

// The caller gets an object owned by the given parent. The quick-add view takes no family; null is
// returned only for a value outside the enum.
WidgetView *WidgetView::create(WidgetKind kind, WidgetFamily family, QWidget *parent)
{
    switch (kind) {
    case WidgetKind::TodayTasks:
        return new TodayTasksView(family, parent);
    case WidgetKind::BoardGlance:
        return new BoardGlanceView(family, parent);
    case WidgetKind::QuickAdd:
        return new QuickAddView(parent);
    }
    return nullptr;
}

void WidgetView::setEntry(OlvarEntry entry)
{
    m_entry = std::move(entry);
    update();
}

std::optional<QUrl> WidgetView::wholeLink() const
{
    // Without a snapshot the subclass has no content to link to, so each kind of widget falls back
    // to the task list.
    return m_entry.snapshot ? contentLink() : std::optional(WidgetLinks::tasks());
}

void WidgetView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QRectF whole = rect();
    // Painted first, so the paper also fills the corners that the rounded ground leaves out.
    if (m_squareCorners)
        painter.fillRect(rect(), oColor(OColors::paper));
    WidgetPieces::background(painter, whole);
    if (m_outlined) {
        painter.setPen(QPen(oColor(OColors::hairline), 1));
        painter.setBrush(Qt::NoBrush);
        // The half-pixel inset centres the one-pixel pen on the outermost pixels; on the bare
        // edge, half of the line would be cut off.
        painter.drawRoundedRect(whole.adjusted(0.5, 0.5, -0.5, -0.5), WidgetPieces::cornerRadius,
                                WidgetPieces::cornerRadius);
    }
    QList<Hotspot> hotspots;
    if (!m_entry.snapshot) {
        WidgetPieces::signedOutTile(painter, whole);
    } else {
        const qreal inset = WidgetPieces::inset;
        paintContent(painter, whole.adjusted(inset, inset, -inset, -inset), hotspots);
    }
    if (hotspots.size() != m_hotspots.size())
        Accessibility::notifyPartsChanged(this);
    m_hotspots = hotspots;
    emit painted();
}

void WidgetView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        m_pressAt = event->position().toPoint();
}

void WidgetView::mouseMoveEvent(QMouseEvent *event)
{
    // A press that travels is a move of the window, not a click.
    if (m_movesWindow && m_pressAt
        && (event->position().toPoint() - *m_pressAt).manhattanLength() >= QApplication::startDragDistance()) {
        // Forgetting the press before the move starts keeps the later release from also counting
        // as a click. The distance is the sum of both axes: with a drag distance of 10, 6 across
        // and 4 down are enough.
        m_pressAt.reset();
        if (QWindow *handle = window()->windowHandle())
            handle->startSystemMove();
    }
}

void WidgetView::mouseReleaseEvent(QMouseEvent *event)
{
    // A release counts only if a left press is still remembered, which is no longer so once a drag
    // has begun.
    if (!m_pressAt || event->button() != Qt::LeftButton)
        return;
    m_pressAt.reset();
    const QPointF at = event->position();
    // The first hotspot in painting order wins where two overlap; a click on none of them goes to
    // the whole widget.
    for (const Hotspot &spot : std::as_const(m_hotspots))
        if (spot.rect.contains(at)) {
            activate(&spot);
            return;
        }
    activate(nullptr);
}

void WidgetView::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
        activate(nullptr);
        return;
    }
    QWidget::keyPressEvent(event);
}

// A null spot stands for the whole widget. A task's tick comes before a link, and a spot with
// neither falls through to the whole link. Where there is none either, nothing is emitted.
void WidgetView::activate(const Hotspot *spot)
{
    if (spot && !spot->toggleID.isEmpty()) {
        emit toggleRequested(spot->toggleID);
        return;
    }
    if (spot && spot->link.isValid()) {
        emit linkActivated(spot->link);
        return;
    }
    if (const std::optional<QUrl> link = wholeLink())
        emit linkActivated(*link);
}

AccessibleElement WidgetView::accessibleSelf() const
{
    AccessibleElement self;
    // Role and action both follow wholeLink(), so a widget is announced as pressable only when
    // pressing it leads somewhere.
    self.role = wholeLink() ? QAccessible::Link : QAccessible::Grouping;
    self.name = accessibleName();
    if (!m_entry.snapshot)
        self.description = tr("Olvar Planner. Open the app to sign in");
    if (wholeLink())
        self.actions = {QAccessibleActionInterface::pressAction()};
    return self;
}

void WidgetView::doAccessibleAction(const QString &action)
{
    if (action == QAccessibleActionInterface::pressAction())
        activate(nullptr);
}

AccessibleElement WidgetView::accessiblePart(int index) const
{
    // The index comes from outside and may be older than the last painting, so a stale one gets an
    // empty element.
    if (index < 0 || index >= m_hotspots.size())
        return {};
    const Hotspot &spot = m_hotspots.at(index);
    AccessibleElement part;
    // The key is the task's ID for a checkbox and the address for a link, so it does not depend on
    // the part's position in the list.
    part.key = spot.toggleID.isEmpty() ? spot.link.toString() : spot.toggleID;
    part.role = spot.toggleID.isEmpty() ? QAccessible::Link : QAccessible::CheckBox;
    part.name = spot.name;
    part.rect = spot.rect.toAlignedRect();
    part.state.checkable = !spot.toggleID.isEmpty();
    part.state.checked = spot.checked;
    part.actions = {QAccessibleActionInterface::pressAction()};
    return part;
}

void WidgetView::doAccessiblePartAction(int index, const QString &action)
{
    if (index >= 0 && index < m_hotspots.size() && action == QAccessibleActionInterface::pressAction()) {
        // A copy, so the spot stays valid should a handler of the signal cause a repaint that
        // replaces m_hotspots.
        const Hotspot spot = m_hotspots.at(index);
        activate(&spot);
    }
}
