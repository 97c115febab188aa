#pragma once

#include "OlvarWidgets/WidgetKind.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

class OSwitch;
class QMenu;
class QSystemTrayIcon;
class WidgetHost;
class WidgetWindow;

// Which widgets are on the desktop. The window is the gallery (every widget in every size, drawn
// from the sample day) with a switch under each; the tray menu, where the desktop has a tray,
// offers the same switches and Quit.
class WidgetManager : public QWidget
{
    Q_OBJECT

public:
    explicit WidgetManager(WidgetHost &host, QWidget *parent = nullptr);

    // Shows the widgets that were on the desktop last time; the manager itself when none was.
    void restore();
    bool isShown(WidgetKind kind, WidgetFamily family) const;
    void setShown(WidgetKind kind, WidgetFamily family, bool shown);
    WidgetWindow *window(WidgetKind kind, WidgetFamily family) const;
    QMenu *trayMenu() const { return m_menu; }

private:
    void fillMenu();
    // Puts a window that has no place of its own beside the one shown last.
    void place(WidgetWindow *window);
    OSwitch *switchFor(WidgetKind kind, WidgetFamily family) const;

    WidgetHost &m_host;
    QHash<QString, QPointer<WidgetWindow>> m_windows;
    QHash<QString, OSwitch *> m_switches;
    QMenu *m_menu;
    QSystemTrayIcon *m_tray = nullptr;
    QPointer<WidgetWindow> m_lastShown;
};
