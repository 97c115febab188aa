/*
 * Walks the accessibility tree under a widget, depth first, and collects a path for each element
 * it reaches that can take focus but has a blank name. The path grows on the way down, and one
 * result list is shared by the whole recursion.
 */
#include "OlvarUI/Accessibility/UnnamedControls.h"

#include <QAccessible>
#include <QWidget>

namespace {

// A push button named save below a plain QDialog reads QDialog > QPushButton "save"; an element
// without an object falls back to its role number.
QString describe(QAccessibleInterface *iface, const QString &path)
{
    QString what = QStringLiteral("role %1").arg(int(iface->role()));
    if (QObject *object = iface->object()) {
        what = QString::fromLatin1(object->metaObject()->className());
        if (!object->objectName().isEmpty())
            what += QStringLiteral(" \"%1\"").arg(object->objectName());
    }
    return path.isEmpty() ? what : path + QStringLiteral(" > ") + what;
}

// Hidden as the user would see the root: screens are often looked at before they are shown.
bool hidden(QAccessibleInterface *iface, QWidget *root)
{
    if (auto *widget = qobject_cast<QWidget *>(iface->object()))
        return widget != root && !widget->isVisibleTo(root);
    // A painted part is there when its component is.
    return false;
}

void walk(QAccessibleInterface *iface, QWidget *root, const QString &path, int depth, QStringList &found)
{
    // A null root or child ends here too, and the depth limit bounds the recursion if interfaces
    // lead back to each other.
    if (!iface || !iface->isValid() || depth > 64 || hidden(iface, root))
        return;
    const QAccessible::State state = iface->state();
    const QString here = describe(iface, path);
    if (state.focusable && iface->text(QAccessible::Name).trimmed().isEmpty())
        found.append(here);
    const int count = iface->childCount();
    for (int i = 0; i < count; ++i)
        walk(iface->child(i), root, here, depth + 1, found);
}

} // namespace

namespace Accessibility {

QStringList unnamedControls(QWidget *root)
{
    QStringList found;
    walk(QAccessible::queryAccessibleInterface(root), root, QString(), 0, found);
    return found;
}

} // namespace Accessibility
