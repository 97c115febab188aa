/*
 * Builds the menu bar and ties each action either to a function in Commands or, for the text
 * commands of the Edit menu, to a slot of the focused widget. That widget is looked up by slot
 * name when the action fires, so the menus need no knowledge of the fields in the window. build
 * hands back the update action for the caller to keep.
 */
#include "OlvarApp/Shell/AppMenus.h"

#include "OlvarApp/Services/AppShortcuts.h"

#include <QAction>
#include <QApplication>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QWidget>

namespace AppMenus {

bool sendToFocusedField(const char *slot, QWidget *focus)
{
    if (!focus)
        return false;
    // Text fields and editors have these as slots; a widget without the slot is left alone.
    const QByteArray signature = QByteArray(slot) + "()";
    // The lookup wants a full signature, "copy()", while invokeMethod below takes the bare name
    // "copy". Asking first avoids the warning Qt prints when invokeMethod finds no such method.
    if (focus->metaObject()->indexOfSlot(signature.constData()) < 0)
        return false;
    return QMetaObject::invokeMethod(focus, slot);
}

// `context` is the receiver of the actions' connections, so they stop firing once it is destroyed.
// The functions in `commands` are copied and may outlive the struct, but each must be set: calling
// an empty std::function throws.
Built build(QMenuBar *bar, const Commands &commands, QObject *context)
{
    Built built;
    QMenu *file = bar->addMenu(QStringLiteral("&File"));
    file->addAction(QStringLiteral("New Task"), AppShortcuts::newTask(), context, commands.newTask);
    file->addAction(QStringLiteral("New Idea"), AppShortcuts::newIdea(), context,
                    commands.newIdea);
    file->addSeparator();
    file->addAction(QStringLiteral("Quit"), QKeySequence(Qt::CTRL | Qt::Key_Q), context, commands.quit);

    QMenu *edit = bar->addMenu(QStringLiteral("&Edit"));
    const QList<std::tuple<QString, QKeySequence::StandardKey, const char *>> fieldCommands = {
        {QStringLiteral("Undo"), QKeySequence::Undo, "undo"},
        {QStringLiteral("Redo"), QKeySequence::Redo, "redo"},
        {QString(), QKeySequence::UnknownKey, nullptr},
        {QStringLiteral("Cut"), QKeySequence::Cut, "cut"},
        {QStringLiteral("Copy"), QKeySequence::Copy, "copy"},
        {QStringLiteral("Paste"), QKeySequence::Paste, "paste"},
        {QStringLiteral("Select All"), QKeySequence::SelectAll, "selectAll"},
    };
    for (const auto &[title, keys, slot] : fieldCommands) {
        // A row without a slot stands for a separator.
        if (!slot) {
            edit->addSeparator();
            continue;
        }
        // A plain copy, because C++17 does not let a lambda capture a structured binding. The
        // pointer stays valid, since it refers to a string literal.
        const char *name = slot;
        edit->addAction(title, QKeySequence(keys), context,
                        [name] { sendToFocusedField(name, QApplication::focusWidget()); });
    }
    edit->addSeparator();
    edit->addAction(QStringLiteral("Settings\u2026"), QKeySequence(Qt::CTRL | Qt::Key_Comma), context,
                    commands.settings);

    QMenu *go = bar->addMenu(QStringLiteral("&Go"));
    const QList<std::pair<QString, Qt::Key>> sections = {{QStringLiteral("Home"), Qt::Key_1},
                                                         {QStringLiteral("Tasks"), Qt::Key_2},
                                                         {QStringLiteral("Boards"), Qt::Key_3},
                                                         {QStringLiteral("Saved"), Qt::Key_4}};
    // The position in the list is the section number: Ctrl+1 calls go(0) and Ctrl+4 calls go(3),
    // so reordering the rows changes what they open.
    for (int i = 0; i < sections.size(); ++i)
        go->addAction(sections.at(i).first, QKeySequence(Qt::CTRL | sections.at(i).second), context,
                      [go = commands.go, i] { go(i); });
    go->addSeparator();
    go->addAction(QStringLiteral("Today\u2026"), context, commands.today);

    QMenu *help = bar->addMenu(QStringLiteral("&Help"));
    built.checkForUpdates
        = help->addAction(QStringLiteral("Check for Updates\u2026"), context, commands.checkForUpdates);
    help->addAction(QStringLiteral("About Olvar Planner"), context, commands.about);
    return built;
}

} // namespace AppMenus
