#pragma once

#include "OlvarUI/Accessibility/PaintedAccessibility.h"

#include <QAccessibleWidget>
#include <QHash>
#include <QPointer>

// The interface of a widget that paints itself (see PaintedAccessibility): its own role, name,
// state and actions, and its painted parts as children ahead of its child widgets.
class PaintedWidgetAccessible : public QAccessibleWidget
{
public:
    explicit PaintedWidgetAccessible(QWidget *widget);
    ~PaintedWidgetAccessible() override;

    QAccessible::Role role() const override;
    QString text(QAccessible::Text t) const override;
    QAccessible::State state() const override;
    int childCount() const override;
    QAccessibleInterface *child(int index) const override;
    int indexOfChild(const QAccessibleInterface *child) const override;
    QAccessibleInterface *childAt(int x, int y) const override;
    QAccessibleInterface *focusChild() const override;

    QStringList actionNames() const override;
    void doAction(const QString &actionName) override;
    QStringList keyBindingsForAction(const QString &actionName) const override;

    // Asked anew each time: while the widget is being destroyed it is no longer a painted component,
    // and the interface then answers as a plain widget.
    PaintedAccessibility *painted() const;
    // The part's interface, made on first use and kept while the part exists.
    QAccessibleInterface *part(int index) const;
    // Lets go of the interfaces of parts that are gone.
    void prune();

private:
    int partCount() const;

    mutable QHash<QString, QAccessible::Id> m_parts;
};

// One painted part: it has no object of its own and answers through its component.
class PaintedPartAccessible : public QAccessibleInterface, public QAccessibleActionInterface
{
public:
    PaintedPartAccessible(QWidget *widget, QString key);

    bool isValid() const override;
    QObject *object() const override { return nullptr; }
    QWindow *window() const override;
    QAccessibleInterface *parent() const override;
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override;
    void setText(QAccessible::Text, const QString &) override { }
    QRect rect() const override;
    QAccessible::Role role() const override;
    QAccessible::State state() const override;
    void *interface_cast(QAccessible::InterfaceType type) override;

    QStringList actionNames() const override;
    void doAction(const QString &actionName) override;
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

    const QString &key() const { return m_key; }
    int index() const;

private:
    AccessibleElement element() const;
    PaintedAccessibility *painted() const;

    QPointer<QWidget> m_widget;
    QString m_key;
};
