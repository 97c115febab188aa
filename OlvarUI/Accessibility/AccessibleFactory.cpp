/*
 * Connects painted widgets to Qt's accessibility system and sends it their change events. The
 * installed factory wraps a widget that implements PaintedAccessibility in a
 * PaintedWidgetAccessible, and the functions about parts find that interface again through Qt. For
 * a widget of another kind those functions do nothing.
 */
#include "OlvarUI/Accessibility/PaintedAccessible.h"

#include <QWidget>

namespace {

QAccessibleInterface *paintedFactory(const QString &, QObject *object)
{
    // Asked once per class up the object's hierarchy, most derived first: the first answer wins,
    // so a painted component is ours before Qt's button or widget interface takes it.
    auto *widget = qobject_cast<QWidget *>(object);
    if (!widget)
        return nullptr;
    // PaintedAccessibility is not a QObject, so it takes a dynamic_cast to cross from the widget
    // to it.
    if (dynamic_cast<PaintedAccessibility *>(widget))
        return new PaintedWidgetAccessible(widget);
    return nullptr;
}

PaintedWidgetAccessible *paintedInterface(QWidget *widget)
{
    return widget ? dynamic_cast<PaintedWidgetAccessible *>(QAccessible::queryAccessibleInterface(widget)) : nullptr;
}

} // namespace

namespace Accessibility {

void install()
{
    // A function-local static runs its initialiser once, so repeated calls do not register the
    // factory twice.
    static const bool installed = [] {
        QAccessible::installFactory(paintedFactory);
        return true;
    }();
    Q_UNUSED(installed)
}

QAccessibleInterface *partInterface(QWidget *widget, int index)
{
    PaintedWidgetAccessible *iface = paintedInterface(widget);
    return iface ? iface->part(index) : nullptr;
}

void notifyPartsChanged(QWidget *widget)
{
    if (!QAccessible::isActive())
        return;
    if (PaintedWidgetAccessible *iface = paintedInterface(widget)) {
        // Parts that are gone are dropped before listeners hear of the reorder and query the
        // children again.
        iface->prune();
        QAccessibleEvent event(iface, QAccessible::ObjectReorder);
        QAccessible::updateAccessibility(&event);
    }
}

void notifyPartFocused(QWidget *widget, int index)
{
    // Without the focus test a component could announce a focused part while the keyboard is in
    // another widget.
    if (!QAccessible::isActive() || !widget || !widget->hasFocus())
        return;
    if (QAccessibleInterface *part = partInterface(widget, index)) {
        QAccessibleEvent event(part, QAccessible::Focus);
        QAccessible::updateAccessibility(&event);
    }
}

void notifyPartSelected(QWidget *widget, int index)
{
    if (!QAccessible::isActive())
        return;
    if (QAccessibleInterface *part = partInterface(widget, index)) {
        // This state names the flags that changed, not their new values; listeners read those from
        // the part.
        QAccessible::State changed;
        changed.selected = true;
        QAccessibleStateChangeEvent event(part, changed);
        QAccessible::updateAccessibility(&event);
        QAccessibleEvent selection(part, QAccessible::Selection);
        QAccessible::updateAccessibility(&selection);
    }
}

void notifyStateChanged(QWidget *widget, QAccessible::State changed)
{
    if (!QAccessible::isActive() || !widget)
        return;
    QAccessibleStateChangeEvent event(widget, changed);
    QAccessible::updateAccessibility(&event);
}

void notifyNameChanged(QWidget *widget)
{
    if (!QAccessible::isActive() || !widget)
        return;
    QAccessibleEvent event(widget, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
}

} // namespace Accessibility
