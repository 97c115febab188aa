#pragma once

#include <QKeySequence>
#include <QString>

// The key combinations of the menu commands that screens also name in hints, kept in one place
// so that a hint and the binding it describes cannot drift apart.
namespace AppShortcuts {

inline QKeySequence newTask()
{
    return QKeySequence(Qt::CTRL | Qt::Key_N);
}

inline QKeySequence newIdea()
{
    return QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N);
}

// As the desktop writes it in menus ("Ctrl+Shift+N").
inline QString hint(const QKeySequence &keys)
{
    return keys.toString(QKeySequence::NativeText);
}

} // namespace AppShortcuts
