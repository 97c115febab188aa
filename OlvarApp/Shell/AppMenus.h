#pragma once

#include <QString>

#include <functional>

class QAction;
class QMenuBar;
class QObject;
class QWidget;

// The main window's menu bar, laid out as Linux desktops lay theirs out: File, Edit, Go, Help.
namespace AppMenus {

struct Commands
{
    std::function<void()> newTask;
    std::function<void()> newIdea;
    std::function<void()> quit;
    std::function<void()> settings;
    std::function<void()> today;
    std::function<void()> checkForUpdates;
    std::function<void()> about;
    // One per section of the Go menu: Home, Tasks, Boards, Saved.
    std::function<void(int section)> go;
};

struct Built
{
    QAction *checkForUpdates = nullptr;
};

Built build(QMenuBar *bar, const Commands &commands, QObject *context);

// The edit commands act on whichever text field holds the focus; elsewhere they do nothing.
// `slot` is the field's own slot: "undo", "redo", "cut", "copy", "paste" or "selectAll".
bool sendToFocusedField(const char *slot, QWidget *focus);

} // namespace AppMenus
