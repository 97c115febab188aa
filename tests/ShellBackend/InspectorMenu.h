#pragma once

#include <QAbstractButton>
#include <QAction>
#include <QMenu>
#include <QMetaObject>
#include <QString>
#include <QWidget>

// Chooses `title` from the inspector's pill menu as a click would, without showing the menu.
inline void chooseFromInspectorMenu(QWidget *inspector, const QString &pill, const QString &menu, const QString &title)
{
    inspector->findChild<QAbstractButton *>(pill)->click();
    auto *list = inspector->findChild<QMenu *>(menu);
    QMetaObject::invokeMethod(list, "aboutToShow");
    list->hide();
    for (QAction *action : list->actions()) {
        if (action->text() == title) {
            action->trigger();
            return;
        }
    }
    qFatal("no item %s in %s", qPrintable(title), qPrintable(menu));
}
