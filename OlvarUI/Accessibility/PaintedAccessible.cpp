/*
 * Presents a painted widget to assistive technologies as an interface whose children are the parts
 * it paints, followed by its real child widgets. PaintedWidgetAccessible merges the component's
 * own description with what Qt reports for the widget, creates part interfaces on demand and keeps
 * their ids in m_parts by key. A PaintedPartAccessible holds only the widget and that key and asks
 * the component for its index and description at each call, so it stays right when parts move.
 */
#include "OlvarUI/Accessibility/PaintedAccessible.h"

#include <QWidget>
#include <QWindow>

// Linear search that builds each element on the way. With duplicate keys the first part wins, so
// keys need to be unique within a component.
int PaintedAccessibility::accessiblePartIndex(const QString &key) const
{
    for (int i = 0; i < accessiblePartCount(); ++i)
        if (accessiblePart(i).key == key)
            return i;
    return -1;
}

PaintedWidgetAccessible::PaintedWidgetAccessible(QWidget *widget)
    : QAccessibleWidget(widget)
{ }

PaintedAccessibility *PaintedWidgetAccessible::painted() const
{
    return dynamic_cast<PaintedAccessibility *>(widget());
}

int PaintedWidgetAccessible::partCount() const
{
    const PaintedAccessibility *p = painted();
    return p ? p->accessiblePartCount() : 0;
}

PaintedWidgetAccessible::~PaintedWidgetAccessible()
{
    // The parts are registered with QAccessible, which would keep them after this interface is
    // gone unless they are deleted by id.
    for (const QAccessible::Id id : std::as_const(m_parts))
        QAccessible::deleteAccessibleInterface(id);
}

QAccessible::Role PaintedWidgetAccessible::role() const
{
    const PaintedAccessibility *p = painted();
    const QAccessible::Role r = p ? p->accessibleSelf().role : QAccessible::NoRole;
    return r == QAccessible::NoRole ? QAccessibleWidget::role() : r;
}

QString PaintedWidgetAccessible::text(QAccessible::Text t) const
{
    // What a screen sets on the widget wins over what the component says of itself.
    const QString own = QAccessibleWidget::text(t);
    const PaintedAccessibility *p = painted();
    if (!p || (!own.isEmpty() && (t == QAccessible::Name || t == QAccessible::Description)))
        return own;
    const AccessibleElement self = p->accessibleSelf();
    if (t == QAccessible::Name)
        return self.name;
    if (t == QAccessible::Description)
        return self.description;
    return own;
}

QAccessible::State PaintedWidgetAccessible::state() const
{
    QAccessible::State s = QAccessibleWidget::state();
    const PaintedAccessibility *p = painted();
    if (!p)
        return s;
    const QAccessible::State own = p->accessibleSelf().state;
    // Flags are only added: a component can report itself disabled, but it cannot clear a disabled
    // flag that comes from the widget.
    s.checkable |= own.checkable;
    s.checked |= own.checked;
    s.selectable |= own.selectable;
    s.selected |= own.selected;
    s.readOnly |= own.readOnly;
    s.hasPopup |= own.hasPopup;
    s.expandable |= own.expandable;
    s.expanded |= own.expanded;
    s.collapsed |= own.collapsed;
    s.disabled |= own.disabled;
    return s;
}

int PaintedWidgetAccessible::childCount() const
{
    return partCount() + QAccessibleWidget::childCount();
}

QAccessibleInterface *PaintedWidgetAccessible::part(int index) const
{
    const PaintedAccessibility *p = painted();
    if (!p || index < 0 || index >= p->accessiblePartCount())
        return nullptr;
    // Cached by key, not by index, so a part that moves keeps the interface and id that a client
    // already holds. If the registry no longer knows the id, a new interface replaces the entry.
    const QString key = p->accessiblePart(index).key;
    if (const auto found = m_parts.constFind(key); found != m_parts.constEnd()) {
        if (QAccessibleInterface *known = QAccessible::accessibleInterface(*found))
            return known;
    }
    auto *made = new PaintedPartAccessible(widget(), key);
    m_parts.insert(key, QAccessible::registerAccessibleInterface(made));
    return made;
}

void PaintedWidgetAccessible::prune()
{
    const PaintedAccessibility *p = painted();
    for (auto it = m_parts.begin(); it != m_parts.end();) {
        if (!p || p->accessiblePartIndex(it.key()) < 0) {
            QAccessible::deleteAccessibleInterface(it.value());
            it = m_parts.erase(it);
        } else {
            ++it;
        }
    }
}

QAccessibleInterface *PaintedWidgetAccessible::child(int index) const
{
    const int parts = partCount();
    // With 3 parts and 2 child widgets, indexes 0 to 2 are parts and index 3 is Qt's child 0;
    // indexOfChild() adds the same offset back.
    if (index < parts)
        return part(index);
    return QAccessibleWidget::child(index - parts);
}

int PaintedWidgetAccessible::indexOfChild(const QAccessibleInterface *child) const
{
    if (!child)
        return -1;
    // An interface without a QObject is treated as a part, and counts only if its parent is this
    // very interface.
    if (!child->object()) {
        const auto *p = dynamic_cast<const PaintedPartAccessible *>(child);
        return p && p->parent() == this ? p->index() : -1;
    }
    const int index = QAccessibleWidget::indexOfChild(child);
    return index < 0 ? -1 : index + partCount();
}

QAccessibleInterface *PaintedWidgetAccessible::childAt(int x, int y) const
{
    const QPoint local = widget()->mapFromGlobal(QPoint(x, y));
    if (const PaintedAccessibility *p = painted()) {
        // Part rectangles are in widget coordinates, hence the mapped point. Where parts overlap,
        // the one with the lowest index is hit.
        for (int i = 0; i < p->accessiblePartCount(); ++i)
            if (p->accessiblePart(i).rect.contains(local))
                return part(i);
    }
    return QAccessibleWidget::childAt(x, y);
}

QAccessibleInterface *PaintedWidgetAccessible::focusChild() const
{
    const PaintedAccessibility *p = painted();
    if (p && widget()->hasFocus()) {
        // When no part has the keyboard the index is -1, part() returns null and Qt's own answer
        // is used.
        if (QAccessibleInterface *focused = part(p->accessibleFocusPart()))
            return focused;
    }
    return QAccessibleWidget::focusChild();
}

QStringList PaintedWidgetAccessible::actionNames() const
{
    const PaintedAccessibility *p = painted();
    QStringList names = p ? p->accessibleSelf().actions : QStringList();
    for (const QString &inherited : QAccessibleWidget::actionNames())
        if (!names.contains(inherited))
            names.append(inherited);
    return names;
}

void PaintedWidgetAccessible::doAction(const QString &actionName)
{
    if (!widget()->isEnabled())
        return;
    PaintedAccessibility *p = painted();
    // The component takes any action it lists itself, even when Qt's widget interface has one of
    // the same name.
    if (p && p->accessibleSelf().actions.contains(actionName))
        p->doAccessibleAction(actionName);
    else
        QAccessibleWidget::doAction(actionName);
}

QStringList PaintedWidgetAccessible::keyBindingsForAction(const QString &actionName) const
{
    const PaintedAccessibility *p = painted();
    // An action the component carries out reports no shortcut, since Qt's bindings belong to the
    // inherited action.
    if (p && p->accessibleSelf().actions.contains(actionName))
        return {};
    return QAccessibleWidget::keyBindingsForAction(actionName);
}

PaintedPartAccessible::PaintedPartAccessible(QWidget *widget, QString key)
    : m_widget(widget)
    , m_key(std::move(key))
{ }

PaintedAccessibility *PaintedPartAccessible::painted() const
{
    return dynamic_cast<PaintedAccessibility *>(m_widget.data());
}

int PaintedPartAccessible::index() const
{
    const PaintedAccessibility *p = painted();
    return p ? p->accessiblePartIndex(m_key) : -1;
}

AccessibleElement PaintedPartAccessible::element() const
{
    const int i = index();
    // A part that is gone yields a default element, with no role, name or actions. An index of 0
    // or more implies that painted() is not null.
    return i < 0 ? AccessibleElement{} : painted()->accessiblePart(i);
}

bool PaintedPartAccessible::isValid() const
{
    return index() >= 0;
}

QWindow *PaintedPartAccessible::window() const
{
    return m_widget ? m_widget->window()->windowHandle() : nullptr;
}

QAccessibleInterface *PaintedPartAccessible::parent() const
{
    return m_widget ? QAccessible::queryAccessibleInterface(m_widget) : nullptr;
}

QString PaintedPartAccessible::text(QAccessible::Text t) const
{
    const AccessibleElement e = element();
    if (t == QAccessible::Name)
        return e.name;
    if (t == QAccessible::Description)
        return e.description;
    return {};
}

QRect PaintedPartAccessible::rect() const
{
    if (!m_widget)
        return {};
    const QRect local = element().rect;
    // A part at (10, 20) in a widget whose corner is at (100, 200) on screen is reported at (110,
    // 220), with its size unchanged.
    return QRect(m_widget->mapToGlobal(local.topLeft()), local.size());
}

QAccessible::Role PaintedPartAccessible::role() const
{
    return element().role;
}

QAccessible::State PaintedPartAccessible::state() const
{
    if (!m_widget)
        return {};
    QAccessible::State s = element().state;
    if (!m_widget->isVisible())
        s.invisible = true;
    if (!m_widget->isEnabled())
        s.disabled = true;
    // A part is focused only while its component has the keyboard.
    s.focused = s.focused && m_widget->hasFocus();
    return s;
}

void *PaintedPartAccessible::interface_cast(QAccessible::InterfaceType type)
{
    // The cast selects the action base before the pointer becomes void, since the caller turns it
    // straight back into that type.
    return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface *>(this) : nullptr;
}

QStringList PaintedPartAccessible::actionNames() const
{
    return element().actions;
}

void PaintedPartAccessible::doAction(const QString &actionName)
{
    const int i = index();
    // A client may act on outdated knowledge, so the part, the widget and the action's
    // availability are tested at the moment of the call.
    if (i < 0 || !m_widget->isEnabled())
        return;
    PaintedAccessibility *p = painted();
    const AccessibleElement e = p->accessiblePart(i);
    if (e.actions.contains(actionName) && !e.state.disabled)
        p->doAccessiblePartAction(i, actionName);
}
