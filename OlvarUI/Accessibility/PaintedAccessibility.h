#pragma once

#include <QAccessible>
#include <QRect>
#include <QString>
#include <QStringList>

// What an assistive technology is told about one painted control: a whole component, or one part
// that a component paints among others (a tile in a list, a segment of a picker, a header's add
// button). Actions are the standard names of QAccessibleActionInterface (press, toggle, show menu).
struct AccessibleElement
{
    QString key; // a part's identity while the component's content changes (a card id, "add")
    QAccessible::Role role = QAccessible::NoRole;
    QString name;
    QString description;
    QRect rect; // a part's place, in the component's own coordinates
    QAccessible::State state;
    QStringList actions;
};

// The one thing a custom-painted widget adds to be on the accessibility bus: it describes itself
// and the parts it paints, and carries out their actions. The factory installed at start-up gives
// every widget that inherits this an interface; nothing else needs registering.
class PaintedAccessibility
{
public:
    virtual ~PaintedAccessibility() = default;

    // The component itself; an empty name falls back to the widget's accessible name.
    virtual AccessibleElement accessibleSelf() const = 0;
    virtual void doAccessibleAction(const QString &action) { Q_UNUSED(action) }

    // The painted parts, in reading order, before the component's child widgets.
    virtual int accessiblePartCount() const { return 0; }
    virtual AccessibleElement accessiblePart(int index) const
    {
        Q_UNUSED(index)
        return {};
    }
    // The index of the part with this key, or -1 when it is gone.
    virtual int accessiblePartIndex(const QString &key) const;
    virtual void doAccessiblePartAction(int index, const QString &action)
    {
        Q_UNUSED(index)
        Q_UNUSED(action)
    }
    // The part that has the keyboard inside the component, or -1.
    virtual int accessibleFocusPart() const { return -1; }
};

namespace Accessibility {

// Installs the factory that makes every painted component accessible. Safe to call more than once;
// the application calls it before its first window.
void install();

// Tell assistive technologies what changed in a painted component. Each does nothing while no
// assistive technology listens.
void notifyPartsChanged(QWidget *widget);
void notifyPartFocused(QWidget *widget, int index);
void notifyPartSelected(QWidget *widget, int index);
void notifyStateChanged(QWidget *widget, QAccessible::State changed);
void notifyNameChanged(QWidget *widget);

// The interface of a part, for tests and for events; null when there is no such part.
QAccessibleInterface *partInterface(QWidget *widget, int index);

} // namespace Accessibility
